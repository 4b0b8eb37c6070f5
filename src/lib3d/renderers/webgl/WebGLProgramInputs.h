#pragma once
// ProgramInputs: what a material's program choice depends on besides the material, as a draw finds
// it. Worked out in one place (WebGLRenderer::programInputs) and compared whole: the choice a
// draw made stands while the material's version and this value stay.
#include <cstdint>

namespace lib3d {

class Fog;
class Texture;

struct ProgramInputs {
    // What the object and its geometry bring.
    struct Drawn {
        int morphTargetsCount = 0;
        bool skinning = false;
        bool vertexAlphas = false;
        bool vertexTangents = false;
        bool morphTargets = false;
        bool morphNormals = false;
        bool morphColors = false;
        bool operator==(const Drawn&) const = default;
        // Whether a draw uploads values of the object's own besides its matrices (bones, morph
        // weights).
        bool ownUploads() const { return skinning || morphTargets || morphNormals || morphColors; }
    };
    Drawn drawn;
    int64_t lightsStateVersion = 0;
    int outputEncoding = 0;
    int toneMapping = 0;
    int numClippingPlanes = 0;
    int numClipIntersection = 0;
    // By address: the record holds the two the choice was made with ("fog", "envMap"), so neither
    // address can be taken by another object meanwhile.
    const Fog* fog = nullptr;
    const Texture* envMap = nullptr;
    bool operator==(const ProgramInputs&) const = default;
};

} // namespace lib3d
