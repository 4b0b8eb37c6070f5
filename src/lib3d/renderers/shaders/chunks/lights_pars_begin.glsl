uniform bool receiveShadow;
uniform vec3 ambientLightColor;
uniform vec3 lightProbe[ 9 ];
// The point and spot lights lit: the light arrays may hold black entries past them.
uniform ivec2 litLights;

// Irradiance from nine spherical-harmonic coefficients (bands 0 to 2) at a world-space normal.
vec3 shGetIrradianceAt( in vec3 normal, in vec3 shCoefficients[ 9 ] ) {
	float x = normal.x, y = normal.y, z = normal.z;
	vec3 result = shCoefficients[ 0 ] * 0.886227;
	result += shCoefficients[ 1 ] * 2.0 * 0.511664 * y;
	result += shCoefficients[ 2 ] * 2.0 * 0.511664 * z;
	result += shCoefficients[ 3 ] * 2.0 * 0.511664 * x;
	result += shCoefficients[ 4 ] * 2.0 * 0.429043 * x * y;
	result += shCoefficients[ 5 ] * 2.0 * 0.429043 * y * z;
	result += shCoefficients[ 6 ] * ( 0.743125 * z * z - 0.247708 );
	result += shCoefficients[ 7 ] * 2.0 * 0.429043 * x * z;
	result += shCoefficients[ 8 ] * 0.429043 * ( x * x - y * y );
	return result;
}

// The probe is stored in world space; callers pass a view-space normal.
vec3 getLightProbeIrradiance( const in vec3 lightProbe[ 9 ], const in vec3 normal ) {
	vec3 worldNormal = inverseTransformDirection( normal, viewMatrix );
	return shGetIrradianceAt( worldNormal, lightProbe );
}

vec3 getAmbientLightIrradiance( const in vec3 ambientLightColor ) {
	return ambientLightColor;
}

float getDistanceAttenuation( const in float lightDistance, const in float cutoffDistance, const in float decayExponent ) {
	#if defined( PHYSICALLY_CORRECT_LIGHTS )
		// Inverse power of the distance, kept finite near the light, and brought smoothly to 0 at
		// the cut-off when there is one.
		float distanceFalloff = 1.0 / max( pow( lightDistance, decayExponent ), 0.01 );
		if ( cutoffDistance > 0.0 ) {
			distanceFalloff *= pow2( saturate( 1.0 - pow4( lightDistance / cutoffDistance ) ) );
		}
		return distanceFalloff;
	#else
		if ( cutoffDistance > 0.0 && decayExponent > 0.0 ) {
			return pow( saturate( 1.0 - lightDistance / cutoffDistance ), decayExponent );
		}
		return 1.0;
	#endif
}

float getSpotAttenuation( const in float coneCosine, const in float penumbraCosine, const in float angleCosine ) {
	// Without a penumbra both edges are equal, where smoothstep has no defined value: a hard edge.
	if ( penumbraCosine <= coneCosine ) {
		return angleCosine > coneCosine ? 1.0 : 0.0;
	}
	return smoothstep( coneCosine, penumbraCosine, angleCosine );
}

struct DirectionalLight {
	vec3 direction;
	vec3 color;
};

#if NUM_DIR_LIGHTS > 0
	uniform DirectionalLight directionalLights[ NUM_DIR_LIGHTS ];
#endif

void getDirectionalLightInfo( const in DirectionalLight directionalLight, const in GeometricContext geometry, out IncidentLight light ) {
	light.color = directionalLight.color;
	light.direction = directionalLight.direction;
	light.visible = true;
}

struct PointLight {
	vec3 position;
	vec3 color;
	float distance;
	float decay;
};

#if NUM_POINT_LIGHTS > 0
	uniform PointLight pointLights[ NUM_POINT_LIGHTS ];
#endif

void getPointLightInfo( const in PointLight pointLight, const in GeometricContext geometry, out IncidentLight light ) {
	vec3 toLight = pointLight.position - geometry.position;
	float lightDistance = length( toLight );
	light.direction = normalize( toLight );
	light.color = pointLight.color * getDistanceAttenuation( lightDistance, pointLight.distance, pointLight.decay );
	light.visible = ( light.color != vec3( 0.0 ) );
}

struct SpotLight {
	vec3 position;
	vec3 direction;
	vec3 color;
	float distance;
	float decay;
	float coneCos;
	float penumbraCos;
};

#if NUM_SPOT_LIGHTS > 0
	uniform SpotLight spotLights[ NUM_SPOT_LIGHTS ];
#endif

void getSpotLightInfo( const in SpotLight spotLight, const in GeometricContext geometry, out IncidentLight light ) {
	vec3 toLight = spotLight.position - geometry.position;
	light.direction = normalize( toLight );
	// The spot's direction points from its target back to the light.
	float angleCos = dot( light.direction, spotLight.direction );
	float spotAttenuation = getSpotAttenuation( spotLight.coneCos, spotLight.penumbraCos, angleCos );
	if ( spotAttenuation > 0.0 ) {
		float lightDistance = length( toLight );
		light.color = spotLight.color * spotAttenuation * getDistanceAttenuation( lightDistance, spotLight.distance, spotLight.decay );
		light.visible = ( light.color != vec3( 0.0 ) );
	} else {
		light.color = vec3( 0.0 );
		light.visible = false;
	}
}

struct RectAreaLight {
	vec3 color;
	vec3 position;
	vec3 halfWidth;
	vec3 halfHeight;
};

#if NUM_RECT_AREA_LIGHTS > 0
	// The fitted tables of the area-light terms.
	uniform sampler2D ltc_1;
	uniform sampler2D ltc_2;
	uniform RectAreaLight rectAreaLights[ NUM_RECT_AREA_LIGHTS ];
#endif

struct HemisphereLight {
	vec3 direction;
	vec3 skyColor;
	vec3 groundColor;
};

#if NUM_HEMI_LIGHTS > 0
	uniform HemisphereLight hemisphereLights[ NUM_HEMI_LIGHTS ];
#endif

vec3 getHemisphereLightIrradiance( const in HemisphereLight hemiLight, const in vec3 normal ) {
	float weight = 0.5 * dot( normal, hemiLight.direction ) + 0.5;
	return mix( hemiLight.groundColor, hemiLight.skyColor, weight );
}
