#include "kit/Json.h"

#include "kit/NumberText.h"
#include "kit/Utf8.h"
#include "kit/detail/JsonLibraryReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kit {

using Json = nlohmann::ordered_json;

namespace {

std::string nestingMessage(size_t byte) {
    return "FormatError: JSON nested deeper than " + std::to_string(kMaxNestingDepth) +
           " levels at byte " + std::to_string(byte);
}

// Text nested deeper than the limit is refused before the library builds its tree, so neither its
// reader nor our recursive conversion below can be driven deeper than that by a file.
void checkNesting(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxNestingDepth) {
                throw FormatError(nestingMessage(i));
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
}

// The elements of every open list and map gather on one stack and move into a container of their
// exact size at its closing bracket: one allocation per container, none per element. A map's
// entries wait on the stack with a key that can still move.
template <class Out, class T>
std::vector<Out> takeFrom(std::vector<T>& stack, size_t mark) {
    std::vector<Out> out(std::make_move_iterator(stack.begin() + static_cast<std::ptrdiff_t>(mark)),
                         std::make_move_iterator(stack.end()));
    stack.resize(mark);
    return out;
}

// Thrown by the direct reader at anything it does not take: the text then goes to the library's
// reader, whose verdict (value or exact message) stands.
struct NotPlain {};

// Reads well-formed text straight into Value, several times faster than the library's reader (a
// model's document is read on every load; bench/kit/JsonBench.cpp measures both). It takes exactly
// what the library's reader takes and gives the same values:
// integers that fit 64 bits signed stay integers, larger ones up to 2^64 - 1 read as the nearest
// real, other reals are read exact; a repeated key keeps its first place and its last value; text
// nested deeper than the limit fails at the bracket that passes it, as the pre-check would.
// Anything else, malformed text included, is left to the library.
class DirectReader {
public:
    explicit DirectReader(std::string_view text)
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {
        // Room for the open containers' elements of a typical document from the start, so the
        // stacks seldom move their elements while they grow.
        items_.reserve(std::min<size_t>(text.size() / 16, 256));
        entries_.reserve(std::min<size_t>(text.size() / 64, 64));
    }

    Value document() {
        if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) {
            p_ += 3;
        }
        Value v = value(0);
        skipSpace();
        if (p_ != end_) {
            notPlain();
        }
        return v;
    }

private:
    [[noreturn]] static void notPlain() { throw NotPlain{}; }

    // The scanning loops run on local copies of the position: the text is char, which may alias
    // the reader's own members, so a loop on p_ would store and reload it at every byte.
    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

    void skipSpace() {
        const char* p = p_;
        const char* const end = end_;
        if (p == end || !isSpace(*p)) {
            return;
        }
#if defined(__SSE2__)
        // Indented text has long runs of spaces: they are passed sixteen bytes at a time.
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i space =
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                              _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                                 _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                              _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
            const auto other = static_cast<unsigned>(~_mm_movemask_epi8(space)) & 0xFFFFu;
            if (other != 0) {
                p_ = p + __builtin_ctz(other);
                return;
            }
            p += 16;
        }
#endif
        while (p != end && isSpace(*p)) {
            ++p;
        }
        p_ = p;
    }

    // The next significant character, which must exist.
    char peek() {
        skipSpace();
        if (p_ == end_) {
            notPlain();
        }
        return *p_;
    }

    Value value(int depth) {
        switch (peek()) {
            case '{':
                return object(depth + 1);
            case '[':
                return array(depth + 1);
            case '"':
                return Value(string());
            case 't':
                literal("true");
                return Value(true);
            case 'f':
                literal("false");
                return Value(false);
            case 'n':
                literal("null");
                return Value();
            default:
                return number();
        }
    }

    void literal(std::string_view word) {
        if (static_cast<size_t>(end_ - p_) < word.size() ||
            std::memcmp(p_, word.data(), word.size()) != 0) {
            notPlain();
        }
        p_ += word.size();
    }

    // The elements of a list or map up to its closing bracket, each read by `element`.
    template <class Element>
    void elements(int depth, char close, Element element) {
        if (depth > kMaxNestingDepth) {
            throw FormatError(nestingMessage(static_cast<size_t>(p_ - begin_)));
        }
        ++p_;
        if (peek() == close) {
            ++p_;
            return;
        }
        for (;;) {
            element();
            const char c = peek();
            ++p_;
            if (c == close) {
                return;
            }
            if (c != ',') {
                notPlain();
            }
        }
    }

    Value array(int depth) {
        const size_t mark = items_.size();
        elements(depth, ']', [&] { items_.push_back(value(depth)); });
        return Value(takeFrom<Value>(items_, mark));
    }

    Value object(int depth) {
        const size_t mark = entries_.size();
        elements(depth, '}', [&] {
            if (peek() != '"') {
                notPlain();
            }
            std::string key = string();
            if (peek() != ':') {
                notPlain();
            }
            ++p_;
            Value v = value(depth);
            entries_.emplace_back(std::move(key), std::move(v));
        });
        // A repeated key keeps its first place and takes the last value.
        return Value(Map::fromEntries(takeFrom<Map::value_type>(entries_, mark)));
    }

    unsigned hex4() {
        if (end_ - p_ < 4) {
            notPlain();
        }
        unsigned cp = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *p_++;
            cp <<= 4;
            if (c >= '0' && c <= '9') {
                cp |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                cp |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                cp |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                notPlain();
            }
        }
        return cp;
    }

    static void appendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    void escape(std::string& out) {
        if (p_ == end_) {
            notPlain();
        }
        switch (*p_++) {
            case '"':
                out += '"';
                return;
            case '\\':
                out += '\\';
                return;
            case '/':
                out += '/';
                return;
            case 'b':
                out += '\b';
                return;
            case 'f':
                out += '\f';
                return;
            case 'n':
                out += '\n';
                return;
            case 'r':
                out += '\r';
                return;
            case 't':
                out += '\t';
                return;
            case 'u':
                break;
            default:
                notPlain();
        }
        unsigned cp = hex4();
        if (cp >= 0xDC00 && cp <= 0xDFFF) {
            notPlain();
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
                notPlain();
            }
            p_ += 2;
            const unsigned low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) {
                notPlain();
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, cp);
    }

    // At the opening quote. Escapes are ASCII, so the raw text between the quotes is well-formed
    // UTF-8 exactly when every byte outside the escapes is.
    std::string string() {
        const char* start = ++p_;
        const char* const end = end_;
        const char* p = start;
        bool wide = false;
        bool control = false;
        while (p != end && *p != '"' && *p != '\\') {
            const auto c = static_cast<unsigned char>(*p++);
            control |= c < 0x20;
            wide |= c >= 0x80;
        }
        p_ = p;
        if (control) {
            notPlain();
        }
        std::string out(start, p);
        while (p_ != end_ && *p_ != '"') {
            const auto c = static_cast<unsigned char>(*p_++);
            if (c == '\\') {
                escape(out);
                continue;
            }
            if (c < 0x20) {
                notPlain();
            }
            wide |= c >= 0x80;
            out += static_cast<char>(c);
        }
        if (p_ == end_ ||
            (wide && !isValidUtf8(std::string_view(start, static_cast<size_t>(p_ - start))))) {
            notPlain();
        }
        ++p_;
        return out;
    }

    void digits() {
        const char* p = p_;
        const char* const end = end_;
        if (p == end || *p < '0' || *p > '9') {
            notPlain();
        }
        while (p != end && *p >= '0' && *p <= '9') {
            ++p;
        }
        p_ = p;
    }

    Value number() {
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (negative) {
            ++p_;
        }
        if (p_ != end_ && *p_ == '0') {
            ++p_;
        } else {
            digits();
        }
        bool integral = true;
        if (p_ != end_ && *p_ == '.') {
            integral = false;
            ++p_;
            digits();
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integral = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) {
                ++p_;
            }
            digits();
        }
        if (integral) {
            if (negative) {
                int64_t v = 0;
                if (std::from_chars(start, p_, v).ec == std::errc()) {
                    return Value(v);
                }
            } else {
                uint64_t v = 0;
                if (std::from_chars(start, p_, v).ec == std::errc()) {
                    return Value(static_cast<unsigned long long>(v));
                }
            }
        }
        // Reals past a double's range (refused, or read as zero) are the library's to judge.
        double d = 0;
        if (std::from_chars(start, p_, d).ec != std::errc()) {
            notPlain();
        }
        return Value(d);
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    std::vector<Value> items_;
    std::vector<std::pair<std::string, Value>> entries_;
};

// Builds Value straight from the library reader's events, with no tree in between. The library
// judges the text: what it refuses fails with its own message and position; integers that fit 64
// bits signed stay integers, larger ones read as the nearest real; a repeated key keeps its first
// place and takes its last value.
class ValueBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    Value take() { return std::move(result_); }

    bool null() { return put(Value()); }
    bool boolean(bool v) { return put(Value(v)); }
    bool number_integer(number_integer_t v) { return put(Value(static_cast<int64_t>(v))); }
    bool number_unsigned(number_unsigned_t v) {
        return put(Value(static_cast<unsigned long long>(v)));
    }
    bool number_float(number_float_t v, const string_t&) { return put(Value(v)); }
    bool string(string_t& v) { return put(Value(std::move(v))); }
    bool binary(binary_t&) { return put(Value()); } // JSON text has no binary values
    bool key(string_t& k) {
        keys_.push_back(std::move(k));
        return true;
    }
    bool start_object(std::size_t) {
        open_.push_back({true, entries_.size()});
        return true;
    }
    bool end_object() {
        const size_t mark = open_.back().mark;
        open_.pop_back();
        return put(Value(Map::fromEntries(takeFrom<Map::value_type>(entries_, mark))));
    }
    bool start_array(std::size_t) {
        open_.push_back({false, items_.size()});
        return true;
    }
    bool end_array() {
        const size_t mark = open_.back().mark;
        open_.pop_back();
        return put(Value(takeFrom<Value>(items_, mark)));
    }
    [[noreturn]] bool parse_error(std::size_t, const std::string&,
                                  const nlohmann::detail::exception& e) {
        throw FormatError(std::string("FormatError: ") + e.what());
    }

private:
    struct Open {
        bool map;
        size_t mark; // where this container's elements start on its stack
    };

    bool put(Value v) {
        if (open_.empty()) {
            result_ = std::move(v);
        } else if (open_.back().map) {
            entries_.emplace_back(std::move(keys_.back()), std::move(v));
            keys_.pop_back();
        } else {
            items_.push_back(std::move(v));
        }
        return true;
    }

    std::vector<Open> open_;
    std::vector<std::string> keys_;
    std::vector<Value> items_;
    std::vector<std::pair<std::string, Value>> entries_;
    Value result_;
};

[[noreturn]] void notEncodable(const std::string& what) {
    throw TypeError("Converting object to an encodable object failed: " + what);
}

const std::string& utf8(const std::string& s) {
    if (!isValidUtf8(s)) {
        notEncodable("a String that is not UTF-8");
    }
    return s;
}

Json toJson(const Value& v, int depth) {
    switch (v.kind()) {
        case Value::Kind::Absent:
            return nullptr;
        case Value::Kind::Bool:
            return v.asBool();
        case Value::Kind::Int:
            return v.asInt();
        case Value::Kind::Double: {
            const double d = v.asDouble();
            if (!std::isfinite(d)) {
                notEncodable(numberText(d));
            }
            return d;
        }
        case Value::Kind::String:
            return utf8(v.asString());
        case Value::Kind::List:
        case Value::Kind::Map:
            break;
        default:
            if (!v.sharedList()) {
                notEncodable("Instance of '" + v.typeName() + "'");
            }
    }
    // What the reader refuses is not written either, so every document we write reads back.
    if (depth >= kMaxNestingDepth) {
        notEncodable("nesting deeper than " + std::to_string(kMaxNestingDepth) + " levels");
    }
    if (v.isList()) {
        Json arr = Json::array();
        for (const auto& e : v.asList()) {
            arr.push_back(toJson(e, depth + 1));
        }
        return arr;
    }
    Json obj = Json::object();
    for (const auto& [k, e] : v.asMap()) {
        obj[utf8(k)] = toJson(e, depth + 1);
    }
    return obj;
}

} // namespace

namespace detail {

Value parseJsonWithLibrary(std::string_view text) {
    checkNesting(text);
    ValueBuilder builder;
    Json::sax_parse(text, &builder);
    // The library's reader stops at a NUL byte as at the end of the text, so a document followed
    // by one would pass with whatever comes after it unread. Inside a string the library refuses
    // a NUL itself: one in text it took lies after the document.
    if (const void* nul = std::memchr(text.data(), 0, text.size())) {
        throw FormatError("FormatError: unexpected NUL byte after the JSON value at byte " +
                          std::to_string(static_cast<const char*>(nul) - text.data()));
    }
    return builder.take();
}

} // namespace detail

Value parseJson(std::string_view text) {
    try {
        return DirectReader(text).document();
    } catch (const NotPlain&) {
    }
    // Malformed or unusual text: the library's reader decides, with its own message and position.
    return detail::parseJsonWithLibrary(text);
}

std::string toJsonText(const Value& v, int indent) {
    Json json = toJson(v, 0);
    // The library's own failures stay behind the boundary: callers see kit errors only.
    try {
        return json.dump(indent);
    } catch (const Json::exception& e) {
        notEncodable(e.what());
    }
}

Value jsonDeepCopy(const Value& v) {
    // An empty record (most user data) has nothing to encode: its copy is a new empty one.
    if (v.isMap() && v.asMap().empty()) {
        return Map{};
    }
    // Written out and read back: the copy holds exactly what a reader of the text would get.
    return parseJson(toJsonText(v));
}

} // namespace kit
