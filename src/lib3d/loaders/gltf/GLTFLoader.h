#pragma once
// GLTFLoader: the entry point for glTF 2.0 models, in JSON form or in the binary container. It
// reads the file, checks the container and the document, sets up the extension plugins and hands
// the document to a GLTFParser, whose result map it delivers: "scene", "scenes", "animations",
// "cameras", "asset", "parser", "userData".
//
// Every load completes: with the result map, or failed with the error of the read, the container,
// the document or any builder. A failure also reaches the loader's error callback, which prints
// it and ends the manager's item; onLoad then never runs.
#include "kit/Future.h"
#include "kit/Value.h"
#include "lib3d/loaders/FileLoader.h"
#include "lib3d/loaders/Loader.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lib3d::loaders {

class GLTFExtension;
class GLTFParser;

class GLTFLoader : public LoaderOf<GLTFLoader> {
public:
    using OnLoad = std::function<void(const kit::Map& result)>;
    using OnError = std::function<void(const std::string& error)>;
    // Makes one plugin for a parser. Factories are compared by identity, hence plain functions.
    using PluginFactory = std::shared_ptr<GLTFExtension> (*)(GLTFParser& parser);

    // The default manager and the plugin factories in the order the parser consults them.
    explicit GLTFLoader(std::shared_ptr<LoadingManager> manager = nullptr);

    std::vector<PluginFactory> pluginCallbacks;
    // Outside decoders: none exists, nothing fills them.
    kit::Value dracoLoader;
    kit::Value ktx2Loader;
    kit::Value ddsLoader;
    kit::Value meshoptDecoder;

    // Appends the factory unless it is registered already ("register" is a C++ keyword).
    GLTFLoader& register_(PluginFactory factory);

    // Reads and parses the model at path + url; calls onLoad with the result map. The future
    // completes with the result map after onLoad, or fails with the load's error.
    kit::Future<kit::Map> load(const std::string& url, OnLoad onLoad);
    kit::Future<kit::Map> loadAsync(const std::string& url);

    // Parses a model's bytes (the container or JSON text) or its JSON text; `path` is the base of
    // its relative URIs. The unsupported-asset error goes to onError; every error fails the future.
    kit::Future<kit::Map> parse(const LoadedData& data, const std::string& path, OnLoad onLoad,
                                OnError onError);

    // The steps of parse before the parser starts: the container read, the document parsed and
    // checked, the plugins made and the "extensionsUsed" walked. Throws what parse raises;
    // GLTFUnsupportedAsset for a document that is not glTF 2.
    std::shared_ptr<GLTFParser> createParser(const LoadedData& data, const std::string& path);
};

// The document lacks "asset" or its version is below 2.0.
class GLTFUnsupportedAsset : public kit::FormatError {
public:
    GLTFUnsupportedAsset()
        : kit::FormatError(
                  "LIB3D.GLTFLoader: Unsupported asset. glTF versions >= 2.0 are supported.") {}
};

} // namespace lib3d::loaders
