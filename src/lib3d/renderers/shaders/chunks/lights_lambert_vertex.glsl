// Per-vertex Lambert: the direct light is summed as saturate( N.L ) times each light's colour, and
// the indirect light as irradiance, for the front side and, double-sided, for the back side.
GeometricContext geometry;
geometry.position = mvPosition.xyz;
geometry.normal = normalize( transformedNormal );
geometry.viewDir = ( isOrthographic ) ? vec3( 0.0, 0.0, 1.0 ) : normalize( - mvPosition.xyz );
#ifdef DOUBLE_SIDED
	vec3 backNormal = - geometry.normal;
#endif
IncidentLight directLight;
float dotNL;
vLightFront = vec3( 0.0 );
vIndirectFront = getAmbientLightIrradiance( ambientLightColor );
// The probe's coefficients stay zero unless a shader defining USE_LIGHT_PROBES sets them.
#ifdef USE_LIGHT_PROBES
	vIndirectFront += getLightProbeIrradiance( lightProbe, geometry.normal );
#endif
#ifdef DOUBLE_SIDED
	vLightBack = vec3( 0.0 );
	vIndirectBack = getAmbientLightIrradiance( ambientLightColor );
	#ifdef USE_LIGHT_PROBES
		vIndirectBack += getLightProbeIrradiance( lightProbe, backNormal );
	#endif
#endif
#if NUM_POINT_LIGHTS > 0
	#pragma unroll_loop_start
	for ( int i = 0; i < NUM_POINT_LIGHTS; i ++ ) {
		getPointLightInfo( pointLights[ i ], geometry, directLight );
		dotNL = dot( geometry.normal, directLight.direction );
		vLightFront += saturate( dotNL ) * directLight.color;
		#ifdef DOUBLE_SIDED
			vLightBack += saturate( - dotNL ) * directLight.color;
		#endif
	}
	#pragma unroll_loop_end
#endif
#if NUM_SPOT_LIGHTS > 0
	#pragma unroll_loop_start
	for ( int i = 0; i < NUM_SPOT_LIGHTS; i ++ ) {
		getSpotLightInfo( spotLights[ i ], geometry, directLight );
		dotNL = dot( geometry.normal, directLight.direction );
		vLightFront += saturate( dotNL ) * directLight.color;
		#ifdef DOUBLE_SIDED
			vLightBack += saturate( - dotNL ) * directLight.color;
		#endif
	}
	#pragma unroll_loop_end
#endif
#if NUM_DIR_LIGHTS > 0
	#pragma unroll_loop_start
	for ( int i = 0; i < NUM_DIR_LIGHTS; i ++ ) {
		getDirectionalLightInfo( directionalLights[ i ], geometry, directLight );
		dotNL = dot( geometry.normal, directLight.direction );
		vLightFront += saturate( dotNL ) * directLight.color;
		#ifdef DOUBLE_SIDED
			vLightBack += saturate( - dotNL ) * directLight.color;
		#endif
	}
	#pragma unroll_loop_end
#endif
#if NUM_HEMI_LIGHTS > 0
	#pragma unroll_loop_start
	for ( int i = 0; i < NUM_HEMI_LIGHTS; i ++ ) {
		vIndirectFront += getHemisphereLightIrradiance( hemisphereLights[ i ], geometry.normal );
		#ifdef DOUBLE_SIDED
			vIndirectBack += getHemisphereLightIrradiance( hemisphereLights[ i ], backNormal );
		#endif
	}
	#pragma unroll_loop_end
#endif
