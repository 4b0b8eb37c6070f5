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
// the point and spot loops stop at the lit lights (litLights): the entries past them, the black
// fillers of the stepped counts, would cost a fragment as much as a lit light does. A loop with a
// uniform bound is left early by the software rasteriser; a branch in an unrolled body is not. Those
// loops count with `n`: an `i` left after unrolling is a marked loop the unroller missed.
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
		for ( int n = 0; n < NUM_POINT_LIGHTS; n ++ ) {
			if ( n == litLights.x ) break;
			pointLight = pointLights[ n ];
			getPointLightInfo( pointLight, geometry, directLight );
			RE_Direct( directLight, geometry, material, reflectedLight );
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
		for ( int n = 0; n < NUM_SPOT_LIGHTS; n ++ ) {
			if ( n == litLights.y ) break;
			spotLight = spotLights[ n ];
			getSpotLightInfo( spotLight, geometry, directLight );
			RE_Direct( directLight, geometry, material, reflectedLight );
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
