#pragma once
// The `uuid` of every library object that has one (nodes, geometries, interleaved buffers,
// materials, textures, image sources, skeletons, animation clips): read and written as text, held
// in 16 bytes. Two forms, told apart by the last eight bytes:
// - a lower-case 8-4-4-4-12 hexadecimal identifier (every made one, and any such text assigned) is
//   held as its 16 bytes, with no heap allocation; its last eight bytes are never all zero;
// - any other text (a caller may assign anything) is held out of line: the first eight bytes are
//   the address of the text (zero for the empty text), the last eight zero.
// So each text has one form only, and two ids are equal when their forms are. Reads never change
// the holder: a byte-held id makes its text anew on each str().
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace lib3d {

class IdText {
public:
    IdText() = default;
    explicit IdText(std::string_view text) { assign(text); }
    IdText(const IdText& other) { copyFrom(other); }
    IdText(IdText&& other) noexcept : head_(other.head_), tail_(other.tail_) {
        other.head_ = other.tail_ = 0;
    }
    ~IdText() { delete heldText(); }
    IdText& operator=(const IdText& other) {
        if (this != &other) {
            clear();
            copyFrom(other);
        }
        return *this;
    }
    IdText& operator=(IdText&& other) noexcept;
    IdText& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    IdText& operator=(const std::string& text) { return *this = std::string_view(text); }
    IdText& operator=(const char* text) { return *this = std::string_view(text); }

    // A new version-4 identifier from the process-wide generator (the one generateUUID draws from).
    static IdText generate();

    // The text, exactly as assigned (or as made).
    std::string str() const;
    operator std::string() const { return str(); }
    bool empty() const { return holdsText() && !heldText(); }
    size_t size() const;
    size_t length() const { return size(); }

    friend bool operator==(const IdText& a, const IdText& b);
    friend bool operator==(const IdText& a, std::string_view b) { return a.equals(b); }
    friend bool operator==(const IdText& a, const std::string& b) { return a.equals(b); }
    friend bool operator==(const IdText& a, const char* b) { return a.equals(b); }
    friend std::string operator+(const std::string& a, const IdText& b) { return a + b.str(); }
    friend std::string operator+(const char* a, const IdText& b) { return a + b.str(); }
    friend std::string operator+(const IdText& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const IdText& a, const char* b) { return a.str() + b; }
    friend std::ostream& operator<<(std::ostream& out, const IdText& id) { return out << id.str(); }

private:
    void assign(std::string_view text);
    void copyFrom(const IdText& other);
    // Back to the empty text, deleting a held text.
    void clear() {
        delete heldText();
        head_ = tail_ = 0;
    }
    bool equals(std::string_view text) const;

    // True for the empty text and a text held out of line, false for an identifier's bytes.
    bool holdsText() const { return tail_ == 0; }
    // The text held out of line; null for the empty text and for an identifier's bytes.
    std::string* heldText() const {
        return holdsText() ? reinterpret_cast<std::string*>(head_) : nullptr;
    }
    // The identifier's 16 bytes, from or into the two words.
    static void split(const uint8_t* bytes, uint64_t& head, uint64_t& tail);
    void copyBytes(uint8_t* out) const;

    // The identifier's first and last eight bytes (in memory order), or a text's address and zero.
    uint64_t head_ = 0;
    uint64_t tail_ = 0;
};

// A texture keeps its id among the fields a draw reads, a node just after them: two words at most.
static_assert(sizeof(IdText) == 16);

} // namespace lib3d
