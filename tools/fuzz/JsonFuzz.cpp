/*
 * Parses the same text with two JSON readers and traps as soon as their outcomes differ. Each
 * outcome is first caught as a Verdict, so acceptance, value and error text can be compared in
 * turn.
 */
#include "FuzzTargets.h"
#include "kit/Errors.h"
#include "kit/Json.h"
#include "kit/detail/JsonLibraryReader.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace fuzz {

namespace {

// The trap ends the process, so the message has to be printed before it.
[[noreturn]] void differ(const char* what, size_t size) {
    std::fprintf(stderr, "JSON readers differ (%s) on %zu bytes\n", what, size);
    __builtin_trap();
}

// Same kinds all the way down, reals to the bit, maps in the same key order: stricter than
// Value's own equality, which takes 1 and 1.0 as equal.
bool same(const kit::Value& a, const kit::Value& b) {
    using Kind = kit::Value::Kind;
    if (a.kind() != b.kind()) {
        return false;
    }
    switch (a.kind()) {
        case Kind::Double: {
            const double x = a.asDouble();
            const double y = b.asDouble();
            // Comparing bytes tells 0.0 from -0.0 and lets a NaN match an identical NaN, neither
            // of which == would do.
            return std::memcmp(&x, &y, sizeof x) == 0;
        }
        case Kind::List: {
            const auto& x = a.asList();
            const auto& y = b.asList();
            if (x.size() != y.size()) {
                return false;
            }
            for (size_t i = 0; i < x.size(); ++i) {
                if (!same(x[i], y[i])) {
                    return false;
                }
            }
            return true;
        }
        case Kind::Map: {
            const auto& x = a.asMap();
            const auto& y = b.asMap();
            if (x.size() != y.size()) {
                return false;
            }
            // Walks both maps in step; the equal sizes checked above keep j from running past the
            // end. {"a":1,"b":2} and {"b":2,"a":1} differ at the first key.
            auto j = y.begin();
            for (const auto& [key, value] : x) {
                if (key != j->first || !same(value, j->second)) {
                    return false;
                }
                ++j;
            }
            return true;
        }
        default:
            return a == b;
    }
}

// The value read, or the error's text.
struct Verdict {
    std::optional<kit::Value> value;
    std::string error;
};

// Turns only FormatError into a verdict; anything else a reader throws leaves the target as a
// failure.
template <class Read>
Verdict verdict(Read read) {
    try {
        return {read(), {}};
    } catch (const kit::FormatError& e) {
        return {std::nullopt, e.what()};
    }
}

} // namespace

int json(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Verdict mine = verdict([&] { return kit::parseJson(text); });
    const Verdict library = verdict([&] { return kit::detail::parseJsonWithLibrary(text); });
    // Tests has_value() because a parsed JSON null is a value too, not a refusal.
    if (mine.value.has_value() != library.value.has_value()) {
        differ(mine.value ? "taken by the direct reader only" : "refused by the direct reader only",
               size);
    }
    // Both sides hold a value or both hold an error by now, so looking at one of them is enough to
    // choose the comparison.
    if (mine.value ? !same(*mine.value, *library.value) : mine.error != library.error) {
        differ(mine.value ? "value" : "error text", size);
    }
    return 0;
}

} // namespace fuzz

#ifdef ZARVANE_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::json(data, size);
}
#endif
