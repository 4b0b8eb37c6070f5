#ifdef USE_ENVMAP
	uniform float reflectivity;
	// A perturbed normal exists only per fragment: the reflection is then made here, from the
	// world position.
	#if defined( USE_BUMPMAP ) || defined( USE_NORMALMAP ) || defined( PHONG )
		#define ENV_WORLDPOS
	#endif
	#ifdef ENV_WORLDPOS
		varying vec3 vWorldPosition;
		uniform float refractionRatio;
	#else
		varying vec3 vReflect;
	#endif
#endif
