#pragma once
// LoaderUtils: URL arithmetic and text decoding shared by the loaders, and the one rule that
// confines the references found inside a model or material library.
#include "kit/Value.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lib3d::loaders {

class LoaderUtils {
public:
    // The bytes as UTF-8 text, strictly: kit::FormatError naming the offset of a malformed
    // sequence.
    static std::string decodeText(std::span<const uint8_t> bytes);
    // The same check, the text read where it is (valid while the bytes are).
    static std::string_view viewText(std::span<const uint8_t> bytes);

    // The URL up to and including its last "/"; "./" when it holds none.
    static std::string extractUrlBase(const std::string& url);

    // The URL that a reference `url` names relative to the base `path`: absolute "http(s)://",
    // "//", data and blob URLs unchanged, a "/"-rooted url against an http(s) base to that base's
    // host, everything else appended to the base. A url that is not text or empty gives "".
    static std::string resolveURL(const kit::Value& url, const std::string& path);
    static std::string resolveURL(const std::string& url, const std::string& path);

    struct ReferenceOptions {
        // Material libraries written on Windows separate folders with "\".
        bool backslashIsSeparator = false;
    };

    // A reference from inside a model or library (an image, a buffer, a texture name) resolved
    // against the model's base folder `base` and confined: data URIs and "http(s)://" URLs are
    // returned as they are (the HTTP client enforces HTTPS); everything else is percent-decoded,
    // normalised and refused (kit::ArgumentError naming the reference and the fault) when it is
    // absolute, "//"-prefixed, of another scheme, holds a backslash or NUL, or climbs out of the
    // model's folder (a local model), out of the bundle's asset folders or onto one of them itself
    // (a bundle model: its first folder is "assets" or "packages", names compared whole) or above
    // the host's root (a model fetched over HTTP).
    static std::string resolveReference(const std::string& uri, const std::string& base,
                                        const ReferenceOptions& options);
    static std::string resolveReference(const std::string& uri, const std::string& base) {
        return resolveReference(uri, base, ReferenceOptions{});
    }
};

// True when a URL names an entry of the asset bundle: a path under its "assets" or "packages"
// folder, the folder's name compared whole ("assets/a.png", not "assetsX/a.png" nor "assets").
bool isBundleKey(const std::string& url);

} // namespace lib3d::loaders
