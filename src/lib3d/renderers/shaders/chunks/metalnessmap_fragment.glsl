float metalnessFactor = metalness;
#ifdef USE_METALNESSMAP
	metalnessFactor *= texture2D( metalnessMap, vUv ).b;
#endif
