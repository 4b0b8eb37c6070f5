#ifdef USE_TRANSMISSION
	float transmissionAlpha = 1.0;
	float transmissionFactor = transmission;
	float thicknessFactor = thickness;
	#ifdef USE_TRANSMISSIONMAP
		transmissionFactor *= texture2D( transmissionMap, vUv ).r;
	#endif
	#ifdef USE_THICKNESSMAP
		thicknessFactor *= texture2D( thicknessMap, vUv ).g;
	#endif
	#ifdef IOR
		float transmissionIor = ior;
	#else
		float transmissionIor = 1.5;
	#endif
	vec3 transmissionPosition = vWorldPosition;
	vec3 transmissionView = normalize( cameraPosition - transmissionPosition );
	vec3 transmissionNormal = inverseTransformDirection( normal, viewMatrix );
	vec4 transmitted = getIBLVolumeRefraction( transmissionNormal, transmissionView, material.roughness, material.diffuseColor, material.specularColor, material.specularF90, transmissionPosition, modelMatrix, viewMatrix, projectionMatrix, transmissionIor, thicknessFactor, attenuationColor, attenuationDistance );
	totalDiffuse = mix( totalDiffuse, transmitted.rgb, transmissionFactor );
	transmissionAlpha = mix( transmissionAlpha, transmitted.a, transmissionFactor );
#endif
