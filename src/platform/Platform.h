#pragma once
// The platform services that the loaders (and later the engine and the page) share: one of each,
// installed once at start-up, replaced by fakes in tests. Class-level state with a reset hook, as
// the loaders are constructed without arguments and find their services here.
#include <memory>
#include <string>

namespace kit {
class EventLoop;
}

namespace platform {

class AssetBundle;
class AudioDevice;
class FileSystem;
class HttpClient;
class ImageDecoder;
class PreferencesStore;
class TextRenderer;
class Worker;

struct Services {
    kit::EventLoop* loop = nullptr;
    std::shared_ptr<AssetBundle> assets;
    std::shared_ptr<FileSystem> files;
    std::shared_ptr<HttpClient> http;
    std::shared_ptr<ImageDecoder> imageDecoder;
    std::shared_ptr<Worker> worker;
    std::shared_ptr<PreferencesStore> preferences;
    // Made by the page (makeAudioDevice) or a test; not part of makeRealServices.
    std::shared_ptr<AudioDevice> audio;
    // Text to image (the real one in makeRealServices, over the bundle's fonts).
    std::shared_ptr<TextRenderer> text;

    // Each accessor throws kit::StateError naming the service when it is not installed.
    kit::EventLoop& requireLoop() const;
    AssetBundle& requireAssets() const;
    FileSystem& requireFiles() const;
    HttpClient& requireHttp() const;
    std::shared_ptr<ImageDecoder> requireImageDecoder() const;
    Worker& requireWorker() const;
    PreferencesStore& requirePreferences() const;
    AudioDevice& requireAudio() const;
    TextRenderer& requireText() const;
};

// The installed services (empty until install).
const Services& services();
void installServices(Services services);
// The reset hook: removes every service.
void resetServices();

// The real services on a loop: the bundle folder, local files, the libcurl client, stb_image and
// a pool of two decode threads, and SDL2_ttf over the bundle's fonts.
Services makeRealServices(kit::EventLoop& loop, const std::string& bundleRoot);
// Services that decode images on the loop's own thread: the given bundle (a fake one in tests and
// benchmarks), stb_image and an inline worker.
Services makeInlineImageServices(kit::EventLoop& loop, std::shared_ptr<AssetBundle> assets);
// The real audio device over the services' bundle and worker (OpenAL Soft; silent players when no
// output can be opened).
std::shared_ptr<AudioDevice> makeAudioDevice(const Services& services);

// Installs services for a scope and puts the previous ones back at its end (tests).
class ScopedServices {
public:
    explicit ScopedServices(Services services);
    ~ScopedServices();
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    std::unique_ptr<Services> previous_;
};

} // namespace platform
