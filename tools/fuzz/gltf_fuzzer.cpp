// The glTF loader on arbitrary bytes: the container, the document, the parse and every accessor.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::gltf(data, size);
}
