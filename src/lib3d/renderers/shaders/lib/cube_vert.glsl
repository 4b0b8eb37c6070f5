varying vec3 vWorldDirection;

#include <common>

void main() {
	vWorldDirection = transformDirection( position, modelMatrix );
	#include <begin_vertex>
	#include <project_vertex>
	// At the far plane, so the scene always covers it.
	gl_Position.z = gl_Position.w;
}
