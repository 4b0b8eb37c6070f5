#pragma once
// Reads a URL's bytes from its source: "http://"/"https://" through the HTTP client, "assets..."
// and "packages..." from the asset bundle, anything else from the local file of that path.
#include "kit/Future.h"
#include "platform/Bytes.h"

#include <exception>
#include <string>

namespace lib3d::loaders::detail {

struct Fetched {
    platform::SharedBytes bytes;
    bool http = false;
    int status = 200;
    // The reply's declared charset, lower-cased ("" when none); HTTP only.
    std::string charset;
};

kit::Future<Fetched> fetch(std::string url);

// The failure of an HTTP reply whose status is not 200, kit::Error("HTTP status <status>"), which
// every loader names as `<loader>: cannot load "<url>": HTTP status <status>`; none for any other
// reply.
std::exception_ptr replyError(const Fetched& fetched);

// A reply body as text by its declared charset: UTF-8 (strictly) when none or UTF-8 is declared,
// ISO-8859-1 converted; any other charset is a kit::FormatError.
std::string decodeBody(const Fetched& fetched);

} // namespace lib3d::loaders::detail
