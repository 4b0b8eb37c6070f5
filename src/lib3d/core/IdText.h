#pragma once
// The uuid of a node, texture or image: read and written as text, held in two words. A lower-case
// 8-4-4-4-12 hexadecimal identifier (every made one's is) is held by its 16 bytes, without a heap
// allocation; any other text, and an identifier whose last eight bytes are zero, is kept as given,
// out of line. Viewing an identifier's text in place (a string_view, c_str(), text()) makes the
// text once and keeps it in place of the bytes; like its owner, one thread at a time.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace lib3d {

class IdText {
public:
    IdText() = default;
    explicit IdText(std::string_view text) { assign(text); }
    IdText(const IdText& other) { *this = other; }
    ~IdText() { delete heldText(); }
    IdText& operator=(const IdText& other);
    IdText& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    IdText& operator=(const std::string& text) { return *this = std::string_view(text); }
    IdText& operator=(const char* text) { return *this = std::string_view(text); }

    // A new version-4 identifier from the process-wide generator.
    static IdText generate();

    std::string str() const;
    operator std::string() const { return str(); }
    // The text itself, made on first use for an identifier held by its bytes.
    const std::string& text() const;
    operator std::string_view() const { return text(); }
    const char* c_str() const { return text().c_str(); }
    bool empty() const { return isText() && (!heldText() || heldText()->empty()); }
    size_t size() const;
    size_t length() const { return size(); }

    friend bool operator==(const IdText& a, std::string_view b) { return a.equals(b); }
    friend bool operator==(const IdText& a, const std::string& b) { return a.equals(b); }
    friend bool operator==(const IdText& a, const char* b) { return a.equals(b); }
    friend bool operator==(const IdText& a, const IdText& b);
    friend std::string operator+(const std::string& a, const IdText& b) { return a + b.str(); }
    friend std::string operator+(const char* a, const IdText& b) { return a + b.str(); }
    friend std::string operator+(const IdText& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const IdText& a, const char* b) { return a.str() + b; }
    friend std::ostream& operator<<(std::ostream& out, const IdText& id) { return out << id.str(); }

private:
    void assign(std::string_view text);
    bool equals(std::string_view text) const;

    // True when the words hold a text (or none: empty), not an identifier's bytes.
    bool isText() const { return tailWord() == kTextMark; }
    // The held text; null when empty or when the words hold an identifier's bytes.
    std::string* heldText() const;
    // Takes `text` (null for none) in place of what the words held, deleting a held text.
    void holdText(std::string* text) const;
    uint64_t tailWord() const;

    // The second word of a held text. An identifier with these last eight bytes is held as text.
    static constexpr uint64_t kTextMark = 0;
    // The identifier's 16 bytes, or a text's address and kTextMark (all zero: empty).
    alignas(8) mutable uint8_t bytes_[16] = {};
};

} // namespace lib3d
