#pragma once
// The checks of the configuration asset, and the readers of its numbers. The readers also hold for
// documents that did not pass the checks (tests and callers may build entries by hand): a key that
// is absent, null, not a number or not finite reads as absent.
#include "kit/Value.h"
#include "lib3d/math/Vector3.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine::detail {

// Most copies one placement may ask for, and the largest pool.
inline constexpr double kMaxCopies = 10000;
inline constexpr int64_t kMaxPoolSize = 1000;

// The document with every faulty item left out, one console line each ("<file>: <JSON path>:
// <fault>"). kit::FormatError naming the file when the top level is not an object with an
// "objects" list and a "positions" object holding a "staticpositions" list.
kit::Value checkConfig(kit::Value document, const std::string& file);

// The finite number under the key, or none.
std::optional<double> numberAt(const kit::Map& map, std::string_view key);
// True when the key holds true.
bool isTrue(const kit::Map& map, std::string_view key);
// The text under the key, or empty.
std::string textAt(const kit::Map& map, std::string_view key);
// The number of copies a placement asks for: copies i = 0, 1, ... while i < "n" (1 when absent or
// null); none for an "n" that is not a finite number or above the cap.
int64_t copiesOf(const kit::Map& placement);
// A pool group's "poolsize" when it is a whole number in 0..kMaxPoolSize.
std::optional<int64_t> poolSizeOf(const kit::Map& group);
// The placement's world point: "p"[0], "p"[1] and "p"[2] (0 when "p" has two numbers); none when
// "p" does not start with two finite numbers.
std::optional<lib3d::math::Vector3> pointOf(const kit::Map& placement);

} // namespace engine::detail
