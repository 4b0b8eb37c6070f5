#pragma once
// The files of the asset bundle that the game reads, listed from the bundle's manifest
// (tools/assets/manifest.txt) when the game is built, and what a start over a folder that lacks
// some of them tells the player.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
struct BundleCheck;
}

namespace app {

std::span<const std::string_view> bundleFiles();

// The lines saying which folder was looked at, what it lacks (the first few names and a count) and
// how to point the game at its files; none when nothing is missing.
std::vector<std::string> bundleProblem(const platform::BundleCheck& check);

} // namespace app
