#pragma once
// The standard binary encoding of channel messages: absent, booleans, integers, doubles, strings,
// lists and string-keyed maps, little-endian, with variable-length sizes. Stateless; encode and
// decode are pure. Decoding treats the bytes as outside data: every size is checked against what is
// left, nesting is bounded, and any fault is a kit::FormatError rather than a read past the end.
#include "kit/Value.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zgl {

using Bytes = std::vector<std::uint8_t>;

class StandardMessageCodec {
public:
    // Type tags of the encoding.
    static constexpr std::uint8_t kNull = 0;
    static constexpr std::uint8_t kTrue = 1;
    static constexpr std::uint8_t kFalse = 2;
    static constexpr std::uint8_t kInt32 = 3;
    static constexpr std::uint8_t kInt64 = 4;
    static constexpr std::uint8_t kFloat64 = 6;
    static constexpr std::uint8_t kString = 7;
    static constexpr std::uint8_t kList = 12;
    static constexpr std::uint8_t kMap = 13;

    // Lists and maps nested deeper than this are refused on both sides, so hostile bytes cannot
    // exhaust the stack; the same limit as the JSON boundary's.
    static constexpr int kMaxDepth = kit::kMaxNestingDepth;

    // The bytes of one value. kit::TypeError for values the encoding cannot carry (library objects,
    // math values, strings that are not UTF-8).
    static Bytes encode(const kit::Value& value);
    // One value from the whole of `bytes`; trailing bytes and strings that are not UTF-8 are
    // errors.
    static kit::Value decode(const Bytes& bytes);

    // Streaming forms, used by the method codec to put several values in one message.
    static void writeValue(Bytes& out, const kit::Value& value);
    static kit::Value readValue(const Bytes& bytes, std::size_t& pos);
};

} // namespace zgl
