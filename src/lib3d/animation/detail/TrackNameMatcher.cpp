#include "lib3d/animation/detail/TrackNameMatcher.h"

#include <cstddef>

namespace lib3d::detail {

namespace {

// A character of a name: none of "[", "]", ".", ":", "/".
bool isWord(char c) {
    return c != '[' && c != ']' && c != '.' && c != ':' && c != '/';
}
// A character of a node name: a word character or a dot.
bool isWordOrDot(char c) {
    return c != '[' && c != ']' && c != ':' && c != '/';
}
bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

class Matcher {
public:
    explicit Matcher(std::string_view s) : s_(s), n_(s.size()) {
        for (size_t i = n_; i-- > 0;) {
            if (isLineEnd(s_[i])) {
                lastLineEnd_ = static_cast<ptrdiff_t>(i);
                break;
            }
        }
    }

    std::optional<TrackNameGroups> run() {
        // Group 1: the greedy run of "name/" or "name:" prefixes. Each prefix is fixed by where
        // its separator stands, and dropping one can never help the rest (which would then start
        // with a word followed by a separator), so the longest run is the only candidate.
        size_t p = 0;
        for (;;) {
            size_t j = p;
            while (j < n_ && isWord(s_[j])) {
                ++j;
            }
            if (j > p && j < n_ && (s_[j] == '/' || s_[j] == ':')) {
                p = j + 1;
            } else {
                break;
            }
        }
        groups_.group[1] = s_.substr(0, p);

        // Group 2: the longest node name first. The rest must start with a dot, so only cuts
        // just before a dot inside the node-name run are candidates, longest first, then none.
        size_t end = p;
        while (end < n_ && isWordOrDot(s_[end])) {
            ++end;
        }
        for (size_t r = end; r-- > p + 1;) {
            if (s_[r] == '.' && tail(r)) {
                groups_.group[2] = s_.substr(p, r - p);
                return groups_;
            }
        }
        if (tail(p)) {
            return groups_;
        }
        return std::nullopt;
    }

private:
    // Where "." word+ starting at q ends, or 0 when q holds no dot followed by a word.
    size_t dottedWordEnd(size_t q) const {
        if (q >= n_ || s_[q] != '.') {
            return 0;
        }
        size_t e = q + 1;
        while (e < n_ && isWord(s_[e])) {
            ++e;
        }
        return e == q + 1 ? 0 : e;
    }

    // The optional object part, then the property part, from q to the end.
    bool tail(size_t q) { return objectThenProperty(q) || property(q); }

    // "." word+ ("[" any+ "]")? followed by the property part.
    bool objectThenProperty(size_t q) {
        const size_t e = dottedWordEnd(q);
        if (e == 0) {
            return false;
        }
        // A shorter object name would leave a word character where "[" or "." must stand, so
        // only the whole word is tried: with its index (longest first), then without.
        if (e < n_ && s_[e] == '[') {
            size_t limit = e + 1;
            while (limit < n_ && !isLineEnd(s_[limit])) {
                ++limit;
            }
            // The index covers e + 1 .. c - 1 and "]" stands at c.
            for (size_t c = limit < n_ ? limit : n_ - 1; c >= e + 2; --c) {
                if (s_[c] == ']' && property(c + 1)) {
                    groups_.group[3] = s_.substr(q + 1, e - q - 1);
                    groups_.group[4] = s_.substr(e + 1, c - e - 1);
                    return true;
                }
            }
        }
        if (property(e)) {
            groups_.group[3] = s_.substr(q + 1, e - q - 1);
            groups_.group[4].reset();
            return true;
        }
        return false;
    }

    // "." word+ ("[" any+ "]")? and the end of the name.
    bool property(size_t q) {
        const size_t e = dottedWordEnd(q);
        if (e == 0) {
            return false;
        }
        if (e == n_) {
            groups_.group[5] = s_.substr(q + 1, e - q - 1);
            groups_.group[6].reset();
            return true;
        }
        // The index must run to the last character, a "]", with no line end inside it.
        if (s_[e] != '[' || s_[n_ - 1] != ']' || n_ - 1 < e + 2 ||
            lastLineEnd_ >= static_cast<ptrdiff_t>(e + 1)) {
            return false;
        }
        groups_.group[5] = s_.substr(q + 1, e - q - 1);
        groups_.group[6] = s_.substr(e + 1, n_ - 2 - e);
        return true;
    }

    std::string_view s_;
    size_t n_;
    ptrdiff_t lastLineEnd_ = -1;
    TrackNameGroups groups_;
};

} // namespace

std::optional<TrackNameGroups> matchTrackName(std::string_view name) {
    return Matcher(name).run();
}

} // namespace lib3d::detail
