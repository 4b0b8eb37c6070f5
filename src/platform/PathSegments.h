#pragma once
// Lexical path arithmetic shared by the bundle's key confinement and the loaders' reference
// resolution: "/"-separated segments, "." dropped, ".." taking back the segment before it.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Appends the segments of path to parts; false when a ".." finds no segment to take back.
bool appendPathSegments(std::vector<std::string>& parts, std::string_view path);
// The segments joined with "/".
std::string joinPathSegments(const std::vector<std::string>& parts);

} // namespace platform
