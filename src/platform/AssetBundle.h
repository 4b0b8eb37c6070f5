#pragma once
// The application's asset bundle: the installed game's asset folder, read by key ("assets/...",
// "packages/..."). Keys are confined to the bundle's root: no absolute key, no backslash or NUL,
// and no ".." that climbs above the root.
//
// Reads complete on a later turn of the loop, like local files.
#include "kit/Future.h"
#include "platform/Bytes.h"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kit {
class EventLoop;
}

namespace platform {

// The key normalised lexically ("a/./b/../c" is "a/c"), or nothing when it is empty, absolute,
// holds a backslash or NUL, or climbs above the root.
std::optional<std::string> confineBundleKey(const std::string& key);

class AssetBundle {
public:
    virtual ~AssetBundle() = default;
    // The entry's bytes; fails with kit::Error "Unable to load asset: " and the key, and the fault.
    virtual kit::Future<SharedBytes> load(const std::string& key) = 0;
};

// The bundle as a folder on disk; each entry is the file at root/key.
class FolderAssetBundle : public AssetBundle {
public:
    FolderAssetBundle(kit::EventLoop& loop, std::string root);
    kit::Future<SharedBytes> load(const std::string& key) override;

private:
    kit::EventLoop& loop_;
    std::string root_;
};

// What a bundle folder lacks of the files a game needs. A file counts when it is a readable,
// non-empty regular file (a copy that stopped short leaves files out or empty); nothing else in the
// folder is looked at. Cheap: one look at each file's entry, no file is read.
struct BundleCheck {
    std::string root;
    bool rootFound = false;
    std::size_t needed = 0;
    // In the order given; every needed file when the folder is not there.
    std::vector<std::string> missing;
    bool complete() const { return missing.empty(); }
};
BundleCheck checkBundleFolder(const std::string& root, std::span<const std::string_view> needed);

// The fake: entries in memory, read on a later turn; counts reads per key. Keys are confined
// like the real bundle's.
class FakeAssetBundle : public AssetBundle {
public:
    explicit FakeAssetBundle(kit::EventLoop& loop) : loop_(loop) {}
    kit::Future<SharedBytes> load(const std::string& key) override;

    void put(const std::string& key, Bytes bytes) { entries_[key] = shareBytes(std::move(bytes)); }
    void put(const std::string& key, const std::string& text) {
        put(key, Bytes(text.begin(), text.end()));
    }
    void remove(const std::string& key) { entries_.erase(key); }
    int reads(const std::string& key) const;
    int totalReads() const;

private:
    kit::EventLoop& loop_;
    std::map<std::string, SharedBytes> entries_;
    std::map<std::string, int> reads_;
};

} // namespace platform
