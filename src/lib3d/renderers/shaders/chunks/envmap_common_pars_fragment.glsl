#ifdef USE_ENVMAP
	uniform float envMapIntensity;
	// -1 mirrors x for cube maps rendered from inside (render-target cubes keep 1).
	uniform float flipEnvMap;
	#ifdef ENVMAP_TYPE_CUBE
		uniform samplerCube envMap;
	#else
		uniform sampler2D envMap;
	#endif
#endif
