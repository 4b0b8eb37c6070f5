/*
 * Normalises paths by their text alone, without asking the file system: one function folds a path
 * onto a list of segments, the other joins the list with no leading slash.
 */
#include "platform/PathSegments.h"

namespace platform {

// Parts {a, b} with "../c//." become {a, c}. On false, parts keeps the changes made before the
// failing "..".
bool appendPathSegments(std::vector<std::string>& parts, std::string_view path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view part = path.substr(start, end - start);
        if (part == "..") {
            if (parts.empty()) {
                return false;
            }
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        start = end + 1;
    }
    return true;
}

std::string joinPathSegments(const std::vector<std::string>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) {
            out += '/';
        }
        out += parts[i];
    }
    return out;
}

} // namespace platform
