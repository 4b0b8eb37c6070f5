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

uint64_t IdText::tailWord() const {
    uint64_t tail;
    std::memcpy(&tail, bytes_ + 8, sizeof tail);
    return tail;
}

std::string* IdText::heldText() const {
    if (!isText()) {
        return nullptr;
    }
    std::string* text;
    std::memcpy(&text, bytes_, sizeof text);
    return text;
}

void IdText::holdText(std::string* text) const {
    delete heldText();
    std::memcpy(bytes_, &text, sizeof text);
    std::memset(bytes_ + sizeof text, 0, sizeof bytes_ - sizeof text);
    static_assert(sizeof text == 8 && kTextMark == 0);
}

IdText IdText::generate() {
    IdText id;
    math::Uuid::globalV4Bytes(id.bytes_);
    if (id.isText()) {
        // Not for a version-4 identifier, whose ninth byte has its top bit set.
        id.holdText(new std::string(id.str()));
    }
    return id;
}

IdText& IdText::operator=(const IdText& other) {
    if (this != &other) {
        if (other.isText()) {
            holdText(other.heldText() ? new std::string(*other.heldText()) : nullptr);
        } else {
            holdText(nullptr);
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        }
    }
    return *this;
}

void IdText::assign(std::string_view text) {
    if (uint8_t bytes[16]; parse(text, bytes) && std::memcmp(bytes + 8, &kTextMark, 8) != 0) {
        // Parsed apart first: `text` may view the held text.
        holdText(nullptr);
        std::memcpy(bytes_, bytes, sizeof bytes_);
    } else {
        // Made before the old text goes: `text` may view it.
        holdText(text.empty() ? nullptr : new std::string(text));
    }
}

std::string IdText::str() const {
    if (isText()) {
        const std::string* text = heldText();
        return text ? *text : std::string();
    }
    std::string text(36, '\0');
    math::Uuid::unparseInto(bytes_, text.data());
    return text;
}

const std::string& IdText::text() const {
    static const std::string none;
    if (!isText()) {
        holdText(new std::string(str()));
    }
    const std::string* text = heldText();
    return text ? *text : none;
}

size_t IdText::size() const {
    if (!isText()) {
        return 36;
    }
    const std::string* text = heldText();
    return text ? text->size() : 0;
}

bool IdText::equals(std::string_view text) const {
    if (isText()) {
        const std::string* held = heldText();
        return held ? *held == text : text.empty();
    }
    uint8_t bytes[16];
    return parse(text, bytes) && std::memcmp(bytes, bytes_, sizeof bytes) == 0;
}

bool operator==(const IdText& a, const IdText& b) {
    if (!a.isText() && !b.isText()) {
        return std::memcmp(a.bytes_, b.bytes_, sizeof a.bytes_) == 0;
    }
    return a.isText() ? b.equals(a.str()) : a.equals(b.str());
}

} // namespace lib3d
