/*
 * Feeds arbitrary text to the data URI splitter and, when it yields a URI, runs the payload
 * through the base64, percent and UTF-8 code. Results are dropped: a run fails only by crashing or
 * by an exception other than FormatError.
 */
#include "FuzzTargets.h"
#include "kit/Errors.h"
#include "lib3d/loaders/detail/TextCodec.h"

#include <string>
#include <string_view>

namespace fuzz {

namespace {

void decodePayload(const lib3d::loaders::detail::DataUri& uri) {
    using namespace lib3d::loaders::detail;
    // Refused base64 ends this block only; the percent decoder below still gets the same payload,
    // whichever encoding the URI declares.
    try {
        const auto bytes = uri.base64 ? decodeBase64Strict(uri.payload) : std::vector<uint8_t>{};
        firstInvalidUtf8(bytes);
        latin1ToUtf8(bytes);
    } catch (const kit::FormatError&) {
    }
    try {
        const std::string raw = percentDecode(uri.payload);
        firstInvalidUtf8({reinterpret_cast<const uint8_t*>(raw.data()), raw.size()});
    } catch (const kit::FormatError&) {
    }
}

} // namespace

int dataUri(const uint8_t* data, size_t size) {
    using namespace lib3d::loaders::detail;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto uri = parseDataUri(text)) {
        decodePayload(*uri);
    }
    // Every input also as the part after "data:", so the splitter sees arbitrary media types.
    if (const auto uri = parseDataUri("data:" + std::string(text))) {
        decodePayload(*uri);
    }
    return 0;
}

} // namespace fuzz

#ifdef ZARVANE_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::dataUri(data, size);
}
#endif
