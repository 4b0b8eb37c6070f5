#pragma once
// The daytime sky's shader description: analytic daylight scattering (Rayleigh and Mie, with a
// Henyey-Greenstein phase for Mie), a sun disc and a filmic tone curve, as a map with "uniforms",
// "vertexShader" and "fragmentShader" that a ShaderMaterial takes. Colours depend only on the
// direction from the scene origin and on the sun's direction and height.
#include "kit/Value.h"

namespace effects {

class SkyShader {
public:
    // Built on first use and shared: every read returns the same map, with the same uniform
    // records (kit Uniform objects) and the same default sun vector.
    static const kit::Map& get();
};

} // namespace effects
