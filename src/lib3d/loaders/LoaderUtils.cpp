/*
 * Validates text and turns the references found in a model into loadable URLs or paths. resolveURL
 * joins leniently and lets absolute, data and blob URLs through. resolveReference is the strict
 * form: it decodes the reference, refuses suspicious shapes, then resolves it against an HTTP
 * base, an asset bundle base or a plain folder, each with its own limit on how far ".." may climb.
 * Refusals are kit::ArgumentErrors quoting the reference as written.
 */
#include "lib3d/loaders/LoaderUtils.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/loaders/detail/TextCodec.h"
#include "platform/HttpClient.h"
#include "platform/PathSegments.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace lib3d::loaders {

namespace {

// Only `s` is lowered, so `prefix` must be given in lower case.
bool startsWithNoCase(const std::string& s, std::string_view prefix) {
    if (s.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// ".*" of the patterns matches no line break.
bool hasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

[[noreturn]] void refuse(const std::string& uri, const std::string& fault) {
    throw kit::ArgumentError("LIB3D.LoaderUtils: refused reference \"" + uri + "\": " + fault);
}

// Characters a decoded path may carry into a URL again without escaping.
std::string percentEncodePath(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Bytes outside the kept set become "%" and two hex digits: a space (0x20) turns into "%20".
    // "/" stays, since it separates segments; multi-byte UTF-8 is escaped byte by byte.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A bundle model's references stay below the bundle's asset folders, whose names compare whole:
// "assetsX/a.png" is beside "assets", not in it.
bool isAssetFolder(std::string_view segment) {
    return segment == "assets" || segment == "packages";
}

} // namespace

// Needs a slash after the folder name: "assets/a.png" is a key, "assets" alone is not.
bool isBundleKey(const std::string& url) {
    const size_t slash = url.find('/');
    return slash != std::string::npos && isAssetFolder(std::string_view(url).substr(0, slash));
}

std::string LoaderUtils::decodeText(std::span<const uint8_t> bytes) {
    return std::string(viewText(bytes));
}

// The view borrows the caller's bytes and must not outlive them; decodeText returns a copy
// instead.
std::string_view LoaderUtils::viewText(std::span<const uint8_t> bytes) {
    if (const auto bad = detail::firstInvalidUtf8(bytes)) {
        throw kit::FormatError("Invalid UTF-8 byte at offset " + std::to_string(*bad));
    }
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Keeps the last slash, so a file name can be appended directly: "models/car/a.gltf" gives
// "models/car/", and "a.gltf" gives "./".
std::string LoaderUtils::extractUrlBase(const std::string& url) {
    const size_t slash = url.rfind('/');
    if (slash == std::string::npos) {
        return "./";
    }
    return url.substr(0, slash + 1);
}

std::string LoaderUtils::resolveURL(const kit::Value& url, const std::string& path) {
    if (!url.isString()) {
        return "";
    }
    return resolveURL(url.asString(), path);
}

std::string LoaderUtils::resolveURL(const std::string& url, const std::string& path) {
    if (url.empty()) {
        return "";
    }
    std::string base = path;
    // A root-relative URL replaces the base's whole path: with a base path of "/models/car/",
    // "/t.png" resolves to the host followed by "/t.png".
    if (platform::isHttpUrl(base) && url.front() == '/') {
        // Cut the base down to its scheme and host.
        const size_t hostStart = base.find("://") + 3;
        const size_t hostEnd = base.find('/', hostStart);
        if (hostEnd != std::string::npos) {
            base = base.substr(0, hostEnd);
        }
        kit::console::log("GLTFHelper.resolveURL todo debug  ");
    }
    if (url.rfind("//", 0) == 0 || platform::isHttpUrl(url)) {
        return url;
    }
    if (!hasLineBreak(url)) {
        if (startsWithNoCase(url, "data:") && url.find(',') != std::string::npos) {
            return url;
        }
        if (startsWithNoCase(url, "blob:")) {
            return url;
        }
    }
    // Plain concatenation: the base must bring its own trailing slash, and ".." segments are left
    // as they are.
    return base + url;
}

std::string LoaderUtils::resolveReference(const std::string& uri, const std::string& base,
                                          const ReferenceOptions& options) {
    if (startsWithNoCase(uri, "data:") || platform::isHttpUrl(uri)) {
        return uri;
    }
    std::string path;
    try {
        // Decoding comes before the checks, so an escaped form such as "%2e%2e/" is judged as the
        // "../" it stands for.
        path = detail::percentDecode(uri);
    } catch (const kit::FormatError& e) {
        refuse(uri, e.what());
    }
    if (path.empty()) {
        refuse(uri, "empty reference");
    }
    if (path.find('\0') != std::string::npos) {
        refuse(uri, "holds a NUL character");
    }
    if (path.find('\\') != std::string::npos) {
        if (!options.backslashIsSeparator) {
            refuse(uri, "holds a backslash");
        }
        // Converted before the checks below, so a leading pair of backslashes is refused as "//"
        // is.
        std::replace(path.begin(), path.end(), '\\', '/');
    }
    if (path.rfind("//", 0) == 0) {
        refuse(uri, "network-path reference");
    }
    if (path.front() == '/') {
        refuse(uri, "absolute path");
    }
    // A scheme: letters, digits, "+", "-", "." before the first ":" and no "/" (also "C:").
    const size_t colon = path.find(':');
    if (colon != std::string::npos && colon > 0 &&
        std::isalpha(static_cast<unsigned char>(path[0]))) {
        // "C:/a.png" is refused, while "textures/a:b.png" passes because the slash before the
        // colon is no scheme character.
        const bool scheme = std::all_of(path.begin(), path.begin() + colon, [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        });
        if (scheme) {
            refuse(uri, "scheme not allowed");
        }
    }

    if (platform::isHttpUrl(base)) {
        const size_t hostStart = base.find("://") + 3;
        const size_t hostEnd = base.find('/', hostStart);
        const std::string origin = hostEnd == std::string::npos ? base : base.substr(0, hostEnd);
        // The base's file name is dropped before joining: base path "/models/car/a.gltf" with
        // "../t.png" gives "/models/t.png". The path was decoded above, so it is escaped again on
        // return.
        const std::string basePath =
                hostEnd == std::string::npos ? "" : extractUrlBase(base.substr(hostEnd));
        std::vector<std::string> parts;
        platform::appendPathSegments(parts, basePath);
        if (!platform::appendPathSegments(parts, path)) {
            refuse(uri, "climbs above the server's root");
        }
        return origin + "/" + percentEncodePath(platform::joinPathSegments(parts));
    }
    // Base and reference share one segment list, so ".." may leave the model's folder but not the
    // asset folders: from "assets/models/", "../t.png" gives "assets/t.png", while "../../t.png"
    // leaves "t.png" and is refused.
    if (isAssetFolder(base.substr(0, base.find('/')))) {
        std::vector<std::string> parts;
        const bool climbed = !platform::appendPathSegments(parts, base) ||
                             !platform::appendPathSegments(parts, path);
        std::string key = platform::joinPathSegments(parts);
        // A bare asset folder ("assets") is no bundle key: it would be read from the working
        // directory.
        if (!climbed && parts.size() == 1 && isAssetFolder(key)) {
            refuse(uri, "names an asset folder itself");
        }
        if (climbed || !isBundleKey(key)) {
            refuse(uri, "climbs out of the asset bundle");
        }
        return key;
    }
    // The list starts empty, so ".." can only undo segments of the reference itself: "a/../b.png"
    // gives "b.png", "../b.png" is refused. The base is then prefixed unchanged and must end in
    // its separator.
    std::vector<std::string> parts;
    if (!platform::appendPathSegments(parts, path)) {
        refuse(uri, "climbs out of the model's folder");
    }
    return base + platform::joinPathSegments(parts);
}

} // namespace lib3d::loaders
