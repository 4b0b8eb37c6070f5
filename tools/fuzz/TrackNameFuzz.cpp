/*
 * Runs one input through a std::regex and through lib3d's matchTrackName(), and traps at the first
 * difference. The regex is the reference: both have to agree on whether the name matches, then on
 * which of the six groups took part and on their text.
 */
#include "FuzzTargets.h"
#include "lib3d/animation/detail/TrackNameMatcher.h"

#include <cstdio>
#include <regex>
#include <string>

namespace fuzz {

namespace {

// The track-name pattern for the reference engine.
const char* const kPattern =
        "^((?:[^\\[\\]\\.:\\/]+[\\/:])*)([^\\[\\]:\\/]+)?(?:\\.([^\\[\\]\\.:\\/]+)"
        "(?:\\[(.+)\\])?)?\\.([^\\[\\]\\.:\\/]+)(?:\\[(.+)\\])?$";

[[noreturn]] void differ(const std::string& name, const char* what, size_t group) {
    std::fprintf(stderr, "track-name matcher differs (%s, group %zu) on %zu bytes\n", what, group,
                 name.size());
    __builtin_trap();
}

} // namespace

int trackName(const uint8_t* data, size_t size) {
    // The reference engine recurses per character: longer names would only test its stack.
    if (size > 200) {
        return 0;
    }
    // Static, so the pattern is compiled on the first call and reused by later ones.
    static const std::regex pattern(kPattern, std::regex::ECMAScript);
    const std::string name(reinterpret_cast<const char*>(data), size);
    std::smatch m;
    const bool matched = std::regex_match(name, m, pattern);
    const auto groups = lib3d::detail::matchTrackName(name);
    if (groups.has_value() != matched) {
        differ(name, "match", 0);
    }
    if (!matched) {
        return 0;
    }
    for (size_t g = 1; g <= 6; ++g) {
        const auto& mine = groups->group[g];
        // Compared apart from the text: str() is empty both for a group that took no part and for
        // one that matched nothing.
        if (mine.has_value() != m[g].matched) {
            differ(name, "participation", g);
        }
        if (mine && std::string(*mine) != m[g].str()) {
            differ(name, "text", g);
        }
    }
    return 0;
}

} // namespace fuzz

#ifdef ZARVANE_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::trackName(data, size);
}
#endif
