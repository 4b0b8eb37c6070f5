uniform mat3 uvTransform;

varying vec2 vUv;

void main() {
	vUv = ( uvTransform * vec3( uv, 1.0 ) ).xy;
	// On the far plane whatever the camera.
	gl_Position = vec4( position.xy, 1.0, 1.0 );
}
