// Reflectance functions of the lighting models. Every light colour reaching them was scaled by PI
// in the light state, so the Lambert term divides by PI again.

vec3 BRDF_Lambert( const in vec3 diffuseColor ) {
	return RECIPROCAL_PI * diffuseColor;
}

// The half vector of two unit directions; zero rather than undefined when they are opposite (a
// light straight behind the surface as seen from the eye).
vec3 halfVector( const in vec3 lightDir, const in vec3 viewDir ) {
	vec3 h = lightDir + viewDir;
	return h * inversesqrt( max( dot( h, h ), EPSILON ) );
}

// Schlick's Fresnel: from f0 at normal incidence to f90 at grazing angles.
vec3 F_Schlick( const in vec3 f0, const in float f90, const in float dotVH ) {
	float m = saturate( 1.0 - dotVH );
	float m2 = m * m;
	return f0 + ( f90 - f0 ) * ( m2 * m2 * m );
}

float F_Schlick( const in float f0, const in float f90, const in float dotVH ) {
	float m = saturate( 1.0 - dotVH );
	float m2 = m * m;
	return f0 + ( f90 - f0 ) * ( m2 * m2 * m );
}

// Smith's height-correlated masking and shadowing for GGX, with the 1 / ( 4 N.L N.V ) of the
// microfacet model folded in.
float V_GGX_SmithCorrelated( const in float alpha, const in float dotNL, const in float dotNV ) {
	float a2 = pow2( alpha );
	float gv = dotNL * sqrt( a2 + ( 1.0 - a2 ) * pow2( dotNV ) );
	float gl = dotNV * sqrt( a2 + ( 1.0 - a2 ) * pow2( dotNL ) );
	return 0.5 / max( gv + gl, EPSILON );
}

// The GGX (Trowbridge-Reitz) distribution of microfacet normals.
float D_GGX( const in float alpha, const in float dotNH ) {
	float a2 = pow2( alpha );
	float denom = pow2( dotNH ) * ( a2 - 1.0 ) + 1.0;
	return RECIPROCAL_PI * a2 / pow2( denom );
}

// The specular microfacet lobe, with alpha = roughness squared.
vec3 BRDF_GGX( const in vec3 lightDir, const in vec3 viewDir, const in vec3 normal, const in vec3 f0, const in float f90, const in float roughness ) {
	float alpha = pow2( roughness );
	vec3 halfDir = halfVector( lightDir, viewDir );
	float dotNL = saturate( dot( normal, lightDir ) );
	float dotNV = saturate( dot( normal, viewDir ) );
	float dotNH = saturate( dot( normal, halfDir ) );
	float dotVH = saturate( dot( viewDir, halfDir ) );
	vec3 F = F_Schlick( f0, f90, dotVH );
	float V = V_GGX_SmithCorrelated( alpha, dotNL, dotNV );
	float D = D_GGX( alpha, dotNH );
	return F * ( V * D );
}

// Rectangular area lights by linearly transformed cosines: the coordinate of the fitted tables
// (64 x 64 texels, sampled at texel centres) for a roughness and view angle.
vec2 LTC_Uv( const in vec3 N, const in vec3 V, const in float roughness ) {
	const float LUT_SIZE = 64.0;
	const float LUT_SCALE = ( LUT_SIZE - 1.0 ) / LUT_SIZE;
	const float LUT_BIAS = 0.5 / LUT_SIZE;
	float dotNV = saturate( dot( N, V ) );
	vec2 uv = vec2( roughness, sqrt( 1.0 - dotNV ) );
	return uv * LUT_SCALE + LUT_BIAS;
}

// The form factor of the polygon clipped to the horizon, approximated by a sphere of the same
// vector form factor.
float LTC_ClippedSphereFormFactor( const in vec3 f ) {
	float l = length( f );
	return max( ( l * l + f.z ) / ( l + 1.0 ), 0.0 );
}

// One edge's contribution to the vector form factor, from two unit vectors.
vec3 LTC_EdgeVectorFormFactor( const in vec3 v1, const in vec3 v2 ) {
	float cosTheta = clamp( dot( v1, v2 ), - 1.0, 1.0 );
	float theta = acos( cosTheta );
	float sinTheta = sin( theta );
	// theta / sin( theta ) tends to 1 for parallel edges.
	float scale = sinTheta > 1e-4 ? theta / sinTheta : 1.0;
	return cross( v1, v2 ) * scale;
}

// The integral of the transformed cosine over the rectangle seen from P; 0 from behind it.
vec3 LTC_Evaluate( const in vec3 N, const in vec3 V, const in vec3 P, const in mat3 mInv, const in vec3 rectCoords[ 4 ] ) {
	vec3 v1 = rectCoords[ 1 ] - rectCoords[ 0 ];
	vec3 v2 = rectCoords[ 3 ] - rectCoords[ 0 ];
	vec3 lightNormal = cross( v1, v2 );
	if ( dot( lightNormal, P - rectCoords[ 0 ] ) < 0.0 ) return vec3( 0.0 );
	// A frame around N with the view direction in its first plane.
	vec3 T1 = normalize( V - N * dot( V, N ) );
	vec3 T2 = - cross( N, T1 );
	mat3 toLocal = mInv * transposeMat3( mat3( T1, T2, N ) );
	vec3 c0 = normalize( toLocal * ( rectCoords[ 0 ] - P ) );
	vec3 c1 = normalize( toLocal * ( rectCoords[ 1 ] - P ) );
	vec3 c2 = normalize( toLocal * ( rectCoords[ 2 ] - P ) );
	vec3 c3 = normalize( toLocal * ( rectCoords[ 3 ] - P ) );
	vec3 formFactor = LTC_EdgeVectorFormFactor( c0, c1 ) + LTC_EdgeVectorFormFactor( c1, c2 )
		+ LTC_EdgeVectorFormFactor( c2, c3 ) + LTC_EdgeVectorFormFactor( c3, c0 );
	return vec3( LTC_ClippedSphereFormFactor( formFactor ) );
}

// Blinn-Phong: the implicit geometry term and the normalised lobe.
float G_BlinnPhong_Implicit() {
	return 0.25;
}

float D_BlinnPhong( const in float shininess, const in float dotNH ) {
	// A shininess of 0 (or less) is a flat lobe; pow( 0.0, 0.0 ) itself has no defined value.
	float lobe = shininess > 0.0 ? pow( dotNH, shininess ) : 1.0;
	return RECIPROCAL_PI * ( shininess * 0.5 + 1.0 ) * lobe;
}

vec3 BRDF_BlinnPhong( const in vec3 lightDir, const in vec3 viewDir, const in vec3 normal, const in vec3 specularColor, const in float shininess ) {
	vec3 halfDir = halfVector( lightDir, viewDir );
	float dotNH = saturate( dot( normal, halfDir ) );
	float dotVH = saturate( dot( viewDir, halfDir ) );
	vec3 F = F_Schlick( specularColor, 1.0, dotVH );
	float G = G_BlinnPhong_Implicit();
	float D = D_BlinnPhong( shininess, dotNH );
	return F * ( G * D );
}

#ifdef USE_SHEEN
// The "Charlie" sheen distribution (an inverted Gaussian-like lobe), alpha = roughness squared.
float D_Charlie( const in float roughness, const in float dotNH ) {
	float alpha = pow2( roughness );
	float invAlpha = 1.0 / alpha;
	float cos2h = pow2( dotNH );
	// Kept off zero so that the power stays finite in half precision.
	float sin2h = max( 1.0 - cos2h, 0.0078125 );
	return ( 2.0 + invAlpha ) * pow( sin2h, invAlpha * 0.5 ) / ( 2.0 * PI );
}

// The cloth visibility term that goes with it, with the 1 / ( 4 N.L N.V ) folded in.
float V_Neubelt( const in float dotNV, const in float dotNL ) {
	return saturate( 1.0 / ( 4.0 * ( dotNL + dotNV - dotNL * dotNV ) ) );
}

vec3 BRDF_Sheen( const in vec3 lightDir, const in vec3 viewDir, const in vec3 normal, const in vec3 sheenColor, const in float sheenRoughness ) {
	vec3 halfDir = halfVector( lightDir, viewDir );
	float dotNL = saturate( dot( normal, lightDir ) );
	float dotNV = saturate( dot( normal, viewDir ) );
	float dotNH = saturate( dot( normal, halfDir ) );
	float D = D_Charlie( sheenRoughness, dotNH );
	float V = V_Neubelt( dotNV, dotNL );
	return sheenColor * ( D * V );
}
#endif
