#ifdef ENVMAP_TYPE_CUBE_UV
	// The prefiltered map holds every face at every level: levels from CUBEUV_MAX_MIP down to 4
	// (16 x 16 faces, the smallest with its own tiles), then blurrier filters at that size, side by
	// side. Each face tile has a one-texel border so that bilinear filtering stays on its face.
	#define cubeUV_minMipLevel 4.0
	#define cubeUV_minTileSize 16.0

	// 0 +x, 1 +y, 2 +z, 3 -x, 4 -y, 5 -z; ties between x and y go to y, ties with z to y or z.
	float getFace( vec3 direction ) {
		vec3 absDirection = abs( direction );
		if ( absDirection.x > absDirection.z ) {
			if ( absDirection.x > absDirection.y ) {
				return direction.x > 0.0 ? 0.0 : 3.0;
			}
			return direction.y > 0.0 ? 1.0 : 4.0;
		}
		if ( absDirection.z > absDirection.y ) {
			return direction.z > 0.0 ? 2.0 : 5.0;
		}
		return direction.y > 0.0 ? 1.0 : 4.0;
	}

	// The direction's position on its face, 0 to 1 on both axes.
	vec2 getUV( vec3 direction, float face ) {
		vec2 uv;
		if ( face == 0.0 ) {
			uv = vec2( direction.z, direction.y ) / abs( direction.x );
		} else if ( face == 1.0 ) {
			uv = vec2( - direction.x, - direction.z ) / abs( direction.y );
		} else if ( face == 2.0 ) {
			uv = vec2( - direction.x, direction.y ) / abs( direction.z );
		} else if ( face == 3.0 ) {
			uv = vec2( - direction.z, direction.y ) / abs( direction.x );
		} else if ( face == 4.0 ) {
			uv = vec2( - direction.x, direction.z ) / abs( direction.y );
		} else {
			uv = vec2( direction.x, direction.y ) / abs( direction.z );
		}
		return 0.5 * ( uv + 1.0 );
	}

	// Where a direction lands in the map at an integer level: its face's tile, inside the border.
	vec2 cubeUVCoordinate( vec3 direction, float mipInt ) {
		float face = getFace( direction );
		// Levels below the smallest tile are the extra blur filters, laid out to the right.
		float filterInt = max( cubeUV_minMipLevel - mipInt, 0.0 );
		mipInt = max( mipInt, cubeUV_minMipLevel );
		float faceSize = exp2( mipInt );
		vec2 uv = getUV( direction, face ) * ( faceSize - 2.0 ) + 1.0;
		if ( face > 2.0 ) {
			uv.y += faceSize;
			face -= 3.0;
		}
		uv.x += face * faceSize;
		uv.x += filterInt * 3.0 * cubeUV_minTileSize;
		uv.y += 4.0 * ( exp2( CUBEUV_MAX_MIP ) - faceSize );
		return uv * vec2( CUBEUV_TEXEL_WIDTH, CUBEUV_TEXEL_HEIGHT );
	}

	vec3 bilinearCubeUV( sampler2D envMap, vec3 direction, float mipInt ) {
		vec2 uv = cubeUVCoordinate( direction, mipInt );
		// One bilinear sample, never a level of detail of the texture itself.
		#ifdef texture2DGradEXT
			return texture2DGradEXT( envMap, uv, vec2( 0.0 ), vec2( 0.0 ) ).rgb;
		#else
			return texture2D( envMap, uv ).rgb;
		#endif
	}

	// The level that holds a roughness: linear between the points of the prefiltering table, then
	// logarithmic below roughness 0.21.
	float roughnessToMip( float roughness ) {
		if ( roughness >= 0.8 ) {
			return ( 1.0 - roughness ) * ( - 1.0 - - 2.0 ) / ( 1.0 - 0.8 ) + - 2.0;
		} else if ( roughness >= 0.4 ) {
			return ( 0.8 - roughness ) * ( 2.0 - - 1.0 ) / ( 0.8 - 0.4 ) + - 1.0;
		} else if ( roughness >= 0.305 ) {
			return ( 0.4 - roughness ) * ( 3.0 - 2.0 ) / ( 0.4 - 0.305 ) + 2.0;
		} else if ( roughness >= 0.21 ) {
			return ( roughness - 0.21 ) * ( 3.0 - 4.0 ) / ( 0.305 - 0.21 ) + 4.0;
		}
		return - 2.0 * log2( 1.16 * roughness );
	}

	vec4 textureCubeUV( sampler2D envMap, vec3 sampleDir, float roughness ) {
		float mip = clamp( roughnessToMip( roughness ), - 2.0, CUBEUV_MAX_MIP );
		float mipF = fract( mip );
		float mipInt = floor( mip );
		vec3 color0 = bilinearCubeUV( envMap, sampleDir, mipInt );
		if ( mipF == 0.0 ) {
			return vec4( color0, 1.0 );
		}
		vec3 color1 = bilinearCubeUV( envMap, sampleDir, mipInt + 1.0 );
		return vec4( mix( color0, color1, mipF ), 1.0 );
	}
#endif
