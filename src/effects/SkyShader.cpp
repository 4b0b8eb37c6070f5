/*
 * Holds the GLSL for a daylight sky and packs it with default uniforms into one map, built on the
 * first request and kept in the effects state. The vertex shader hands over the world position;
 * the fragment shader turns it into a direction, finds how much light is scattered and absorbed
 * along it, adds the sun disc, then applies the tone curve and a final power. The uniform names in
 * the map have to match those the fragment shader declares, since they are tied by name alone.
 */
#include "effects/SkyShader.h"

#include "effects/EffectsState.h"
#include "lib3d/core/Lib3dMath.h"
#include "lib3d/materials/Uniform.h"

#include <memory>
#include <string>

namespace effects {

namespace {

// The world position is passed on because the fragment shader measures directions from the scene
// origin, its cameraPos. Moving the viewer therefore leaves the colour of a given surface point
// unchanged, while moving the mesh can change it. The vector is made unit length per pixel, after
// interpolation.
const char* const vertexShader = R"(varying vec3 vWorldPosition;
void main() {
	vec4 worldPosition = modelMatrix * vec4( position, 1.0 );
	vWorldPosition = worldPosition.xyz;
	gl_Position = projectionMatrix * modelViewMatrix * vec4( position, 1.0 );
})";

// Every pow has a base of 0 or more, every acos an argument in [-1, 1], every division a divisor
// away from 0, so no uniform value reaches what GLSL leaves undefined. For the game's values and
// the defaults none of the guards changes a pixel; a zero sun vector means no sun at all.
const char* const fragmentShader = R"(uniform float luminance;
uniform float turbidity;
uniform float reileigh;
uniform float mieCoefficient;
uniform float mieDirectionalG;
uniform vec3 sunPosition;
uniform float opacity;

varying vec3 vWorldPosition;

const float e = 2.718281828459045;
const float pi = 3.141592653589793;
const float n = 1.0003;
const float N = 2.545E25;
const float pn = 0.035;
const vec3 lambda = vec3( 680E-9, 550E-9, 450E-9 );
const vec3 K = vec3( 0.686, 0.678, 0.666 );
const float v = 4.0;
const float rayleighZenithLength = 8.4E3;
const float mieZenithLength = 1.25E3;
const vec3 up = vec3( 0.0, 1.0, 0.0 );
const float EE = 1000.0;
const float sunAngularDiameterCos = 0.99995667694644844;
const float cutoffAngle = pi / 1.95;
const float steepness = 1.5;
const vec3 cameraPos = vec3( 0.0, 0.0, 0.0 );

const float A = 0.15;
const float B = 0.50;
const float C = 0.10;
const float D = 0.20;
const float E = 0.02;
const float F = 0.30;
const float W = 1000.0;

// The unit vector of v, or the fallback where v has no length.
vec3 safeNormalize( vec3 v, vec3 fallback ) {
	float len = length( v );
	return len > 0.0 ? v / len : fallback;
}

vec3 simplifiedRayleigh() {
	return 0.0005 / vec3( 94.0, 40.0, 18.0 );
}

float rayleighPhase( float cosTheta ) {
	return ( 3.0 / ( 16.0 * pi ) ) * ( 1.0 + cosTheta * cosTheta );
}

vec3 totalMie( vec3 lambda, vec3 K, float T ) {
	float c = ( 0.2 * T ) * 10E-18;
	return 0.434 * c * pi * pow( ( 2.0 * pi ) / lambda, vec3( v - 2.0 ) ) * K;
}

float hgPhase( float cosTheta, float g ) {
	float g2 = g * g;
	// 0 towards the sun for g = 1.
	float denominator = max( 1.0 - 2.0 * g * cosTheta + g2, 1.0e-8 );
	return ( 1.0 / ( 4.0 * pi ) ) * ( ( 1.0 - g2 ) / ( denominator * sqrt( denominator ) ) );
}

float sunIntensity( float zenithAngleCos ) {
	float angle = acos( clamp( zenithAngleCos, -1.0, 1.0 ) );
	return EE * max( 0.0, 1.0 - exp( -( ( cutoffAngle - angle ) / steepness ) ) );
}

vec3 Uncharted2Tonemap( vec3 x ) {
	return ( ( x * ( A * x + C * B ) + D * E ) / ( x * ( A * x + B ) + D * F ) ) - E / F;
}

void main() {
	float sunfade = 1.0 - clamp( 1.0 - exp( sunPosition.y / 450000.0 ), 0.0, 1.0 );
	// Below 0 the extinction would exceed 1.
	float reileighCoefficient = max( reileigh - ( 1.0 - sunfade ), 0.0 );

	bool hasSun = dot( sunPosition, sunPosition ) > 0.0;
	vec3 sunDirection = safeNormalize( sunPosition, vec3( 0.0 ) );
	float sunE = hasSun ? sunIntensity( dot( sunDirection, up ) ) : 0.0;

	vec3 betaR = simplifiedRayleigh() * reileighCoefficient;
	vec3 betaM = totalMie( lambda, K, turbidity ) * mieCoefficient;

	vec3 direction = safeNormalize( vWorldPosition - cameraPos, up );
	// Directions below the horizon count as the horizon.
	float zenithCos = clamp( dot( up, direction ), 0.0, 1.0 );
	float zenithAngle = acos( zenithCos );
	// cos( zenithAngle ) is zenithCos itself; here and below, powers of 1.5 and 0.5 are taken
	// with sqrt, which the software rasteriser does far faster than pow.
	float airMass = zenithCos + 0.15 * pow( 93.885 - ( ( zenithAngle * 180.0 ) / pi ), -1.253 );
	float sR = rayleighZenithLength / airMass;
	float sM = mieZenithLength / airMass;

	vec3 Fex = exp( -( betaR * sR + betaM * sM ) );

	float cosTheta = dot( direction, sunDirection );
	float rPhase = rayleighPhase( cosTheta * 0.5 + 0.5 );
	vec3 betaRTheta = betaR * rPhase;
	float mPhase = hgPhase( cosTheta, mieDirectionalG );
	vec3 betaMTheta = betaM * mPhase;

	vec3 betaSum = betaR + betaM;
	vec3 Q = vec3(
		betaSum.x != 0.0 ? sunE * ( betaRTheta.x + betaMTheta.x ) / betaSum.x : 0.0,
		betaSum.y != 0.0 ? sunE * ( betaRTheta.y + betaMTheta.y ) / betaSum.y : 0.0,
		betaSum.z != 0.0 ? sunE * ( betaRTheta.z + betaMTheta.z ) / betaSum.z : 0.0 );
	vec3 scattered = max( Q * ( 1.0 - Fex ), 0.0 );
	vec3 Lin = scattered * sqrt( scattered );
	float horizonBlend = clamp( pow( max( 1.0 - dot( up, sunDirection ), 0.0 ), 5.0 ), 0.0, 1.0 );
	Lin *= mix( vec3( 1.0 ), sqrt( max( Q * Fex, 0.0 ) ), horizonBlend );

	vec3 L0 = vec3( 0.1 ) * Fex;
	float sundisk = smoothstep( sunAngularDiameterCos, sunAngularDiameterCos + 0.00002, cosTheta );
	L0 += ( sunE * 19000.0 * Fex ) * sundisk;

	vec3 texColor = ( Lin + L0 ) * 0.04 + vec3( 0.0, 0.001, 0.0025 ) * 0.3;

	float luminance2 = luminance * luminance;
	float exposure = log2( 2.0 / max( luminance2 * luminance2, 1.0e-20 ) );
	vec3 curr = Uncharted2Tonemap( exposure * texColor );
	vec3 whiteScale = 1.0 / Uncharted2Tonemap( vec3( W ) );
	// The curve subtracts two nearly equal terms near 0.
	vec3 color = max( curr * whiteScale, 0.0 );

	vec3 retColor = pow( color, vec3( 1.0 / ( 1.2 + ( 1.2 * sunfade ) ) ) );
	gl_FragColor = vec4( retColor, opacity );
})";

// The value sits in a record, so a holder of the map can change it in place.
kit::Value record(kit::Value value) {
    return kit::Value(lib3d::Uniform::of(std::move(value)));
}

kit::Map build() {
    kit::Map uniforms;
    // Exposure is log2(2 / luminance^4): 1 gives 1, and at about 1.19, the fourth root of 2, it
    // falls to 0 and the picture turns black.
    uniforms.set("luminance", record(1.0));
    // Turbidity and mieCoefficient act only through their product, so doubling one and halving the
    // other changes nothing.
    uniforms.set("turbidity", record(2.0));
    // Used in full while the sun's y is 0 or more; below that the shader subtracts 1 - exp(y /
    // 450000), so at y = -450000 a value of 1 drops to about 0.37.
    uniforms.set("reileigh", record(1.0));
    uniforms.set("mieCoefficient", record(0.005));
    // Sets how strongly haze favours the sun's direction: at 0.8 the phase fraction is 0.36 /
    // 0.008 = 45 facing the sun and about 0.06 facing away, while 0 would scatter evenly.
    uniforms.set("mieDirectionalG", record(0.8));
    // With this zero vector sunE is 0 and the disc is off, so only the faint base light, 0.1 times
    // Fex, and a small constant tint remain until a sun is set.
    uniforms.set("sunPosition", record(kit::Value(std::make_shared<lib3d::Vector3>(0, 0, 0))));
    // Goes straight into alpha, so it shows only where the material blends.
    uniforms.set("opacity", record(1.0));
    kit::Map map;
    map.set("uniforms", kit::Value(std::move(uniforms)));
    map.set("vertexShader", std::string(vertexShader));
    map.set("fragmentShader", std::string(fragmentShader));
    return map;
}

} // namespace

const kit::Map& SkyShader::get() {
    // A reference to the state's own slot, so the assignment below fills the shared copy.
    auto& s = Effects::state().skyShader;
    if (!s) {
        s = build();
    }
    return *s;
}

} // namespace effects
