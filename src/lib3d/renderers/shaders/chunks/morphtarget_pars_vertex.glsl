// Normal and colour targets need these inputs too, also on a geometry without position targets.
#if defined( USE_MORPHTARGETS ) || defined( USE_MORPHNORMALS ) || defined( USE_MORPHCOLORS )
	uniform float morphTargetBaseInfluence;
	#ifdef MORPHTARGETS_TEXTURE
		// An empty target list leaves only the base influence.
		#if MORPHTARGETS_COUNT > 0
			uniform float morphTargetInfluences[ MORPHTARGETS_COUNT ];
			uniform sampler2DArray morphTargetsTexture;
			uniform ivec2 morphTargetsTextureSize;
			vec4 getMorph( const in int vertexIndex, const in int morphTargetIndex, const in int offset ) {
				int texelIndex = vertexIndex * MORPHTARGETS_TEXTURE_STRIDE + offset;
				int row = texelIndex / morphTargetsTextureSize.x;
				int column = texelIndex - row * morphTargetsTextureSize.x;
				return texelFetch( morphTargetsTexture, ivec3( column, row, morphTargetIndex ), 0 );
			}
		#endif
	#else
		#ifndef USE_MORPHNORMALS
			uniform float morphTargetInfluences[ 8 ];
		#else
			uniform float morphTargetInfluences[ 4 ];
		#endif
	#endif
#endif
