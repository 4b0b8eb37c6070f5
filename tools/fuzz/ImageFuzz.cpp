/*
 * Decodes arbitrary bytes as an image and flips the result, accepting FormatError as the normal
 * answer to bad input; any other exception escapes.
 */
#include "FuzzTargets.h"
#include "kit/Errors.h"
#include "platform/ImageDecoder.h"

namespace fuzz {

int image(const uint8_t* data, size_t size) {
    try {
        auto decoded = platform::StbImageDecoder().decode({data, size});
        platform::flipVertically(decoded);
    } catch (const kit::FormatError&) {
    }
    return 0;
}

} // namespace fuzz

#ifdef ZARVANE_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::image(data, size);
}
#endif
