#ifdef USE_NORMALMAP
	uniform sampler2D normalMap;
	uniform vec2 normalScale;
#endif
#ifdef OBJECTSPACE_NORMALMAP
	uniform mat3 normalMatrix;
#endif
#if ! defined( USE_TANGENT ) && ( defined( TANGENTSPACE_NORMALMAP ) || defined( USE_CLEARCOAT_NORMALMAP ) )
	// A tangent frame from the screen-space derivatives of the position and the texture
	// coordinates, for geometry without tangents.
	vec3 perturbNormal2Arb( vec3 eyePos, vec3 surfNormal, vec3 mapN, float faceDirection ) {
		vec3 dq0 = dFdx( eyePos );
		vec3 dq1 = dFdy( eyePos );
		vec2 dst0 = dFdx( vUv );
		vec2 dst1 = dFdy( vUv );
		vec3 N = surfNormal;
		vec3 q1perp = cross( dq1, N );
		vec3 q0perp = cross( N, dq0 );
		vec3 T = q1perp * dst0.x + q0perp * dst1.x;
		vec3 B = q1perp * dst0.y + q0perp * dst1.y;
		float det = max( dot( T, T ), dot( B, B ) );
		float scale = ( det == 0.0 ) ? 0.0 : faceDirection * inversesqrt( det );
		return normalize( T * ( mapN.x * scale ) + B * ( mapN.y * scale ) + N * mapN.z );
	}
#endif
