#include "app/support/OnceLoads.h"

#include "platform/AssetBundle.h"
#include "platform/ImageDecoder.h"
#include "platform/LocalFiles.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace app::test::support {

namespace {

// The reads of every bundle folder of the program, by folder and key; failed reads are not kept, so
// each case sees the bundle's own error.
class Reads {
public:
    platform::SharedBytes find(const std::string& id) {
        const std::lock_guard<std::mutex> lock(mutex_);
        auto it = kept_.find(id);
        return it == kept_.end() ? nullptr : it->second;
    }
    void keep(const std::string& id, platform::SharedBytes bytes) {
        const std::lock_guard<std::mutex> lock(mutex_);
        kept_[id] = std::move(bytes);
    }

private:
    std::mutex mutex_;
    std::map<std::string, platform::SharedBytes> kept_;
};

Reads& reads() {
    static Reads all;
    return all;
}

class OnceReadBundle : public platform::AssetBundle {
public:
    OnceReadBundle(kit::EventLoop& loop, const std::string& root)
        : loop_(loop), folder_(loop, root), root_(root) {}

    kit::Future<platform::SharedBytes> load(const std::string& key) override {
        const std::string id = root_ + "\n" + key;
        if (platform::SharedBytes bytes = reads().find(id)) {
            return platform::detail::deliverLater(loop_, std::move(bytes), nullptr);
        }
        return keep(id, folder_.load(key));
    }

private:
    static kit::Future<platform::SharedBytes> keep(std::string id,
                                                   kit::Future<platform::SharedBytes> read) {
        platform::SharedBytes bytes = co_await read;
        reads().keep(id, bytes);
        co_return bytes;
    }

    kit::EventLoop& loop_;
    platform::FolderAssetBundle folder_;
    std::string root_;
};

// Thread-safe, as decoders run on the worker's threads.
class OnceDecoder : public platform::ImageDecoder {
public:
    platform::ImageSize readSize(std::span<const uint8_t> bytes) const override {
        return decoder_.readSize(bytes);
    }

    platform::DecodedImage decode(std::span<const uint8_t> bytes) const override {
        const std::string key(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (auto it = decoded_.find(key); it != decoded_.end()) {
                return copy(it->second);
            }
        }
        // Bytes that are no image throw here every time, as the real decoder does.
        platform::DecodedImage image = decoder_.decode(bytes);
        platform::DecodedImage result = copy(image);
        const std::lock_guard<std::mutex> lock(mutex_);
        decoded_.emplace(key, std::move(image));
        return result;
    }

private:
    static platform::DecodedImage copy(const platform::DecodedImage& image) {
        platform::DecodedImage out;
        out.width = image.width;
        out.height = image.height;
        out.channels = image.channels;
        if (image.pixels) {
            out.pixels.reset(static_cast<uint8_t*>(std::malloc(image.byteLength())));
            std::memcpy(out.pixels.get(), image.pixels.get(), image.byteLength());
        }
        return out;
    }

    platform::StbImageDecoder decoder_;
    mutable std::mutex mutex_;
    mutable std::unordered_map<std::string, platform::DecodedImage> decoded_;
};

} // namespace

void loadOnce(platform::Services& services, kit::EventLoop& loop, const std::string& root) {
    services.assets = std::make_shared<OnceReadBundle>(loop, root);
    static const auto decoder = std::make_shared<OnceDecoder>();
    services.imageDecoder = decoder;
}

} // namespace app::test::support
