// Only a material with vertex colours has a colour to morph.
#if defined( USE_MORPHCOLORS ) && defined( MORPHTARGETS_TEXTURE ) && ( defined( USE_COLOR_ALPHA ) || defined( USE_COLOR ) )
	vColor *= morphTargetBaseInfluence;
	#if MORPHTARGETS_COUNT > 0
	for ( int i = 0; i < MORPHTARGETS_COUNT; i ++ ) {
		#if defined( USE_COLOR_ALPHA )
			if ( morphTargetInfluences[ i ] != 0.0 ) vColor += getMorph( gl_VertexID, i, 2 ) * morphTargetInfluences[ i ];
		#else
			if ( morphTargetInfluences[ i ] != 0.0 ) vColor += getMorph( gl_VertexID, i, 2 ).rgb * morphTargetInfluences[ i ];
		#endif
	}
	#endif
#endif
