/*
 * Turns a URL or already loaded data into a GLTFParser at work. load fetches the data with a
 * FileLoader and passes it to parse, which calls createParser and then starts the parser it gets
 * back. createParser finds the JSON text, checks the asset version, makes the parser and only then
 * the plugins, because each factory takes the parser. It fills the extension and plugin maps as
 * locals and moves them into the parser last, before parse starts it. In load, a shared State
 * pairs the manager's itemStart with a single itemEnd, whichever way the load ends.
 */
#include "lib3d/loaders/gltf/GLTFLoader.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "kit/Json.h"
#include "lib3d/loaders/LoaderUtils.h"
#include "lib3d/loaders/detail/ErrorText.h"
#include "lib3d/loaders/gltf/GLTFExtensions.h"
#include "lib3d/loaders/gltf/GLTFHelper.h"
#include "lib3d/loaders/gltf/GLTFMaterialPlugins.h"
#include "lib3d/loaders/gltf/GLTFParser.h"
#include "lib3d/loaders/gltf/GLTFPlugins.h"
#include "lib3d/loaders/gltf/GLTFSpecularGlossiness.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace lib3d::loaders {

namespace {

// The number that a version text reads as; a FormatError for a text that is not one number.
double versionNumber(const kit::Value& version) {
    // Only a text is accepted, so a version written as the JSON number 2.0 is refused. The whole
    // text must be used up: "2.0" gives 2, while "2.0b" stops before the "b" and falls to the
    // throw, as does an empty text. isfinite is needed because from_chars also reads "inf" and
    // "nan".
    if (version.isString()) {
        const std::string& text = version.asString();
        double value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(value)) {
            return value;
        }
    }
    throw kit::FormatError("LIB3D.GLTFLoader: asset version " + kit::valueText(version) +
                           " is not a number");
}

// The document's list of extension names under key; empty when absent.
std::vector<std::string> nameList(const kit::Map& document, const char* key) {
    std::vector<std::string> names;
    const kit::Value* list = document.find(key);
    if (!list || list->isAbsent()) {
        return names;
    }
    if (!list->isList()) {
        throw kit::FormatError(std::string("LIB3D.GLTFLoader: \"") + key + "\" is not a list");
    }
    for (const auto& name : list->asList()) {
        // One entry of another type refuses the whole list instead of being skipped.
        if (!name.isString()) {
            throw kit::FormatError(std::string("LIB3D.GLTFLoader: \"") + key +
                                   "\" holds a value that is not a text: " + kit::valueText(name));
        }
        names.push_back(name.asString());
    }
    return names;
}

} // namespace

// Factories that a caller registers later come after these ten.
GLTFLoader::GLTFLoader(std::shared_ptr<LoadingManager> manager) : LoaderOf(std::move(manager)) {
    // The plugins register here, in the order the parser consults them: clearcoat, BasisU, WebP,
    // sheen, transmission, volume, ior, specular, lights, meshopt.
    register_(GLTFMaterialsClearcoatExtension);
    register_(GLTFTextureBasisUExtension::create);
    register_(GLTFTextureWebPExtension::create);
    register_(GLTFMaterialsSheenExtension);
    register_(GLTFMaterialsTransmissionExtension);
    register_(GLTFMaterialsVolumeExtension);
    register_(GLTFMaterialsIorExtension);
    register_(GLTFMaterialsSpecularExtension);
    register_(GLTFLightsExtension::create);
    register_(GLTFMeshoptCompression::create);
}

GLTFLoader& GLTFLoader::register_(PluginFactory factory) {
    // The same function registered twice keeps its first position. A load already under way does
    // not see a new factory, since load works on a copy of the loader.
    if (std::find(pluginCallbacks.begin(), pluginCallbacks.end(), factory) ==
        pluginCallbacks.end()) {
        pluginCallbacks.push_back(factory);
    }
    return *this;
}

kit::Future<kit::Map> GLTFLoader::load(const std::string& url, OnLoad onLoad) {
    // A path set on the loader wins as the base of the model's relative URIs; otherwise the base
    // is taken from the url.
    const std::string resourcePath = !path.empty() ? path : LoaderUtils::extractUrlBase(url);
    manager->itemStart();

    // One end of the load, whichever way it fails first: printed, the item ended, the future
    // failed.
    struct State {
        kit::Completer<kit::Map> done;
        std::shared_ptr<LoadingManager> manager;
        // Set by the first ending, success or failure. Later ones return early, so the item is not
        // ended twice and the future is not completed twice.
        bool ended = false;
        void fail(const std::exception_ptr& error) {
            if (ended) {
                return;
            }
            ended = true;
            kit::console::log(detail::errorText(error));
            manager->itemEnd();
            done.completeError(error);
            done.future().error(); // printed above: not reported again when nobody awaits it
        }
    };
    // Shared, because the callbacks below run after this function may have returned.
    auto state = std::make_shared<State>();
    state->manager = manager;
    // An unsupported asset arrives twice: parse calls this first, then the parsed future fails as
    // well. The first call wins, so the load's future carries a kit::Error with the text, not a
    // GLTFUnsupportedAsset.
    const auto onError = [state](const std::string& text) {
        state->fail(std::make_exception_ptr(kit::Error(text)));
    };

    FileLoader fileLoader(manager);
    fileLoader.setPath(path);
    fileLoader.requestHeader = requestHeader;
    fileLoader.withCredentials = withCredentials;
    fileLoader.setResponseType("arraybuffer");
    // The settings as they are now, whatever happens to this loader meanwhile.
    auto settings = std::make_shared<GLTFLoader>(*this);
    // A failed read fails the load with the file loader's error, the one every loader gives (an
    // HTTP error page's body is no message).
    auto read = fileLoader.loadAsync(url);
    read.onComplete([settings, state, resourcePath, onLoad, onError, read] {
        if (const auto error = read.error()) {
            state->fail(error);
            return;
        }
        // onLoad is held back from parse (nullptr) and called below, where its order with itemEnd
        // and the future is fixed.
        auto parsed = settings->parse(read.get(), resourcePath, nullptr, onError);
        parsed.onComplete([state, parsed, onLoad] {
            if (const auto error = parsed.error()) {
                state->fail(error);
                return;
            }
            if (state->ended) {
                return;
            }
            const kit::Map result = parsed.get();
            // Set before onLoad runs, so that no later failure can end the item again.
            state->ended = true;
            std::exception_ptr callbackError;
            if (onLoad) {
                try {
                    onLoad(result);
                } catch (...) {
                    // An exception from onLoad is kept until the manager's item has ended, and
                    // then fails the future. Thrown on at once, it would leave the item open and
                    // the future incomplete.
                    callbackError = std::current_exception();
                }
            }
            state->manager->itemEnd();
            if (callbackError) {
                state->done.completeError(callbackError);
            } else {
                state->done.complete(result);
            }
        });
    });
    return state->done.future();
}

kit::Future<kit::Map> GLTFLoader::loadAsync(const std::string& url) {
    return load(url, nullptr);
}

kit::Future<kit::Map> GLTFLoader::parse(const LoadedData& data, const std::string& resourcePath,
                                        OnLoad onLoad, OnError onError) {
    std::shared_ptr<GLTFParser> parser;
    // What createParser throws becomes a failed future, so the caller has one place to look for
    // errors.
    try {
        parser = createParser(data, resourcePath);
    } catch (const GLTFUnsupportedAsset& e) {
        if (onError) {
            onError(e.what());
        }
        auto failed = kit::failedFuture<kit::Map>(std::current_exception());
        failed.error(); // heard through onError
        return failed;
    } catch (...) {
        return kit::failedFuture<kit::Map>(std::current_exception());
    }
    // onError goes no further than this: errors after the parser starts are reported through the
    // future alone.
    return parser->parse(std::move(onLoad));
}

std::shared_ptr<GLTFParser> GLTFLoader::createParser(const LoadedData& data,
                                                     const std::string& resourcePath) {
    GLTFExtensionMap extensions;
    // The text to read, where it is (the data's text, the container's JSON chunk): not copied.
    std::string_view text;
    if (data.isText()) {
        text = data.text();
    } else {
        const platform::Bytes& bytes = data.bytes();
        // The size is tested first, so data shorter than four bytes is never read past its end and
        // is taken as JSON text.
        const bool binary = bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4,
                                                            std::string_view("glTF").begin());
        if (binary) {
            auto container = std::make_shared<GLTFBinaryExtension>(data.sharedBytes());
            // text now views memory that the container gives. The extensions map holds the
            // container, which keeps the view valid through parseJson below.
            text = container->content;
            extensions.set(std::string(EXTENSIONS::KHR_BINARY_GLTF), container);
        } else {
            text = LoaderUtils::viewText(bytes);
        }
    }

    kit::Value json = kit::parseJson(text);
    if (!json.isMap()) {
        throw kit::FormatError("LIB3D.GLTFLoader: the document is not a JSON object");
    }
    const kit::Value* asset = json.asMap().find("asset");
    // A missing asset is an unsupported document, while an asset of the wrong type is a malformed
    // one and gets a plain FormatError.
    if (!asset || asset->isAbsent()) {
        throw GLTFUnsupportedAsset();
    }
    if (!asset->isMap()) {
        throw kit::FormatError("LIB3D.GLTFLoader: \"asset\" is not an object");
    }
    const kit::Value* version = asset->asMap().find("version");
    // A missing version is passed on as an absent value, which versionNumber refuses. "1.1" is
    // unsupported; "2.0" and anything higher pass.
    if (versionNumber(version ? *version : kit::Value()) < 2.0) {
        throw GLTFUnsupportedAsset();
    }

    GLTFParserOptions options;
    options.path = resourcePath;
    options.crossOrigin = crossOrigin;
    options.requestHeader = requestHeader;
    options.manager = manager;
    options.ktx2Loader = ktx2Loader;
    options.meshoptDecoder = meshoptDecoder;
    // asset and version point into json and must not be used after this move. The document is read
    // back from the parser below.
    auto parser = std::make_shared<GLTFParser>(std::move(json), std::move(options));
    parser->fileLoader.requestHeader = requestHeader;

    kit::OrderedMap<std::string, std::shared_ptr<GLTFExtension>> plugins;
    for (const auto factory : pluginCallbacks) {
        // The factory must return a plugin, as its name is read at once. Plugins are keyed by that
        // name, so two cannot stand under the same one.
        auto plugin = factory(*parser);
        plugins.set(plugin->name, plugin);
        // The null entry marks the name as known, which keeps addUnknownExtensionsToUserData from
        // copying its data to the user data.
        extensions.set(plugin->name, nullptr);
    }

    const kit::Map& document = parser->document();
    if (document.contains("extensionsUsed")) {
        const auto required = nameList(document, "extensionsRequired");
        for (const auto& name : nameList(document, "extensionsUsed")) {
            // This name and the DDS one below end the load as soon as the document uses them, even
            // when it does not list them as required.
            if (name == EXTENSIONS::KHR_DRACO_MESH_COMPRESSION) {
                throw kit::UnsupportedError("LIB3D.GLTFLoader: No DRACOLoader instance provided.");
            }
            if (name == EXTENSIONS::MSFT_TEXTURE_DDS) {
                throw kit::UnsupportedError("LIB3D.GLTFLoader: Attempting to load .dds texture "
                                            "without importing DDSLoader");
            }
            // This and the next three handlers enter the map only when the document names them,
            // unlike the plugins, which are entered for every document.
            if (name == EXTENSIONS::KHR_TEXTURE_TRANSFORM) {
                extensions.set(name, std::make_shared<GLTFTextureTransformExtension>());
                continue;
            }
            if (name == EXTENSIONS::KHR_MATERIALS_UNLIT) {
                extensions.set(name, std::make_shared<GLTFMaterialsUnlitExtension>());
                continue;
            }
            if (name == EXTENSIONS::KHR_MATERIALS_PBR_SPECULAR_GLOSSINESS) {
                extensions.set(name,
                               std::make_shared<GLTFMaterialsPbrSpecularGlossinessExtension>());
                continue;
            }
            if (name == EXTENSIONS::KHR_MESH_QUANTIZATION) {
                extensions.set(name, std::make_shared<GLTFMeshQuantizationExtension>());
                continue;
            }
            // An unknown name is only logged, and only when it is required; the load goes on
            // either way.
            if (std::find(required.begin(), required.end(), name) != required.end() &&
                !plugins.contains(name)) {
                kit::console::log("LIB3D.GLTFLoader: Unknown extension " + name + ".");
            }
        }
    }

    // The factories ran before these two assignments, so a factory cannot rely on either map while
    // it makes its plugin.
    parser->extensions = std::move(extensions);
    parser->plugins = std::move(plugins);
    return parser;
}

} // namespace lib3d::loaders
