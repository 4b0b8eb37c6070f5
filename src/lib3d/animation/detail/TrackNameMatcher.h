#pragma once
// The track-name pattern as a hand-written matcher. The pattern is
//   ^((?:[^\[\]\.:\/]+[\/:])*)([^\[\]:\/]+)?(?:\.([^\[\]\.:\/]+)(?:\[(.+)\])?)?\.([^\[\]\.:\/]+)(?:\[(.+)\])?$
// and the matcher gives the groups a backtracking matcher gives (ECMAScript rules, on bytes, "."
// matching anything but "\n" and "\r"). A regular-expression engine that recurses per character
// runs out of stack on node names of some ten thousand characters; names come from model files, so
// the matcher works in linear time and constant stack.
//
// Self-contained (no library dependencies), so the fuzz target can build it alone.
#include <array>
#include <optional>
#include <string_view>

namespace lib3d::detail {

struct TrackNameGroups {
    // Groups 1 to 6 at their indexes (index 0 unused); nullopt for a group that took no part.
    std::array<std::optional<std::string_view>, 7> group;
};

// The groups of a whole-name match, or nullopt when the name does not match. The views point into
// `name`.
std::optional<TrackNameGroups> matchTrackName(std::string_view name);

} // namespace lib3d::detail
