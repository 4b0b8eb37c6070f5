#pragma once
// A node's uuid: read and written as text, held without a heap allocation when it is a lower-case
// 8-4-4-4-12 hexadecimal identifier (every made node's is), by its 16 bytes. Any other text is kept
// as given, out of line. Viewing the text in place (a string_view, c_str(), text()) makes it once
// and keeps it; like the node, one thread at a time.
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
    ~IdText() { delete textPointer(); }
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
    bool empty() const {
        return kind() == Kind::Empty || (kind() == Kind::Other && textPointer()->empty());
    }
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
    enum class Kind : uint8_t { Empty, Packed, Other };
    void assign(std::string_view text);
    bool equals(std::string_view text) const;

    Kind kind() const { return static_cast<Kind>(word_ & kKindBits); }
    std::string* textPointer() const { return reinterpret_cast<std::string*>(word_ & ~kKindBits); }
    // Takes `text` (null for none) in place of the held text, which it deletes.
    void hold(std::string* text, Kind kind) const;

    static constexpr uintptr_t kKindBits = 3;
    static_assert(alignof(std::string) > kKindBits);
    uint8_t bytes_[16] = {};
    // The kind in the low bits of the text's address (Other: the text; Packed: its text once
    // viewed), which keeps the id at three words.
    mutable uintptr_t word_ = 0;
};

} // namespace lib3d
