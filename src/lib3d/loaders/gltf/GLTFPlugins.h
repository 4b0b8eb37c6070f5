#pragma once
// The plugins that are not about materials: the two alternative texture sources (KTX2/BasisU and
// WebP), punctual lights, meshopt buffer compression, and the quantization object.
//
// No decoder for KTX2, WebP or meshopt exists here: those plugins let the texture's own "source"
// image or the view's own (uncompressed fallback) buffer load, and fail naming their extension when
// there is nothing else to load.
//
// Ownership: the parser owns its plugins; a plugin keeps a plain pointer to the parser.
#include "lib3d/loaders/gltf/GLTFExtensions.h"
#include "lib3d/loaders/gltf/GLTFParser.h"

#include <memory>

namespace lib3d {
class Light;
}

namespace lib3d::loaders {

class GLTFTextureBasisUExtension : public GLTFExtension {
public:
    explicit GLTFTextureBasisUExtension(GLTFParser& parser);
    static std::shared_ptr<GLTFExtension> create(GLTFParser& parser);

    // Nothing for a texture without the extension, or when no KTX2 loader is set and the document
    // does not require the extension (the texture's own source loads then); with a loader, the
    // extension's image through it. Required without a loader: "LIB3D.GLTFLoader: setKTX2Loader
    // must be called before loading KTX2 textures".
    kit::Future<kit::Value> loadTexture2(int64_t textureIndex);

    GLTFParser* parser;
};

class GLTFTextureWebPExtension : public GLTFExtension {
public:
    explicit GLTFTextureWebPExtension(GLTFParser& parser);
    static std::shared_ptr<GLTFExtension> create(GLTFParser& parser);

    // Nothing: the texture's own "source" loads. The extension's image must exist; a texture with
    // no "source" of its own fails naming the extension.
    kit::Future<kit::Value> loadTexture2(int64_t textureIndex);

    GLTFParser* parser;
};

class GLTFLightsExtension : public GLTFExtension {
public:
    explicit GLTFLightsExtension(GLTFParser& parser);
    static std::shared_ptr<GLTFExtension> create(GLTFParser& parser);

    // The light of definition lightIndex, made once per parse (registry "light:<index>"). A spot
    // definition gets its "spot" cone angles written back. A type other than "directional",
    // "point" and "spot" fails with "LIB3D.GLTFLoader: Unexpected light type: <type>".
    std::shared_ptr<Light> _loadLight(int64_t lightIndex);

    GLTFParser* parser;
    // Per light index: how many nodes name it, and how many uses were handed out.
    GLTFParser::RefCache cache;

private:
    void markLightRefs();
    kit::Future<kit::Value> attachment(int64_t nodeIndex);
};

class GLTFMeshoptCompression : public GLTFExtension {
public:
    explicit GLTFMeshoptCompression(GLTFParser& parser);
    static std::shared_ptr<GLTFExtension> create(GLTFParser& parser);

    // Nothing for a view without the extension. For a compressed view: loads the compressed
    // buffer, then answers nothing so that the view's own buffer (the uncompressed fallback)
    // loads; a fallback buffer without data fails naming the extension.
    kit::Future<kit::Value> loadBufferView3(int64_t bufferViewIndex);

    GLTFParser* parser;
};

// Made when the document lists "KHR_mesh_quantization": only its name. The accessors and
// geometries read quantized attributes in any case.
class GLTFMeshQuantizationExtension : public GLTFExtension {
public:
    GLTFMeshQuantizationExtension();
};

} // namespace lib3d::loaders
