#pragma once
// The game's settings: where the assets are, the game server and its CA bundle, the preferences
// file, the random seed, the maker's web address and the world's render scale. Read from ZARVANE_*
// environment variables over an optional JSON file named by ZARVANE_SETTINGS (a regular file of at
// most 1 MiB); a malformed file or value is a SettingsError whose text names it (start-up prints it
// and ends with status 2). The seed is a whole number: from 0 to 2^64-1 in ZARVANE_SEED, from 0 to
// 2^63-1 in the file (JSON numbers beyond that are not kept exact).
#include "engine/World.h"
#include "kit/Errors.h"

#include <functional>
#include <optional>
#include <string>

namespace app {

class SettingsError : public kit::Error {
public:
    using kit::Error::Error;
};

struct Settings {
    engine::Settings engine;
    std::string makerWebAddress;
    // The scale of the window's size the world is drawn at: "auto", "1", "0.75" or "0.5"; empty
    // leaves it to the player's preference (automatic without one).
    std::string renderScale;
    // Whether `text` is one of the render scale's written forms (empty is not).
    static bool knownRenderScale(const std::string& text);

    // `getenv` answers one variable (null when unset); `programDir` is the folder of the program,
    // which finds the bundle by defaultAssetRoot. Throws SettingsError.
    static Settings load(const std::function<const char*(const char*)>& getenv,
                         const std::string& programDir);
    // The bundle a build made beside its program (<build>/bundle) when that folder is there, else
    // the installed game's, found from the program's folder (<prefix>/bin/../share/zarvane), so an
    // installed tree may move as a whole.
    static std::string defaultAssetRoot(const std::string& programDir);
};

} // namespace app
