#ifdef USE_CLEARCOAT
	vec3 clearcoatNormal = geometryNormal;
#endif
