#ifdef USE_SPECULARMAP
	float specularStrength = texture2D( specularMap, vUv ).r;
#else
	float specularStrength = 1.0;
#endif
