#pragma once
// A node's `type`: read and written as text, held as one pointer to a copy of the text that every
// node of that type shares. Kinds name themselves with a handful of texts, so the copies are kept
// for the life of the process.
#include <ostream>
#include <string>
#include <string_view>

namespace lib3d {

class TypeName {
public:
    TypeName(std::string_view text) : text_(intern(text)) {}
    TypeName(const std::string& text) : text_(intern(text)) {}
    TypeName(const char* text) : text_(intern(text)) {}
    TypeName& operator=(std::string_view text) {
        text_ = intern(text);
        return *this;
    }
    TypeName& operator=(const std::string& text) { return *this = std::string_view(text); }
    TypeName& operator=(const char* text) { return *this = std::string_view(text); }

    const std::string& str() const { return *text_; }
    operator const std::string&() const { return *text_; }
    operator std::string_view() const { return *text_; }
    const char* c_str() const { return text_->c_str(); }
    bool empty() const { return text_->empty(); }
    size_t size() const { return text_->size(); }

    friend bool operator==(const TypeName& a, const TypeName& b) { return a.text_ == b.text_; }
    friend bool operator==(const TypeName& a, std::string_view b) { return *a.text_ == b; }
    friend bool operator==(const TypeName& a, const std::string& b) { return *a.text_ == b; }
    friend bool operator==(const TypeName& a, const char* b) { return *a.text_ == b; }
    friend std::string operator+(const std::string& a, const TypeName& b) { return a + *b.text_; }
    friend std::string operator+(const char* a, const TypeName& b) { return a + *b.text_; }
    friend std::string operator+(const TypeName& a, const std::string& b) { return *a.text_ + b; }
    friend std::string operator+(const TypeName& a, const char* b) { return *a.text_ + b; }
    friend std::ostream& operator<<(std::ostream& out, const TypeName& t) {
        return out << *t.text_;
    }

private:
    // The shared copy of the text; safe from any thread.
    static const std::string* intern(std::string_view text);

    const std::string* text_;
};

} // namespace lib3d
