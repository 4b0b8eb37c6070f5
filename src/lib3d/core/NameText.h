/*
 * Wraps a string in one nullable pointer and lets it be read, compared, joined and printed like a
 * std::string. Text is stored either by assign() or by the rvalue assignment, and both turn empty
 * text into a null pointer; empty() depends on this, as it tests the pointer alone. Reads go
 * through str(), which supplies a shared empty string when nothing is held.
 */
#pragma once
// A node's `name`: read and written as text, held in one word. Most nodes are never named, so an
// empty name holds nothing; any other text is kept out of line, copied with the holder.
#include <compare>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace lib3d {

class NameText {
public:
    NameText() = default;
    NameText(std::string_view text) { assign(text); }
    NameText(const std::string& text) { assign(text); }
    NameText(const char* text) { assign(text); }
    NameText(const NameText& other) { assign(other.str()); }
    // Hands over the pointer without allocating and leaves the source as an empty name.
    NameText(NameText&&) noexcept = default;
    NameText& operator=(const NameText& other) {
        if (this != &other) {
            assign(other.str());
        }
        return *this;
    }
    NameText& operator=(NameText&&) noexcept = default;
    NameText& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    NameText& operator=(const std::string& text) { return *this = std::string_view(text); }
    NameText& operator=(const char* text) { return *this = std::string_view(text); }
    // Moves the caller's string into a new holder instead of copying its characters, which
    // assign() would do.
    NameText& operator=(std::string&& text) {
        if (text.empty()) {
            text_.reset();
        } else {
            text_ = std::make_unique<std::string>(std::move(text));
        }
        return *this;
    }

    // The reference leads into the held string or to the shared empty one. Do not keep it across a
    // write to this name, which may change or free the held string.
    const std::string& str() const { return text_ ? *text_ : none(); }
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }
    const char* c_str() const { return str().c_str(); }
    bool empty() const { return !text_; }
    size_t size() const { return str().size(); }
    size_t length() const { return size(); }

    // Compares the text and not the pointers, so equal names held in separate allocations match.
    friend bool operator==(const NameText& a, const NameText& b) { return a.str() == b.str(); }
    friend bool operator==(const NameText& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const NameText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const NameText& a, const char* b) { return a.str() == b; }
    friend std::strong_ordering operator<=>(const NameText& a, const NameText& b) {
        return a.str() <=> b.str();
    }
    friend std::string operator+(const std::string& a, const NameText& b) { return a + b.str(); }
    friend std::string operator+(const char* a, const NameText& b) { return a + b.str(); }
    friend std::string operator+(const NameText& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const NameText& a, const char* b) { return a.str() + b; }
    friend std::ostream& operator<<(std::ostream& out, const NameText& n) { return out << n.str(); }

private:
    void assign(std::string_view text) {
        if (text.empty()) {
            text_.reset();
        } else if (text_) {
            // Reuses the string already held, so a new text that fits its capacity needs no
            // allocation.
            text_->assign(text);
        } else {
            text_ = std::make_unique<std::string>(text);
        }
    }
    // Being static, the empty string outlives the NameText that handed it out, and unnamed holders
    // share this one object.
    static const std::string& none() {
        static const std::string empty;
        return empty;
    }

    // Null for the empty name.
    std::unique_ptr<std::string> text_;
};

} // namespace lib3d
