GeometricContext geometry;
geometry.position = - vViewPosition;
geometry.normal = normal;
geometry.viewDir = ( isOrthographic ) ? vec3( 0.0, 0.0, 1.0 ) : normalize( vViewPosition );
#ifdef USE_CLEARCOAT
	geometry.clearcoatNormal = clearcoatNormal;
#endif
IncidentLight directLight;
// Point, spot, then directional lights; the shadow-casting lights of a kind come first in its
// array, so an index below the kind's shadow count has a shadow map. Without shadows of their kind,
// the point and spot loops stop at the lit lights (litLights), short of the black fillers of the
// stepped counts. The software rasteriser runs every line of a branch for each pixel: only a loop
// whose trip count the shader compiler cannot see ends early, so the index is clamped (an index
// that is the loop's own counter gives the compiler the array's size as the trip count, and the
// loop is unrolled). A pass of a loop costs a light even where it stops at once, so the test comes
// after the body: a kind with entries has a lit light. A light is drawn by the same code whatever
// the count, so the pictures of stepped and exact counts are the same.
#if ( NUM_POINT_LIGHTS > 0 ) && defined( RE_Direct )
	PointLight pointLight;
	#if defined( USE_SHADOWMAP ) && NUM_POINT_LIGHT_SHADOWS > 0
		PointLightShadow pointLightShadow;
	#endif
	#if defined( USE_SHADOWMAP ) && NUM_POINT_LIGHT_SHADOWS > 0
		#pragma unroll_loop_start
		for ( int i = 0; i < NUM_POINT_LIGHTS; i ++ ) {
			pointLight = pointLights[ i ];
			getPointLightInfo( pointLight, geometry, directLight );
			#if ( UNROLLED_LOOP_INDEX < NUM_POINT_LIGHT_SHADOWS )
				pointLightShadow = pointLightShadows[ i ];
				directLight.color *= ( directLight.visible && receiveShadow ) ? getPointShadow( pointShadowMap[ i ], pointLightShadow.shadowMapSize, pointLightShadow.shadowBias, pointLightShadow.shadowRadius, vPointShadowCoord[ i ], pointLightShadow.shadowCameraNear, pointLightShadow.shadowCameraFar ) : 1.0;
			#endif
			RE_Direct( directLight, geometry, material, reflectedLight );
		}
		#pragma unroll_loop_end
	#else
		{
			int n = 0;
			do {
				pointLight = pointLights[ min( n, NUM_POINT_LIGHTS - 1 ) ];
				getPointLightInfo( pointLight, geometry, directLight );
				RE_Direct( directLight, geometry, material, reflectedLight );
				n ++;
			} while ( n < litLights.x );
		}
	#endif
#endif
#if ( NUM_SPOT_LIGHTS > 0 ) && defined( RE_Direct )
	SpotLight spotLight;
	#if defined( USE_SHADOWMAP ) && NUM_SPOT_LIGHT_SHADOWS > 0
		SpotLightShadow spotLightShadow;
	#endif
	#if defined( USE_SHADOWMAP ) && NUM_SPOT_LIGHT_SHADOWS > 0
		#pragma unroll_loop_start
		for ( int i = 0; i < NUM_SPOT_LIGHTS; i ++ ) {
			spotLight = spotLights[ i ];
			getSpotLightInfo( spotLight, geometry, directLight );
			#if ( UNROLLED_LOOP_INDEX < NUM_SPOT_LIGHT_SHADOWS )
				spotLightShadow = spotLightShadows[ i ];
				directLight.color *= ( directLight.visible && receiveShadow ) ? getShadow( spotShadowMap[ i ], spotLightShadow.shadowMapSize, spotLightShadow.shadowBias, spotLightShadow.shadowRadius, vSpotShadowCoord[ i ] ) : 1.0;
			#endif
			RE_Direct( directLight, geometry, material, reflectedLight );
		}
		#pragma unroll_loop_end
	#else
		{
			int n = 0;
			do {
				spotLight = spotLights[ min( n, NUM_SPOT_LIGHTS - 1 ) ];
				getSpotLightInfo( spotLight, geometry, directLight );
				RE_Direct( directLight, geometry, material, reflectedLight );
				n ++;
			} while ( n < litLights.y );
		}
	#endif
#endif
#if ( NUM_DIR_LIGHTS > 0 ) && defined( RE_Direct )
	DirectionalLight directionalLight;
	#if defined( USE_SHADOWMAP ) && NUM_DIR_LIGHT_SHADOWS > 0
		DirectionalLightShadow directionalLightShadow;
	#endif
	#pragma unroll_loop_start
	for ( int i = 0; i < NUM_DIR_LIGHTS; i ++ ) {
		directionalLight = directionalLights[ i ];
		getDirectionalLightInfo( directionalLight, geometry, directLight );
		#if defined( USE_SHADOWMAP ) && ( UNROLLED_LOOP_INDEX < NUM_DIR_LIGHT_SHADOWS )
			directionalLightShadow = directionalLightShadows[ i ];
			directLight.color *= ( directLight.visible && receiveShadow ) ? getShadow( directionalShadowMap[ i ], directionalLightShadow.shadowMapSize, directionalLightShadow.shadowBias, directionalLightShadow.shadowRadius, vDirectionalShadowCoord[ i ] ) : 1.0;
		#endif
		RE_Direct( directLight, geometry, material, reflectedLight );
	}
	#pragma unroll_loop_end
#endif
#if ( NUM_RECT_AREA_LIGHTS > 0 ) && defined( RE_Direct_RectArea )
	RectAreaLight rectAreaLight;
	#pragma unroll_loop_start
	for ( int i = 0; i < NUM_RECT_AREA_LIGHTS; i ++ ) {
		rectAreaLight = rectAreaLights[ i ];
		RE_Direct_RectArea( rectAreaLight, geometry, material, reflectedLight );
	}
	#pragma unroll_loop_end
#endif
#if defined( RE_IndirectDiffuse )
	vec3 iblIrradiance = vec3( 0.0 );
	vec3 irradiance = getAmbientLightIrradiance( ambientLightColor );
	// No light of the scene model fills the probe: its coefficients stay zero, so the term is left
	// out (it cost the software rasteriser about a sixth of a frame). A shader that sets the
	// coefficients itself defines USE_LIGHT_PROBES.
	#ifdef USE_LIGHT_PROBES
		irradiance += getLightProbeIrradiance( lightProbe, geometry.normal );
	#endif
	#if ( NUM_HEMI_LIGHTS > 0 )
		#pragma unroll_loop_start
		for ( int i = 0; i < NUM_HEMI_LIGHTS; i ++ ) {
			irradiance += getHemisphereLightIrradiance( hemisphereLights[ i ], geometry.normal );
		}
		#pragma unroll_loop_end
	#endif
#endif
#if defined( RE_IndirectSpecular )
	vec3 radiance = vec3( 0.0 );
	vec3 clearcoatRadiance = vec3( 0.0 );
#endif
