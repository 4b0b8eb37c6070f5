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

static_assert(sizeof(std::string*) == sizeof(uint64_t),
              "a held text's address fits the first word");

void IdText::split(const uint8_t* bytes, uint64_t& head, uint64_t& tail) {
    std::memcpy(&head, bytes, 8);
    std::memcpy(&tail, bytes + 8, 8);
}

void IdText::copyBytes(uint8_t* out) const {
    std::memcpy(out, &head_, 8);
    std::memcpy(out + 8, &tail_, 8);
}

IdText IdText::generate() {
    uint8_t made[16];
    math::Uuid::globalV4Bytes(made);
    // A version-4 identifier's ninth byte has its top bit set: the last eight bytes are never zero,
    // so the bytes are the held form.
    IdText id;
    split(made, id.head_, id.tail_);
    return id;
}

IdText& IdText::operator=(IdText&& other) noexcept {
    if (this != &other) {
        clear();
        head_ = other.head_;
        tail_ = other.tail_;
        other.head_ = other.tail_ = 0;
    }
    return *this;
}

void IdText::copyFrom(const IdText& other) {
    if (const std::string* text = other.heldText()) {
        head_ = reinterpret_cast<uint64_t>(new std::string(*text));
        tail_ = 0;
    } else {
        head_ = other.head_;
        tail_ = other.tail_;
    }
}

void IdText::assign(std::string_view text) {
    // The new form is made before the old one goes: `text` may view this id's own held text.
    uint64_t head = 0;
    uint64_t tail = 0;
    if (uint8_t parsed[16]; parse(text, parsed)) {
        split(parsed, head, tail);
    }
    if (tail == 0 && !text.empty()) {
        head = reinterpret_cast<uint64_t>(new std::string(text));
    }
    clear();
    head_ = head;
    tail_ = tail;
}

std::string IdText::str() const {
    if (holdsText()) {
        const std::string* text = heldText();
        return text ? *text : std::string();
    }
    uint8_t held[16];
    copyBytes(held);
    std::string text(36, '\0');
    math::Uuid::unparseInto(held, text.data());
    return text;
}

size_t IdText::size() const {
    if (!holdsText()) {
        return 36;
    }
    const std::string* text = heldText();
    return text ? text->size() : 0;
}

bool IdText::equals(std::string_view text) const {
    if (holdsText()) {
        const std::string* held = heldText();
        return held ? *held == text : text.empty();
    }
    uint8_t parsed[16];
    uint64_t head, tail;
    if (!parse(text, parsed)) {
        return false;
    }
    split(parsed, head, tail);
    return head == head_ && tail == tail_;
}

bool operator==(const IdText& a, const IdText& b) {
    if (a.holdsText() != b.holdsText()) {
        // Each text has one form: an identifier's bytes never equal a text held out of line.
        return false;
    }
    if (!a.holdsText()) {
        return a.head_ == b.head_ && a.tail_ == b.tail_;
    }
    const std::string* x = a.heldText();
    const std::string* y = b.heldText();
    return x && y ? *x == *y : x == y;
}

} // namespace lib3d
