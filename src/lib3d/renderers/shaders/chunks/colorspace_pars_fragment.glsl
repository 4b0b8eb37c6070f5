// Both primaries sets share the D65 white point; the matrices are column by column.
const mat3 LINEAR_SRGB_TO_LINEAR_DISPLAY_P3 = mat3(
	vec3( 0.8224621, 0.0331941, 0.0170827 ),
	vec3( 0.1775380, 0.9668058, 0.0723974 ),
	vec3( 0.0000000, 0.0000000, 0.9105199 )
);

const mat3 LINEAR_DISPLAY_P3_TO_LINEAR_SRGB = mat3(
	vec3( 1.2249401, - 0.0420569, - 0.0196376 ),
	vec3( - 0.2249404, 1.0420571, - 0.0786361 ),
	vec3( 0.0000000, 0.0000000, 1.0982735 )
);

vec4 LinearSRGBToLinearDisplayP3( in vec4 value ) {
	return vec4( LINEAR_SRGB_TO_LINEAR_DISPLAY_P3 * value.rgb, value.a );
}

vec4 LinearDisplayP3ToLinearSRGB( in vec4 value ) {
	return vec4( LINEAR_DISPLAY_P3_TO_LINEAR_SRGB * value.rgb, value.a );
}

vec4 LinearTransferOETF( in vec4 value ) {
	return value;
}

vec4 sRGBTransferOETF( in vec4 value ) {
	return vec4( mix( pow( value.rgb, vec3( 0.41666 ) ) * 1.055 - vec3( 0.055 ), value.rgb * 12.92, vec3( lessThanEqual( value.rgb, vec3( 0.0031308 ) ) ) ), value.a );
}

vec4 LinearToLinear( in vec4 value ) {
	return LinearTransferOETF( value );
}

vec4 LinearTosRGB( in vec4 value ) {
	return sRGBTransferOETF( value );
}
