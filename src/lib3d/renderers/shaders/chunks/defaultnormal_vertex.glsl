vec3 transformedNormal = objectNormal;
#ifdef USE_INSTANCING
	// Divided by the squared column lengths first: the inverse transpose of a scaled rotation.
	mat3 instanceRotation = mat3( instanceMatrix );
	transformedNormal /= vec3( dot( instanceRotation[ 0 ], instanceRotation[ 0 ] ), dot( instanceRotation[ 1 ], instanceRotation[ 1 ] ), dot( instanceRotation[ 2 ], instanceRotation[ 2 ] ) );
	transformedNormal = instanceRotation * transformedNormal;
#endif
transformedNormal = normalMatrix * transformedNormal;
#ifdef FLIP_SIDED
	transformedNormal = - transformedNormal;
#endif
#ifdef USE_TANGENT
	vec3 transformedTangent = ( modelViewMatrix * vec4( objectTangent, 0.0 ) ).xyz;
	#ifdef FLIP_SIDED
		transformedTangent = - transformedTangent;
	#endif
#endif
