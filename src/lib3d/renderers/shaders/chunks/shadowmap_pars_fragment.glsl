#ifdef USE_SHADOWMAP
	#if NUM_DIR_LIGHT_SHADOWS > 0
		uniform sampler2D directionalShadowMap[ NUM_DIR_LIGHT_SHADOWS ];
		varying vec4 vDirectionalShadowCoord[ NUM_DIR_LIGHT_SHADOWS ];
		struct DirectionalLightShadow {
			float shadowBias;
			float shadowNormalBias;
			float shadowRadius;
			vec2 shadowMapSize;
		};
		uniform DirectionalLightShadow directionalLightShadows[ NUM_DIR_LIGHT_SHADOWS ];
	#endif
	#if NUM_SPOT_LIGHT_SHADOWS > 0
		uniform sampler2D spotShadowMap[ NUM_SPOT_LIGHT_SHADOWS ];
		varying vec4 vSpotShadowCoord[ NUM_SPOT_LIGHT_SHADOWS ];
		struct SpotLightShadow {
			float shadowBias;
			float shadowNormalBias;
			float shadowRadius;
			vec2 shadowMapSize;
		};
		uniform SpotLightShadow spotLightShadows[ NUM_SPOT_LIGHT_SHADOWS ];
	#endif
	#if NUM_POINT_LIGHT_SHADOWS > 0
		uniform sampler2D pointShadowMap[ NUM_POINT_LIGHT_SHADOWS ];
		varying vec4 vPointShadowCoord[ NUM_POINT_LIGHT_SHADOWS ];
		struct PointLightShadow {
			float shadowBias;
			float shadowNormalBias;
			float shadowRadius;
			vec2 shadowMapSize;
			float shadowCameraNear;
			float shadowCameraFar;
		};
		uniform PointLightShadow pointLightShadows[ NUM_POINT_LIGHT_SHADOWS ];
	#endif

	// 1 where the depth compared is not behind the depth the map stores (packed in RGBA).
	float texture2DCompare( sampler2D depths, vec2 uv, float compare ) {
		return step( compare, unpackRGBAToDepth( texture2D( depths, uv ) ) );
	}

	// Variance shadows: the map stores the mean depth and its deviation; beyond the mean the
	// Chebyshev bound gives the lit share, remapped so that light bleeding fades out.
	float VSMShadow( sampler2D shadow, vec2 uv, float compare ) {
		vec2 distribution = unpackRGBATo2Half( texture2D( shadow, uv ) );
		float mean = distribution.x;
		if ( compare <= mean ) {
			return 1.0;
		}
		float variance = pow2( distribution.y );
		float distance = compare - mean;
		float probability = variance / ( variance + distance * distance );
		return clamp( ( probability - 0.3 ) / ( 0.95 - 0.3 ), 0.0, 1.0 );
	}

	#if defined( SHADOWMAP_TYPE_PCF_SOFT )
	// The comparisons at the four texels around uv, blended by the position between them.
	float bilinearCompare( sampler2D depths, vec2 size, vec2 texel, vec2 uv, float compare ) {
		vec2 centred = uv * size - 0.5;
		vec2 f = fract( centred );
		vec2 base = ( floor( centred ) + 0.5 ) * texel;
		float a = texture2DCompare( depths, base, compare );
		float b = texture2DCompare( depths, base + vec2( texel.x, 0.0 ), compare );
		float c = texture2DCompare( depths, base + vec2( 0.0, texel.y ), compare );
		float d = texture2DCompare( depths, base + texel, compare );
		return mix( mix( a, b, f.x ), mix( c, d, f.x ), f.y );
	}
	#endif

	float getShadow( sampler2D shadowMap, vec2 shadowMapSize, float shadowBias, float shadowRadius, vec4 shadowCoord ) {
		shadowCoord.xyz /= shadowCoord.w;
		shadowCoord.z += shadowBias;
		bool inFrustum = shadowCoord.x >= 0.0 && shadowCoord.x <= 1.0 && shadowCoord.y >= 0.0 && shadowCoord.y <= 1.0;
		// Outside the shadow camera's view nothing is known: lit.
		if ( ! inFrustum || shadowCoord.z > 1.0 ) {
			return 1.0;
		}
		vec2 texel = vec2( 1.0 ) / shadowMapSize;
		vec2 uv = shadowCoord.xy;
		float z = shadowCoord.z;
		#if defined( SHADOWMAP_TYPE_PCF )
			float d = shadowRadius;
			float h = 0.5 * shadowRadius;
			float sum = texture2DCompare( shadowMap, uv + texel * vec2( - d, - d ), z )
				+ texture2DCompare( shadowMap, uv + texel * vec2( 0.0, - d ), z )
				+ texture2DCompare( shadowMap, uv + texel * vec2( d, - d ), z )
				+ texture2DCompare( shadowMap, uv + texel * vec2( - h, - h ), z )
				+ texture2DCompare( shadowMap, uv + texel * vec2( 0.0, - h ), z )
				+ texture2DCompare( shadowMap, uv + texel * vec2( h, - h ), z )
				+ texture2DCompare( shadowMap, uv + texel * vec2( - d, 0.0 ), z )
				+ texture2DCompare( shadowMap, uv + texel * vec2( - h, 0.0 ), z )
				+ texture2DCompare( shadowMap, uv, z )
				+ texture2DCompare( shadowMap, uv + texel * vec2( h, 0.0 ), z )
				+ texture2DCompare( shadowMap, uv + texel * vec2( d, 0.0 ), z )
				+ texture2DCompare( shadowMap, uv + texel * vec2( - h, h ), z )
				+ texture2DCompare( shadowMap, uv + texel * vec2( 0.0, h ), z )
				+ texture2DCompare( shadowMap, uv + texel * vec2( h, h ), z )
				+ texture2DCompare( shadowMap, uv + texel * vec2( - d, d ), z )
				+ texture2DCompare( shadowMap, uv + texel * vec2( 0.0, d ), z )
				+ texture2DCompare( shadowMap, uv + texel * vec2( d, d ), z );
			return sum * ( 1.0 / 17.0 );
		#elif defined( SHADOWMAP_TYPE_PCF_SOFT )
			// Nine blended comparisons one texel apart: a smooth tent over the 4 x 4 texels around
			// the point.
			float sum = 0.0;
			for ( int y = - 1; y <= 1; y ++ ) {
				for ( int x = - 1; x <= 1; x ++ ) {
					sum += bilinearCompare( shadowMap, shadowMapSize, texel, uv + texel * vec2( x, y ), z );
				}
			}
			return sum * ( 1.0 / 9.0 );
		#elif defined( SHADOWMAP_TYPE_VSM )
			return VSMShadow( shadowMap, uv, z );
		#else
			return texture2DCompare( shadowMap, uv, z );
		#endif
	}

	// Where a direction from a point light lands in its shadow map: six faces of 90 degrees laid
	// out as 4 x 2 tiles (+x, -x, +z, -z in the upper row at tiles 2, 0, 3, 1; +y, -y in the lower
	// row at tiles 3, 1), each drawn by a camera looking along its axis. The coordinates are first
	// pulled in a little, so that filtering never reads the neighbouring tile.
	vec2 cubeToUV( vec3 v, float texelSizeY ) {
		vec3 absV = abs( v );
		float scale = ( 1.0 - 2.0 * texelSizeY ) / max3( absV );
		v *= scale;
		// Tile centres and face axes in units of half a tile, origin at the centre of tile (1, 1).
		vec2 planar;
		if ( absV.x >= absV.y && absV.x >= absV.z ) {
			planar = v.x > 0.0 ? vec2( 2.0 + v.z, v.y ) : vec2( - 2.0 - v.z, v.y );
		} else if ( absV.z >= absV.y ) {
			planar = v.z > 0.0 ? vec2( 4.0 - v.x, v.y ) : vec2( v.x, v.y );
		} else {
			planar = v.y > 0.0 ? vec2( 4.0 + v.x, - 2.0 + v.z ) : vec2( v.x, - 2.0 - v.z );
		}
		return vec2( 0.125, 0.25 ) * planar + vec2( 0.375, 0.75 );
	}

	float getPointShadow( sampler2D shadowMap, vec2 shadowMapSize, float shadowBias, float shadowRadius, vec4 shadowCoord, float shadowCameraNear, float shadowCameraFar ) {
		vec2 texelSize = vec2( 1.0 ) / ( shadowMapSize * vec2( 4.0, 2.0 ) );
		// The coordinate is the light-to-point vector; the map stores normalised distances.
		vec3 lightToPosition = shadowCoord.xyz;
		float dp = ( length( lightToPosition ) - shadowCameraNear ) / ( shadowCameraFar - shadowCameraNear );
		dp += shadowBias;
		vec3 direction = normalize( lightToPosition );
		#if defined( SHADOWMAP_TYPE_PCF ) || defined( SHADOWMAP_TYPE_PCF_SOFT ) || defined( SHADOWMAP_TYPE_VSM )
			vec2 offset = vec2( - 1.0, 1.0 ) * shadowRadius * texelSize.y;
			float sum = texture2DCompare( shadowMap, cubeToUV( direction, texelSize.y ), dp )
				+ texture2DCompare( shadowMap, cubeToUV( direction + offset.xyy, texelSize.y ), dp )
				+ texture2DCompare( shadowMap, cubeToUV( direction + offset.yyy, texelSize.y ), dp )
				+ texture2DCompare( shadowMap, cubeToUV( direction + offset.xyx, texelSize.y ), dp )
				+ texture2DCompare( shadowMap, cubeToUV( direction + offset.yyx, texelSize.y ), dp )
				+ texture2DCompare( shadowMap, cubeToUV( direction + offset.xxy, texelSize.y ), dp )
				+ texture2DCompare( shadowMap, cubeToUV( direction + offset.yxy, texelSize.y ), dp )
				+ texture2DCompare( shadowMap, cubeToUV( direction + offset.xxx, texelSize.y ), dp )
				+ texture2DCompare( shadowMap, cubeToUV( direction + offset.yxx, texelSize.y ), dp );
			return sum * ( 1.0 / 9.0 );
		#else
			return texture2DCompare( shadowMap, cubeToUV( direction, texelSize.y ), dp );
		#endif
	}
#endif
