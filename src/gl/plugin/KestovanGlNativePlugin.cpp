/*
 * Turns channel calls into work on a table of back ends keyed by texture id. handle() picks the
 * method by name, and the helpers below refuse bad arguments with a ChannelError before anything
 * changes. initialize() adds an entry only once its back end and its token both exist; the other
 * methods find it by id. An entry ends through release(), called from dispose() or the destructor,
 * which also takes its token out of the library's table.
 */
#include "gl/plugin/KestovanGlNativePlugin.h"

#include "gl/plugin/PluginLibraryPath.h"
#include "kit/Checked.h"

#include <cmath>

namespace zgl {

namespace {

// Views larger than this are refused rather than handed to the back end.
constexpr std::int64_t kMaxTextureSide = 16384;

[[noreturn]] void badArguments(const std::string& why) {
    throw ChannelError("bad_arguments", why);
}

const kit::Map& argumentMap(const kit::Value& arguments) {
    if (!arguments.isMap()) {
        badArguments("arguments must be a map, got " + arguments.typeName());
    }
    return arguments.asMap();
}

std::int64_t intArgument(const kit::Map& map, const std::string& key) {
    const kit::Value* v = map.find(key);
    if (v == nullptr || !v->isInt()) {
        badArguments("\"" + key + "\" must be an integer");
    }
    return v->asInt();
}

// The fallback stands in only for an absent key: a present value that is not a finite number is
// refused even where there is a default. An empty fallback makes the option required.
double numberOption(const kit::Map& options, const std::string& key,
                    std::optional<double> fallback) {
    const kit::Value* v = options.find(key);
    if (v == nullptr && fallback) {
        return *fallback;
    }
    if (v == nullptr || !v->isNumber() || !std::isfinite(v->asDouble())) {
        badArguments("option \"" + key + "\" must be a finite number");
    }
    return v->asDouble();
}

std::int64_t textureSide(double logical, double dpr, const char* what) {
    // A side of 333 at a dpr of 1.5 is 499.5 and rounds to 500; 0.4 at 1.0 rounds to 0 and is
    // refused. A product that overflows to infinity fails the range check too, so toInt below
    // cannot throw.
    const double pixels = std::round(logical * dpr);
    if (!(pixels >= 1 && pixels <= static_cast<double>(kMaxTextureSide))) {
        badArguments(std::string("texture ") + what + " must be 1 to " +
                     std::to_string(kMaxTextureSide) + " pixels");
    }
    return kit::toInt(pixels);
}

// The library hands back the pointer that initialize() gave to register_, a GlBackend* there, so
// the cast must name that same type.
std::int64_t makeBackendCurrent(void* backend) {
    try {
        return static_cast<GlBackend*>(backend)->makeCurrent() ? 1 : 0;
    } catch (...) {
        // Nothing may unwind through the library's C frames.
        return 0;
    }
}

} // namespace

KestovanGlNativePlugin::KestovanGlNativePlugin(BinaryMessenger& messenger, GlBackendFactory factory,
                                               const std::string& libraryPath)
    : channel_("kestovan_gl", messenger), factory_(std::move(factory)) {
    // The plugin's own loader, not the replaceable one: tests that fake the game's loading must not
    // change how the plugin reaches its library.
    SystemLibraryLoader loader;
    library_ = loader.open(libraryPath);
    register_ = reinterpret_cast<decltype(register_)>(library_->lookup("kestovanGlRegister"));
    unregister_ = reinterpret_cast<decltype(unregister_)>(library_->lookup("kestovanGlUnregister"));
    if (register_ == nullptr || unregister_ == nullptr) {
        throw LibraryError("GL plugin library " + libraryPath +
                           " lacks its registration functions");
    }
    // Set last: a call may need register_ straight away, and a constructor that throws earlier
    // leaves no handler holding this.
    channel_.setMethodCallHandler([this](const MethodCall& call) { return handle(call); });
}

KestovanGlNativePlugin::~KestovanGlNativePlugin() {
    // No call may arrive while the entries go. They are released here, not left to the map's
    // destructor, which would drop the back ends but leave their tokens registered.
    channel_.setMethodCallHandler(nullptr);
    for (auto& [id, e] : entries_) {
        release(e);
    }
}

const std::string& KestovanGlNativePlugin::defaultLibraryPath() {
    return pluginLibraryPath();
}

GlBackend* KestovanGlNativePlugin::backend(std::int64_t textureId) const {
    auto it = entries_.find(textureId);
    return it == entries_.end() ? nullptr : it->second.backend.get();
}

std::optional<kit::Value> KestovanGlNativePlugin::handle(const MethodCall& call) {
    if (call.method == "initialize") {
        return initialize(call.arguments);
    }
    if (call.method == "getEgl") {
        return getEgl(call.arguments);
    }
    if (call.method == "updateTexture") {
        return updateTexture(call.arguments);
    }
    if (call.method == "dispose") {
        return dispose(call.arguments);
    }
    return std::nullopt;
}

kit::Value KestovanGlNativePlugin::initialize(const kit::Value& arguments) {
    const kit::Map& map = argumentMap(arguments);
    const kit::Value* options = map.find("options");
    if (options == nullptr || !options->isMap()) {
        badArguments("\"options\" must be a map");
    }
    const double dpr = numberOption(options->asMap(), "dpr", 1.0);
    const std::int64_t width =
            textureSide(numberOption(options->asMap(), "width", {}), dpr, "width");
    const std::int64_t height =
            textureSide(numberOption(options->asMap(), "height", {}), dpr, "height");

    Entry e;
    try {
        e.backend = factory_(static_cast<int>(width), static_cast<int>(height));
    } catch (const kit::Error& error) {
        // Only kit::Error becomes an error answer, such as the StateError for a window context
        // older than GL 4.5; other exceptions pass through.
        throw ChannelError("backend_failed", error.what());
    }
    // The library keeps this raw pointer. Moving e into the map below moves only the unique_ptr,
    // so the back end's address holds until release().
    e.token = register_(&makeBackendCurrent, e.backend.get());
    if (e.token == 0) {
        throw ChannelError("backend_failed", "the plugin library has no room for another context");
    }
    // Ids start at 1 and are not reused, so an id kept after dispose() finds nothing rather than a
    // newer back end.
    const std::int64_t textureId = ++lastTextureId_;
    entries_.emplace(textureId, std::move(e));
    return kit::Value(kit::Map{{"textureId", kit::Value(textureId)}});
}

KestovanGlNativePlugin::Entry& KestovanGlNativePlugin::entry(const kit::Value& arguments) {
    const std::int64_t textureId = intArgument(argumentMap(arguments), "textureId");
    auto it = entries_.find(textureId);
    if (it == entries_.end()) {
        throw ChannelError("unknown_texture", "no texture " + std::to_string(textureId));
    }
    return it->second;
}

// [width, height, GL name of the view's texture, GL major version, GL minor version, make-current
// token]
kit::Value KestovanGlNativePlugin::getEgl(const kit::Value& arguments) {
    const Entry& e = entry(arguments);
    return kit::Value(kit::List{kit::Value(e.backend->width()), kit::Value(e.backend->height()),
                                kit::Value(e.backend->texture()),
                                kit::Value(e.backend->glMajorVersion()),
                                kit::Value(e.backend->glMinorVersion()), kit::Value(e.token)});
}

kit::Value KestovanGlNativePlugin::updateTexture(const kit::Value& arguments) {
    Entry& e = entry(arguments);
    // entry() has already refused arguments that are not a map, so asMap() needs no check.
    const std::int64_t source = intArgument(arguments.asMap(), "sourceTexture");
    // GL names are unsigned 32-bit and 0 names no texture. Without the upper bound, 4294967296
    // would be cut to 0 by the cast below.
    if (source <= 0 || source > 0xffffffffll) {
        badArguments("\"sourceTexture\" must be a GL texture name");
    }
    try {
        e.backend->updateTexture(static_cast<std::uint32_t>(source));
    } catch (const kit::Error& error) {
        throw ChannelError("update_failed", error.what());
    }
    return kit::Value();
}

kit::Value KestovanGlNativePlugin::dispose(const kit::Value& arguments) {
    const std::int64_t textureId = intArgument(argumentMap(arguments), "textureId");
    auto it = entries_.find(textureId);
    if (it == entries_.end()) {
        throw ChannelError("unknown_texture", "no texture " + std::to_string(textureId));
    }
    release(it->second);
    entries_.erase(it);
    return kit::Value();
}

void KestovanGlNativePlugin::release(Entry& e) {
    // The token goes first, so a later makeCurrent lookup cannot find a pointer to a destroyed
    // back end. Clearing both fields makes a second release do nothing.
    if (e.token != 0) {
        unregister_(e.token);
        e.token = 0;
    }
    e.backend.reset();
}

} // namespace zgl
