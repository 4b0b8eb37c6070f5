/*
 * Keeps the one current set of services for the process and builds ready-made sets to install
 * there. The make functions only return a set; it takes effect through installServices or a
 * ScopedServices. Users fetch a service through the require methods, which throw when its slot is
 * empty. The shared set has no lock, so it must not be replaced while another thread uses it.
 */
#include "platform/Platform.h"

#include "kit/Errors.h"
#include "platform/AssetBundle.h"
#include "platform/AudioPlayer.h"
#include "platform/HttpClient.h"
#include "platform/ImageDecoder.h"
#include "platform/LocalFiles.h"
#include "platform/OpenAlAudio.h"
#include "platform/Preferences.h"
#include "platform/TextRenderer.h"
#include "platform/Worker.h"

namespace platform {

namespace {

// Built on first use, so it also works when called during the start-up of other statics.
Services& current() {
    static Services s;
    return s;
}

template <class T>
T& require(const std::shared_ptr<T>& p, const char* name) {
    if (!p) {
        throw kit::StateError(std::string("Platform: no ") + name + " installed");
    }
    return *p;
}

} // namespace

kit::EventLoop& Services::requireLoop() const {
    if (!loop) {
        throw kit::StateError("Platform: no event loop installed");
    }
    return *loop;
}
AssetBundle& Services::requireAssets() const {
    return require(assets, "asset bundle");
}
FileSystem& Services::requireFiles() const {
    return require(files, "file system");
}
HttpClient& Services::requireHttp() const {
    return require(http, "HTTP client");
}
// Returns the shared pointer, so a caller can keep the decoder alive after the set is replaced;
// the references from the other accessors give no such hold.
std::shared_ptr<ImageDecoder> Services::requireImageDecoder() const {
    require(imageDecoder, "image decoder");
    return imageDecoder;
}
Worker& Services::requireWorker() const {
    return require(worker, "worker");
}
PreferencesStore& Services::requirePreferences() const {
    return require(preferences, "preferences store");
}

AudioDevice& Services::requireAudio() const {
    return require(audio, "audio device");
}

TextRenderer& Services::requireText() const {
    return require(text, "text renderer");
}

const Services& services() {
    return current();
}

// Replaces the whole set: a slot left empty in the argument is empty afterwards, not kept from
// before.
void installServices(Services services) {
    current() = std::move(services);
}

void resetServices() {
    current() = Services{};
}

// preferences and audio stay empty, so their accessors throw until the caller fills them. The loop
// is held by plain pointer and must outlive the set.
Services makeRealServices(kit::EventLoop& loop, const std::string& bundleRoot) {
    Services s;
    s.loop = &loop;
    s.assets = std::make_shared<FolderAssetBundle>(loop, bundleRoot);
    s.files = std::make_shared<LocalFileSystem>(loop);
    s.http = std::make_shared<CurlHttpClient>(loop);
    s.imageDecoder = std::make_shared<StbImageDecoder>();
    s.worker = std::make_shared<ThreadPoolWorker>(loop, 2);
    s.text = std::make_shared<TtfTextRenderer>(bundleFonts(bundleRoot));
    return s;
}

Services makeInlineImageServices(kit::EventLoop& loop, std::shared_ptr<AssetBundle> assets) {
    Services s;
    s.loop = &loop;
    s.assets = std::move(assets);
    s.imageDecoder = std::make_shared<StbImageDecoder>();
    s.worker = std::make_shared<InlineWorker>(loop);
    return s;
}

// The loop is checked separately by requireLoop(), which throws the same error type.
std::shared_ptr<AudioDevice> makeAudioDevice(const Services& services) {
    if (!services.assets || !services.worker) {
        throw kit::StateError("Platform: the audio device needs the asset bundle and the worker");
    }
    return std::make_shared<OpenAlAudioDevice>(services.requireLoop(), services.assets,
                                               services.worker);
}

// The initialiser copies the current set before the body replaces it.
ScopedServices::ScopedServices(Services services)
    : previous_(std::make_unique<Services>(current())) {
    installServices(std::move(services));
}

// Nested scopes must end in reverse order, or an older set would overwrite a newer one.
ScopedServices::~ScopedServices() {
    installServices(std::move(*previous_));
}

} // namespace platform
