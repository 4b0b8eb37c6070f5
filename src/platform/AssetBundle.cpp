/*
 * Serves asset bytes by key, from a folder or from memory, and checks a folder for the files a
 * game needs. Both loads first pass the key through confineBundleKey and go on only with its
 * normalised form. Bytes and errors alike leave through detail::deliverLater, so a caller handles
 * a bad key or a failed read on the future. The folder read itself runs inside load, on the
 * calling thread; just the delivery is put off.
 */
#include "platform/AssetBundle.h"

#include "kit/Errors.h"
#include "platform/LocalFiles.h"
#include "platform/PathSegments.h"

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

std::optional<std::string> confineBundleKey(const std::string& key) {
    if (key.empty() || key.front() == '/' || key.find('\\') != std::string::npos ||
        key.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    if (!appendPathSegments(parts, key)) {
        return std::nullopt;
    }
    // A key such as "a/.." normalises to no segments at all; it would name the root itself, not an
    // entry in it.
    if (parts.empty()) {
        return std::nullopt;
    }
    return joinPathSegments(parts);
}

namespace {

std::exception_ptr assetError(const std::string& key, const std::string& fault) {
    return std::make_exception_ptr(kit::Error("Unable to load asset: \"" + key + "\": " + fault));
}

} // namespace

FolderAssetBundle::FolderAssetBundle(kit::EventLoop& loop, std::string root)
    : loop_(loop), root_(std::move(root)) {
    // The slash lets load join by plain concatenation. An empty root stays empty, since adding one
    // would turn it into "/".
    if (!root_.empty() && root_.back() != '/') {
        root_ += '/';
    }
}

kit::Future<SharedBytes> FolderAssetBundle::load(const std::string& key) {
    const auto confined = confineBundleKey(key);
    if (!confined) {
        return detail::deliverLater(
                loop_, nullptr, assetError(key, "the key leaves the bundle or is not relative"));
    }
    try {
        return detail::deliverLater(loop_, shareBytes(readWholeFile(root_ + *confined)), nullptr);
    } catch (const std::exception& e) {
        return detail::deliverLater(loop_, nullptr, assetError(key, e.what()));
    }
}

BundleCheck checkBundleFolder(const std::string& root, std::span<const std::string_view> needed) {
    BundleCheck check;
    check.root = root;
    check.needed = needed.size();
    struct stat info {};
    check.rootFound = ::stat(root.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    const std::string base = root.empty() || root.back() == '/' ? root : root + "/";
    // stat follows symbolic links, so a link to a regular file counts as that file.
    for (std::string_view name : needed) {
        const std::string path = base + std::string(name);
        const bool there = check.rootFound && ::stat(path.c_str(), &info) == 0 &&
                           S_ISREG(info.st_mode) && info.st_size > 0 &&
                           ::access(path.c_str(), R_OK) == 0;
        if (!there) {
            check.missing.emplace_back(name);
        }
    }
    return check;
}

kit::Future<SharedBytes> FakeAssetBundle::load(const std::string& key) {
    // Counted under the key as given and before any check, so refused and unknown keys count too,
    // and "a/./b" is counted apart from "a/b".
    ++reads_[key];
    const auto confined = confineBundleKey(key);
    if (!confined) {
        return detail::deliverLater(
                loop_, nullptr, assetError(key, "the key leaves the bundle or is not relative"));
    }
    // The lookup uses the normalised key while put stores its key unchanged, so an entry has to be
    // put under its normalised form to be found.
    auto it = entries_.find(*confined);
    if (it == entries_.end()) {
        return detail::deliverLater(loop_, nullptr, assetError(key, "no such asset"));
    }
    return detail::deliverLater(loop_, it->second, nullptr);
}

int FakeAssetBundle::reads(const std::string& key) const {
    auto it = reads_.find(key);
    return it == reads_.end() ? 0 : it->second;
}

int FakeAssetBundle::totalReads() const {
    int n = 0;
    for (const auto& [k, v] : reads_) {
        n += v;
    }
    return n;
}

} // namespace platform
