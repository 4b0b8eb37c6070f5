/*
 * Turns a kit::Value into tagged bytes and back. Writing recurses through write(), which appends a
 * tag and then the payload to a growing buffer; reading recurses through a Reader, which advances
 * a position owned by the caller. The two halves mirror each other, so a change to a tag, size
 * form or padding rule on one side must be made on the other. Double padding is counted from the
 * start of the buffer, so values that share a message have to be read from that same whole buffer,
 * in the order they were written.
 */
#include "gl/platform/StandardMessageCodec.h"

#include "kit/Errors.h"
#include "kit/Utf8.h"

#include <bit>
#include <cstring>
#include <limits>

namespace zgl {

namespace {

// writeRaw and Reader::raw copy numbers in host memory order, which matches the encoding just on a
// little-endian machine.
static_assert(std::endian::native == std::endian::little,
              "the encoding is written for little-endian hosts");

// Appends the object bytes of v, so T must be trivially copyable and exactly as wide as the
// encoded field. Callers cast first: the casts in writeSize pick the 2 or 4 byte form.
template <class T>
void writeRaw(Bytes& out, T v) {
    std::uint8_t raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof(T));
    out.insert(out.end(), raw, raw + sizeof(T));
}

// Sizes up to 253 take one byte; 254 and 255 are markers for a 16-bit or 32-bit size that follows.
// So 253 is the single byte 253, 254 becomes 254, 254, 0, and 300 becomes 254, 44, 1.
void writeSize(Bytes& out, std::size_t size) {
    if (size < 254) {
        out.push_back(static_cast<std::uint8_t>(size));
    } else if (size <= 0xffff) {
        out.push_back(254);
        writeRaw(out, static_cast<std::uint16_t>(size));
    } else if (size <= 0xffffffffu) {
        out.push_back(255);
        writeRaw(out, static_cast<std::uint32_t>(size));
    } else {
        throw kit::RangeError("message element too large to encode: " + std::to_string(size));
    }
}

// Doubles sit at a multiple of 8 from the start of the message.
void writeAlignment(Bytes& out, std::size_t alignment) {
    while (out.size() % alignment != 0) {
        out.push_back(0);
    }
}

// The size counts bytes, not characters. The text is checked first, so a refused string adds
// neither size nor content, though the caller's tag is already in the buffer.
void writeString(Bytes& out, const std::string& s) {
    if (!kit::isValidUtf8(s)) {
        throw kit::TypeError("a channel message cannot carry a String that is not UTF-8");
    }
    writeSize(out, s.size());
    out.insert(out.end(), s.begin(), s.end());
}

// Appends one value, recursing for list elements and map values. When it throws, the bytes
// appended so far stay in `out`.
void write(Bytes& out, const kit::Value& value, int depth) {
    // The outermost value has depth 0, so kMaxDepth nested containers pass and one more is
    // refused. Scalars are exempt and may sit inside the deepest container.
    if ((value.isList() || value.isMap()) && depth >= StandardMessageCodec::kMaxDepth) {
        throw kit::RangeError("message nested too deeply to encode");
    }
    switch (value.kind()) {
        case kit::Value::Kind::Absent:
            out.push_back(StandardMessageCodec::kNull);
            return;
        case kit::Value::Kind::Bool:
            out.push_back(value.asBool() ? StandardMessageCodec::kTrue
                                         : StandardMessageCodec::kFalse);
            return;
        case kit::Value::Kind::Int: {
            const std::int64_t v = value.asInt();
            // The narrow form is used whenever the value fits: 2147483647 takes a tag and 4 bytes,
            // 2147483648 a tag and 8. The reader widens both to 64 bits, so the choice does not
            // show after decoding.
            if (v >= std::numeric_limits<std::int32_t>::min() &&
                v <= std::numeric_limits<std::int32_t>::max()) {
                out.push_back(StandardMessageCodec::kInt32);
                writeRaw(out, static_cast<std::int32_t>(v));
            } else {
                out.push_back(StandardMessageCodec::kInt64);
                writeRaw(out, v);
            }
            return;
        }
        case kit::Value::Kind::Double:
            out.push_back(StandardMessageCodec::kFloat64);
            // The padding goes between tag and number. A lone double has its tag at byte 0, zeros
            // in bytes 1 to 7 and its value in bytes 8 to 15.
            writeAlignment(out, 8);
            writeRaw(out, value.asDouble());
            return;
        case kit::Value::Kind::String:
            out.push_back(StandardMessageCodec::kString);
            writeString(out, value.asString());
            return;
        case kit::Value::Kind::List: {
            const kit::List& list = value.asList();
            out.push_back(StandardMessageCodec::kList);
            writeSize(out, list.size());
            for (const kit::Value& element : list) {
                write(out, element, depth + 1);
            }
            return;
        }
        case kit::Value::Kind::Map: {
            const kit::Map& map = value.asMap();
            out.push_back(StandardMessageCodec::kMap);
            writeSize(out, map.size());
            for (const auto& [key, element] : map) {
                // Keys carry a full string tag like any other value, and the reader refuses an
                // entry without it.
                out.push_back(StandardMessageCodec::kString);
                writeString(out, key);
                write(out, element, depth + 1);
            }
            return;
        }
        case kit::Value::Kind::Object:
        case kit::Value::Kind::Ref:
            break;
    }
    throw kit::TypeError("a channel message cannot carry a value of type " + value.typeName());
}

// Decodes from a borrowed buffer. Both references must outlive the reader, and the caller's
// position moves as bytes are consumed, which is how several values are read in turn.
class Reader {
public:
    Reader(const Bytes& bytes, std::size_t& pos) : bytes_(bytes), pos_(pos) {}

    // Reads one value at the given depth. The depth test comes before the size is read or storage
    // reserved, and matches the one in write().
    kit::Value value(int depth) {
        const std::uint8_t tag = byte();
        if ((tag == StandardMessageCodec::kList || tag == StandardMessageCodec::kMap) &&
            depth >= StandardMessageCodec::kMaxDepth) {
            fail("nested deeper than " + std::to_string(StandardMessageCodec::kMaxDepth) +
                 " levels");
        }
        switch (tag) {
            case StandardMessageCodec::kNull:
                return kit::Value();
            case StandardMessageCodec::kTrue:
                return kit::Value(true);
            case StandardMessageCodec::kFalse:
                return kit::Value(false);
            case StandardMessageCodec::kInt32:
                return kit::Value(static_cast<std::int64_t>(raw<std::int32_t>()));
            case StandardMessageCodec::kInt64:
                return kit::Value(static_cast<std::int64_t>(raw<std::int64_t>()));
            case StandardMessageCodec::kFloat64:
                align(8);
                return kit::Value(raw<double>());
            case StandardMessageCodec::kString:
                return kit::Value(string());
            case StandardMessageCodec::kList: {
                const std::size_t n = size();
                kit::List list;
                // The size was checked against the bytes left, and an element takes at least its
                // tag byte, so the reservation is bounded by the message length.
                list.reserve(n);
                for (std::size_t i = 0; i < n; ++i) {
                    list.push_back(value(depth + 1));
                }
                return kit::Value(std::move(list));
            }
            case StandardMessageCodec::kMap: {
                // Each entry takes at least two bytes (key and value tags).
                const std::size_t n = size(2);
                kit::Map map;
                for (std::size_t i = 0; i < n; ++i) {
                    if (byte() != StandardMessageCodec::kString) {
                        fail("map key is not a string");
                    }
                    // The key is read in its own statement because C++ does not fix the order in
                    // which function arguments are evaluated, and the key's bytes come before the
                    // value's.
                    std::string key = string();
                    map.set(key, value(depth + 1));
                }
                return kit::Value(std::move(map));
            }
            default:
                // The tag is already consumed, so the reported position is one past it. Tag 5, for
                // example, ends here.
                fail("unknown type tag " + std::to_string(tag));
        }
    }

private:
    [[noreturn]] void fail(const std::string& why) {
        throw kit::FormatError("malformed channel message at byte " + std::to_string(pos_) + ": " +
                               why);
    }

    // Relies on pos_ never exceeding the buffer size, as the unsigned subtraction would otherwise
    // wrap and let a read past the end through. readValue establishes this and the other methods
    // keep it.
    void need(std::size_t n) {
        if (bytes_.size() - pos_ < n) {
            fail("truncated");
        }
    }

    std::uint8_t byte() {
        need(1);
        return bytes_[pos_++];
    }

    template <class T>
    T raw() {
        need(sizeof(T));
        T v;
        // A number may start at an odd offset, so it is copied out rather than read through a cast
        // pointer.
        std::memcpy(&v, bytes_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }

    // Skips the padding that writeAlignment put in: at position 9 the remainder is 1, so 7 bytes
    // are skipped to reach 16.
    void align(std::size_t alignment) {
        const std::size_t mod = pos_ % alignment;
        if (mod != 0) {
            need(alignment - mod);
            pos_ += alignment - mod;
        }
    }

    // A size, checked against the bytes left so that a hostile size cannot make us allocate.
    std::size_t size(std::size_t minBytesPerElement = 1) {
        const std::uint8_t first = byte();
        std::size_t n = first;
        if (first == 254) {
            n = raw<std::uint16_t>();
        } else if (first == 255) {
            n = raw<std::uint32_t>();
        }
        // Dividing the remainder avoids multiplying n, which could overflow. With 5 bytes left and
        // 2 per map entry, 5 / 2 gives 2, so a map claiming 3 entries is refused.
        if (n > (bytes_.size() - pos_) / minBytesPerElement) {
            fail("size " + std::to_string(n) + " exceeds the message");
        }
        return n;
    }

    std::string string() {
        const std::size_t n = size();
        // size() has already made sure that n bytes remain, so no further check is needed before
        // copying.
        std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
        if (!kit::isValidUtf8(s)) {
            fail("string is not UTF-8");
        }
        // Advanced after the UTF-8 check, so that a failure reports where the text starts.
        pos_ += n;
        return s;
    }

    const Bytes& bytes_;
    std::size_t& pos_;
};

} // namespace

void StandardMessageCodec::writeValue(Bytes& out, const kit::Value& value) {
    write(out, value, 0);
}

kit::Value StandardMessageCodec::readValue(const Bytes& bytes, std::size_t& pos) {
    // A position equal to the size passes here and then fails as truncated, with a FormatError.
    if (pos > bytes.size()) {
        throw kit::RangeError("read position past the end of the message");
    }
    return Reader(bytes, pos).value(0);
}

Bytes StandardMessageCodec::encode(const kit::Value& value) {
    Bytes out;
    writeValue(out, value);
    return out;
}

kit::Value StandardMessageCodec::decode(const Bytes& bytes) {
    std::size_t pos = 0;
    kit::Value value = readValue(bytes, pos);
    if (pos != bytes.size()) {
        throw kit::FormatError("malformed channel message at byte " + std::to_string(pos) +
                               ": trailing bytes");
    }
    return value;
}

} // namespace zgl
