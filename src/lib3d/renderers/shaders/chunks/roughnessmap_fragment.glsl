float roughnessFactor = roughness;
#ifdef USE_ROUGHNESSMAP
	roughnessFactor *= texture2D( roughnessMap, vUv ).g;
#endif
