#include "lib3d/core/IdText.h"

#include "lib3d/math/Uuid.h"

#include <cstring>

namespace lib3d {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The 16 bytes of a lower-case 8-4-4-4-12 text; false for any other text. Upper-case digits are not
// taken, so the text read back is always the text written.
bool parse(std::string_view text, uint8_t* bytes) {
    if (text.size() != 36) {
        return false;
    }
    size_t at = 0;
    for (size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            if (text[at++] != '-') {
                return false;
            }
        }
        const int high = hexValue(text[at++]);
        const int low = hexValue(text[at++]);
        if (high < 0 || low < 0) {
            return false;
        }
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

} // namespace

void IdText::hold(std::string* text, Kind kind) const {
    delete textPointer();
    word_ = reinterpret_cast<uintptr_t>(text) | static_cast<uintptr_t>(kind);
}

IdText IdText::generate() {
    IdText id;
    math::Uuid::globalV4Bytes(id.bytes_);
    id.hold(nullptr, Kind::Packed);
    return id;
}

IdText& IdText::operator=(const IdText& other) {
    if (this != &other) {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        hold(other.kind() == Kind::Other ? new std::string(*other.textPointer()) : nullptr,
             other.kind());
    }
    return *this;
}

void IdText::assign(std::string_view text) {
    if (text.empty()) {
        hold(nullptr, Kind::Empty);
    } else if (uint8_t bytes[16]; parse(text, bytes)) {
        // Parsed apart first: `text` may view the held text.
        std::memcpy(bytes_, bytes, sizeof bytes_);
        hold(nullptr, Kind::Packed);
    } else {
        // Made before the old text goes: `text` may view it.
        hold(new std::string(text), Kind::Other);
    }
}

std::string IdText::str() const {
    switch (kind()) {
        case Kind::Empty:
            return {};
        case Kind::Packed:
            if (!textPointer()) {
                std::string text(36, '\0');
                math::Uuid::unparseInto(bytes_, text.data());
                return text;
            }
            break;
        case Kind::Other:
            break;
    }
    return *textPointer();
}

const std::string& IdText::text() const {
    static const std::string none;
    if (kind() == Kind::Empty) {
        return none;
    }
    if (!textPointer()) {
        hold(new std::string(str()), kind());
    }
    return *textPointer();
}

size_t IdText::size() const {
    switch (kind()) {
        case Kind::Empty:
            return 0;
        case Kind::Packed:
            return 36;
        case Kind::Other:
            break;
    }
    return textPointer()->size();
}

bool IdText::equals(std::string_view text) const {
    switch (kind()) {
        case Kind::Empty:
            return text.empty();
        case Kind::Packed: {
            uint8_t bytes[16];
            return parse(text, bytes) && std::memcmp(bytes, bytes_, sizeof bytes) == 0;
        }
        case Kind::Other:
            break;
    }
    return *textPointer() == text;
}

bool operator==(const IdText& a, const IdText& b) {
    if (a.kind() == IdText::Kind::Packed && b.kind() == IdText::Kind::Packed) {
        return std::memcmp(a.bytes_, b.bytes_, sizeof a.bytes_) == 0;
    }
    return a.kind() == IdText::Kind::Packed ? b.equals(a.str()) : a.equals(b.str());
}

} // namespace lib3d
