#ifdef USE_FOG
	#ifdef FOG_EXP2
		float fogFactor = 1.0 - exp( - fogDensity * fogDensity * vFogDepth * vFogDepth );
	#else
		// smoothstep is undefined for equal or reversed edges: such a fog draws no fog.
		float fogFactor = fogFar > fogNear ? smoothstep( fogNear, fogFar, vFogDepth ) : 0.0;
	#endif
	gl_FragColor.rgb = mix( gl_FragColor.rgb, fogColor, fogFactor );
#endif
