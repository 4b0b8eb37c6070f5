#include "app/support/OnceLoads.h"

#include "platform/AssetBundle.h"
#include "platform/ImageDecoder.h"
#include "platform/LocalFiles.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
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

// The hash of an encoded file's length and ends, where files differ: a look-up hashes a few KiB
// rather than the whole file, and a hit is still compared whole.
struct EndsHash {
    size_t operator()(std::string_view bytes) const {
        const size_t n = std::min<size_t>(bytes.size(), 1024);
        const std::hash<std::string_view> hash;
        return hash(bytes.substr(0, n)) ^ (hash(bytes.substr(bytes.size() - n)) * 31) ^
               bytes.size();
    }
};

// Thread-safe, as decoders run on the worker's threads.
class OnceDecoder : public platform::ImageDecoder {
public:
    platform::ImageSize readSize(std::span<const uint8_t> bytes) const override {
        return decoder_.readSize(bytes);
    }

    platform::DecodedImage decode(std::span<const uint8_t> bytes) const override {
        const std::string_view key(reinterpret_cast<const char*>(bytes.data()), bytes.size());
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
        if (!decoded_.contains(key)) {
            // The key views the kept copy of the file, which never moves.
            const platform::Bytes& kept = encoded_.emplace_back(bytes.begin(), bytes.end());
            decoded_.emplace(
                    std::string_view(reinterpret_cast<const char*>(kept.data()), kept.size()),
                    std::move(image));
        }
        return result;
    }

private:
    // Each decode hands out pixels of its own: a texture load takes them over as its array.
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
    mutable std::deque<platform::Bytes> encoded_;
    mutable std::unordered_map<std::string_view, platform::DecodedImage, EndsHash> decoded_;
};

} // namespace

void loadOnce(platform::Services& services, kit::EventLoop& loop, const std::string& root) {
    services.assets = std::make_shared<OnceReadBundle>(loop, root);
    static const auto decoder = std::make_shared<OnceDecoder>();
    services.imageDecoder = decoder;
}

} // namespace app::test::support
