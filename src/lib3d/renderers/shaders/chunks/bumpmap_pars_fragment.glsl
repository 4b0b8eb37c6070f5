#ifdef USE_BUMPMAP
	uniform sampler2D bumpMap;
	uniform float bumpScale;
	// Height differences one pixel to the right and one pixel up, read from the red channel.
	vec2 dHdxy_fwd() {
		vec2 dSTdx = dFdx( vUv );
		vec2 dSTdy = dFdy( vUv );
		float h = bumpScale * texture2D( bumpMap, vUv ).x;
		float dBx = bumpScale * texture2D( bumpMap, vUv + dSTdx ).x - h;
		float dBy = bumpScale * texture2D( bumpMap, vUv + dSTdy ).x - h;
		return vec2( dBx, dBy );
	}
	// The surface gradient of the height, built from the screen-space derivatives of the position,
	// taken off the normal; the determinant's sign keeps mirrored frames the right way round.
	vec3 perturbNormalArb( vec3 surfPos, vec3 surfNormal, vec2 dHdxy, float faceDirection ) {
		vec3 sigmaX = dFdx( surfPos );
		vec3 sigmaY = dFdy( surfPos );
		vec3 r1 = cross( sigmaY, surfNormal );
		vec3 r2 = cross( surfNormal, sigmaX );
		float det = dot( sigmaX, r1 ) * faceDirection;
		vec3 gradient = sign( det ) * ( dHdxy.x * r1 + dHdxy.y * r2 );
		return normalize( abs( det ) * surfNormal - gradient );
	}
#endif
