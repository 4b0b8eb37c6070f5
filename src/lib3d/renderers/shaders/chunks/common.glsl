#define PI 3.141592653589793
#define PI2 6.283185307179586
#define PI_HALF 1.5707963267948966
#define RECIPROCAL_PI 0.3183098861837907
#define RECIPROCAL_PI2 0.15915494309189535
#define EPSILON 1e-6

#ifndef saturate
#define saturate( a ) clamp( a, 0.0, 1.0 )
#endif
#define whiteComplement( a ) ( 1.0 - saturate( a ) )

float pow2( const in float x ) {
	return x * x;
}

float pow3( const in float x ) {
	return x * x * x;
}

float pow4( const in float x ) {
	float x2 = x * x;
	return x2 * x2;
}

float max3( const in vec3 v ) {
	return max( max( v.x, v.y ), v.z );
}

float average( const in vec3 v ) {
	return dot( v, vec3( 0.3333 ) );
}

// The sine's argument is kept within one period first: large arguments lose the low digits that
// make the result look random.
highp float rand( const in vec2 uv ) {
	highp float d = mod( dot( uv, vec2( 12.9898, 78.233 ) ), PI );
	return fract( sin( d ) * 43758.5453 );
}

#ifdef HIGH_PRECISION
float precisionSafeLength( vec3 v ) {
	return length( v );
}
#else
// Scaled by the largest component first, so that the squares cannot overflow at low precision.
float precisionSafeLength( vec3 v ) {
	float largest = max3( abs( v ) );
	return length( v / largest ) * largest;
}
#endif

struct IncidentLight {
	vec3 color;
	vec3 direction;
	bool visible;
};

struct ReflectedLight {
	vec3 directDiffuse;
	vec3 directSpecular;
	vec3 indirectDiffuse;
	vec3 indirectSpecular;
};

struct GeometricContext {
	vec3 position;
	vec3 normal;
	vec3 viewDir;
#ifdef USE_CLEARCOAT
	vec3 clearcoatNormal;
#endif
};

vec3 transformDirection( in vec3 dir, in mat4 matrix ) {
	return normalize( ( matrix * vec4( dir, 0.0 ) ).xyz );
}

// The direction times the matrix from the left: the inverse for a rotation.
vec3 inverseTransformDirection( in vec3 dir, in mat4 matrix ) {
	return normalize( ( vec4( dir, 0.0 ) * matrix ).xyz );
}

mat3 transposeMat3( const in mat3 m ) {
	return mat3(
		vec3( m[ 0 ].x, m[ 1 ].x, m[ 2 ].x ),
		vec3( m[ 0 ].y, m[ 1 ].y, m[ 2 ].y ),
		vec3( m[ 0 ].z, m[ 1 ].z, m[ 2 ].z )
	);
}

float linearToRelativeLuminance( const in vec3 color ) {
	return dot( vec3( 0.2126, 0.7152, 0.0722 ), color );
}

bool isPerspectiveMatrix( mat4 m ) {
	return m[ 2 ][ 3 ] == - 1.0;
}

vec2 equirectUv( in vec3 dir ) {
	float u = atan( dir.z, dir.x ) * RECIPROCAL_PI2 + 0.5;
	float v = asin( clamp( dir.y, - 1.0, 1.0 ) ) * RECIPROCAL_PI + 0.5;
	return vec2( u, v );
}
