#ifdef USE_SKINNING
	uniform mat4 bindMatrix;
	uniform mat4 bindMatrixInverse;
	uniform highp sampler2D boneTexture;
	uniform int boneTextureSize;
	// Bone i is four texels in a row, from texel 4i on, each read at its centre. The side is a
	// power of two of at least 4, so the four never wrap to the next row.
	mat4 getBoneMatrix( const in float i ) {
		float size = float( boneTextureSize );
		float first = i * 4.0;
		float x = mod( first, size );
		float y = floor( first / size );
		float texel = 1.0 / size;
		float v = ( y + 0.5 ) * texel;
		vec4 c0 = texture2D( boneTexture, vec2( ( x + 0.5 ) * texel, v ) );
		vec4 c1 = texture2D( boneTexture, vec2( ( x + 1.5 ) * texel, v ) );
		vec4 c2 = texture2D( boneTexture, vec2( ( x + 2.5 ) * texel, v ) );
		vec4 c3 = texture2D( boneTexture, vec2( ( x + 3.5 ) * texel, v ) );
		return mat4( c0, c1, c2, c3 );
	}
#endif
