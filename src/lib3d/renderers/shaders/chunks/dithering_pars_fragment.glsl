#ifdef DITHERING
// A shift of at most two quarters of an 8-bit step, towards opposite sides in green than in red and
// blue, breaks up the bands of slow gradients.
vec3 dithering( vec3 color ) {
	float position = rand( gl_FragCoord.xy );
	vec3 shift = vec3( 0.25 / 255.0, - 0.25 / 255.0, 0.25 / 255.0 );
	shift = mix( 2.0 * shift, - 2.0 * shift, position );
	return color + shift;
}
#endif
