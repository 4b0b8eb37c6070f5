/*
 * Splits a binary glTF container into its JSON text and optional BIN chunk. The span constructor
 * copies the caller's bytes into shared storage and delegates to the other constructor, which
 * checks the header and then walks the chunks in file order. Both results are slices of that
 * storage.
 */
#include "lib3d/loaders/gltf/GLTFExtensions.h"

#include "kit/Errors.h"
#include "lib3d/loaders/LoaderUtils.h"
#include "lib3d/loaders/gltf/GLTFHelper.h"

#include <cstring>

namespace lib3d::loaders {

namespace {

// Copies with memcpy because at need not be aligned for a uint32_t. There is no bounds check:
// callers first make sure that four bytes exist at that offset.
uint32_t readUint32(std::span<const uint8_t> bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

} // namespace

GLTFBinaryExtension::GLTFBinaryExtension(std::span<const uint8_t> bytes)
    : GLTFBinaryExtension(platform::shareBytes(platform::Bytes(bytes.begin(), bytes.end()))) {}

GLTFBinaryExtension::GLTFBinaryExtension(platform::SharedBytes shared)
    : GLTFExtension(std::string(EXTENSIONS::KHR_BINARY_GLTF)) {
    const platform::ByteSlice whole(std::move(shared));
    const std::span<const uint8_t> bytes = whole.span();
    constexpr size_t kHeader = 12;
    constexpr size_t kChunkHeader = 8;
    if (bytes.size() < kHeader) {
        throw kit::FormatError("LIB3D.GLTFLoader: Unsupported glTF-Binary header.");
    }
    header.magic.assign(bytes.begin(), bytes.begin() + 4);
    header.version = readUint32(bytes, 4);
    header.length = readUint32(bytes, 8);
    if (header.magic != "glTF") {
        throw kit::FormatError("LIB3D.GLTFLoader: Unsupported glTF-Binary header.");
    }
    if (header.version < 2) {
        throw kit::FormatError("LIB3D.GLTFLoader: Legacy binary file detected.");
    }

    // The declared length is not a bound: only the real data is. Fewer than a chunk header's bytes
    // after the last chunk are padding.
    std::optional<platform::ByteSlice> json;
    const uint64_t end = bytes.size();
    uint64_t at = kHeader;
    // The length check below keeps at from passing end, so this unsigned subtraction cannot wrap.
    // With 40 bytes and one chunk of 20, at goes from 12 to 20 + 20 = 40 and the loop ends.
    while (end - at >= kChunkHeader) {
        const uint64_t length = readUint32(bytes, at);
        const uint32_t type = readUint32(bytes, at + 4);
        const uint64_t dataStart = at + kChunkHeader;
        if (length > end - dataStart) {
            throw kit::FormatError("LIB3D.GLTFLoader: chunk at byte " + std::to_string(at) +
                                   ": its " + std::to_string(length) +
                                   " bytes run past the end of the data (" + std::to_string(end) +
                                   " bytes)");
        }
        // Chunks of other types are skipped, and a repeated type replaces the earlier one.
        if (type == BINARY_EXTENSION_CHUNK_TYPES::JSON) {
            json = whole.slice(dataStart, length);
        } else if (type == BINARY_EXTENSION_CHUNK_TYPES::BIN) {
            body = whole.slice(dataStart, length);
        }
        at = dataStart + length;
    }
    if (!json) {
        throw kit::FormatError("LIB3D.GLTFLoader: JSON content not found.");
    }
    content = LoaderUtils::viewText(*json);
    // content points into the shared bytes; this member keeps them alive once the local slices are
    // gone.
    json_ = *json;
}

} // namespace lib3d::loaders
