/*
 * Words a finished bundle check for the player, working from the check's fields alone. A complete
 * check returns early with no lines. A missing root gives two lines and an incomplete folder
 * three, with the hint on setting the folder last in both cases.
 */
#include "app/BundleFiles.h"

#include "platform/AssetBundle.h"

namespace app {

namespace {

// Enough names to tell a wrong folder from one that lost a few files.
constexpr std::size_t kNamesShown = 5;

} // namespace

std::vector<std::string> bundleProblem(const platform::BundleCheck& check) {
    if (check.complete()) {
        return {};
    }
    std::vector<std::string> lines;
    // Without the root folder the count and the names are left out; they are given only for a
    // folder that exists.
    if (!check.rootFound) {
        lines.push_back("The game's files are not where it looked: there is no folder \"" +
                        check.root + "\".");
    } else {
        lines.push_back("The game's files in \"" + check.root +
                        "\" are incomplete: " + std::to_string(check.missing.size()) + " of " +
                        std::to_string(check.needed) + " are missing or empty.");
        std::string names = "Missing: ";
        for (std::size_t i = 0; i < check.missing.size() && i < kNamesShown; ++i) {
            names += (i == 0 ? "" : ", ") + check.missing[i];
        }
        // With 8 missing, five names are followed by " and 3 more"; with exactly 5, nothing is
        // added. The test also keeps the unsigned subtraction from wrapping.
        if (check.missing.size() > kNamesShown) {
            names += " and " + std::to_string(check.missing.size() - kNamesShown) + " more";
        }
        lines.push_back(names + ".");
    }
    lines.push_back("Point the game at its files with the environment variable ZARVANE_ASSETS, or "
                    "with \"assets\" in the settings file named by ZARVANE_SETTINGS. An installed "
                    "game keeps them in <prefix>/share/zarvane, a build in <build>/bundle.");
    return lines;
}

} // namespace app
