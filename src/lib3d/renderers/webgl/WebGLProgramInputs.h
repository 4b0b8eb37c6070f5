#pragma once
// ProgramInputs: a program choice's inputs other than the material's version, as a draw finds
// it. Worked out in one place per draw (WebGLRenderer::programInputs, with drawnInputs below) and
// compared whole: the choice a draw made stands while the material's version and this value stay.
// The program parameters read these inputs from the value rather than from the object, its
// geometry or the renderer (the program cache sees none of the renderer's switches), so that
// whatever enters a program's key past the material is compared here too.
#include "lib3d/core/Constants.h"

#include <cstdint>

namespace lib3d {

class BufferGeometry;
class Fog;
class Material;
class Object3D;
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
    int shadowMapType = 0;
    // The renderer's shadow switch, on only while a light casts shadows.
    bool shadowMapEnabled = false;
    bool physicallyCorrectLights = false;
    int numClippingPlanes = 0;
    int numClipIntersection = 0;
    // By address: the record holds the two the choice was made with ("fog", "envMap"), so neither
    // address can be taken by another object meanwhile.
    const Fog* fog = nullptr;
    const Texture* envMap = nullptr;
    bool operator==(const ProgramInputs&) const = default;

    // A program writes linear values into a render target and the renderer's encoding onto the
    // screen.
    static int outputEncodingOf(bool intoTarget, int outputEncoding) {
        return intoTarget ? LinearEncoding : outputEncoding;
    }
    // A material that is not tone-mapped draws without the renderer's tone mapping.
    static int toneMappingOf(bool toneMapped, int toneMapping) {
        return toneMapped ? toneMapping : NoToneMapping;
    }
};

// What a draw of `object` with `material` brings from the object and its geometry (none for a node
// without one). An entry of the geometry that is present but null counts as absent.
ProgramInputs::Drawn drawnInputs(const Object3D& object, const Material& material,
                                 const BufferGeometry* geometry);

} // namespace lib3d
