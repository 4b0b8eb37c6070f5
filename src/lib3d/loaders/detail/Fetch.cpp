/*
 * Picks the source of a URL's bytes and turns the result into an error or text. A bad HTTP status
 * does not make fetch fail: it is only recorded, and replyError turns it into an error.
 */
#include "lib3d/loaders/detail/Fetch.h"

#include "kit/Errors.h"
#include "lib3d/loaders/LoaderUtils.h"
#include "lib3d/loaders/detail/TextCodec.h"
#include "platform/AssetBundle.h"
#include "platform/HttpClient.h"
#include "platform/LocalFiles.h"
#include "platform/Platform.h"

namespace lib3d::loaders::detail {

kit::Future<Fetched> fetch(std::string url) {
    const auto& services = platform::services();
    Fetched f;
    if (platform::isHttpUrl(url)) {
        const platform::HttpResponse response = co_await services.requireHttp().get(url);
        // A reply without a body gets an empty one, since decodeBody dereferences the bytes
        // without a test.
        f.bytes = response.body ? response.body : platform::shareBytes({});
        f.http = true;
        f.status = response.status;
        f.charset = response.charset();
    } else if (isBundleKey(url)) {
        f.bytes = co_await services.requireAssets().load(url);
    } else {
        f.bytes = co_await services.requireFiles().readAsBytes(url);
    }
    co_return f;
}

std::exception_ptr replyError(const Fetched& fetched) {
    if (!fetched.http || fetched.status == 200) {
        return nullptr;
    }
    return std::make_exception_ptr(kit::Error("HTTP status " + std::to_string(fetched.status)));
}

std::string decodeBody(const Fetched& fetched) {
    const auto& bytes = *fetched.bytes;
    if (fetched.charset.empty() || fetched.charset == "utf-8" || fetched.charset == "utf8") {
        return LoaderUtils::decodeText(bytes);
    }
    // ASCII bytes mean the same in ISO-8859-1, so one path serves both; a byte of 0x80 or more
    // under "us-ascii" is converted, not refused.
    if (fetched.charset == "iso-8859-1" || fetched.charset == "latin1" ||
        fetched.charset == "us-ascii") {
        return latin1ToUtf8(bytes);
    }
    throw kit::FormatError("Unsupported charset \"" + fetched.charset + "\"");
}

} // namespace lib3d::loaders::detail
