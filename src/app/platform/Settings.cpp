/*
 * Builds the game's settings in layers: defaults first, then the JSON file named by
 * ZARVANE_SETTINGS, then the environment variables, a later layer overwriting an earlier one. One
 * table in load ties a file key and a variable to the string they fill, so both passes share it.
 * The seed has no such string: it is gathered as text and parsed once at the end. The contents of
 * the other settings are also checked only after both passes, so a bad address in the file does no
 * harm when a variable replaces it.
 */
#include "app/platform/Settings.h"

#include "app/platform/Installation.h"
#include "kit/Json.h"
#include "kit/Value.h"
#include "platform/LocalFiles.h"
#include "platform/Preferences.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace app {

namespace {

// The targets point into the Settings object being filled, so a table of entries must not outlive
// it.
struct Entry {
    const char* key;     // in the settings file
    const char* env;     // the environment variable
    std::string* target; // null: the seed
};

std::uint64_t parseSeed(const std::string& text, const std::string& where) {
    std::uint64_t seed = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, seed);
    // The whole text has to be digits: "12x" stops at the x, so p is not end, and 2^64 sets ec as
    // out of range. from_chars skips no spaces and takes no sign here, so " 7" and "-1" fail too.
    if (text.empty() || ec != std::errc() || p != end) {
        throw SettingsError(where + ": \"seed\" must be a whole number from 0 to 2^64-1, got \"" +
                            text + "\"");
    }
    return seed;
}

// Settings are a handful of short texts.
constexpr int64_t kMaxSettingsBytes = int64_t(1) << 20;

// The file's text: only a regular file of at most kMaxSettingsBytes, so that a FIFO, a device or a
// file that never ends cannot hold up start-up. kit::Error saying what is wrong.
std::string readSettingsFile(const std::string& path) {
    try {
        const platform::Bytes bytes = platform::readWholeFile(path, kMaxSettingsBytes);
        return std::string(bytes.begin(), bytes.end());
    } catch (const kit::Error& e) {
        // The line already names the file: keep only the fault.
        const std::string prefix = "Cannot read file \"" + path + "\": ";
        const std::string text = e.what();
        // rfind from position 0 is a starts-with test; a text without the prefix passes unchanged.
        // load puts the file's name in front again.
        throw kit::Error(text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text);
    }
}

} // namespace

std::string Settings::defaultAssetRoot(const std::string& programDir) {
    namespace fs = std::filesystem;
    // With an error code is_directory does not throw: a folder that cannot be examined counts as
    // absent, and the installed path is used.
    std::error_code ec;
    const fs::path build = fs::path(programDir) / "bundle";
    if (fs::is_directory(build, ec)) {
        return build.string();
    }
    // Purely textual: /opt/game/bin with ../share/zarvane becomes /opt/game/share/zarvane, whether
    // or not it exists.
    return (fs::path(programDir) / kBundleInstallDir).lexically_normal().string();
}

bool Settings::knownRenderScale(const std::string& text) {
    // Compared as text, not as numbers, so "1.0" and ".5" are refused.
    const auto written = {"auto", "1", "0.75", "0.5"};
    return std::find(written.begin(), written.end(), text) != written.end();
}

Settings Settings::load(const std::function<const char*(const char*)>& getenv,
                        const std::string& programDir) {
    Settings s;
    s.engine.assetRoot = defaultAssetRoot(programDir);
    s.engine.serverUrl = "https://localhost:8443/zarvane";
    s.engine.preferencesPath = platform::defaultPreferencesPath();
    std::string seedText;
    // Kept apart from the text so that a ZARVANE_SEED set to nothing is an error rather than no
    // seed.
    bool hasSeed = false;
    const Entry entries[] = {
            {"assets", "ZARVANE_ASSETS", &s.engine.assetRoot},
            {"serverUrl", "ZARVANE_SERVER_URL", &s.engine.serverUrl},
            {"caBundle", "ZARVANE_CA_BUNDLE", &s.engine.caBundle},
            {"preferences", "ZARVANE_PREFERENCES", &s.engine.preferencesPath},
            {"makerWebAddress", "ZARVANE_MAKER_URL", &s.makerWebAddress},
            {"renderScale", "ZARVANE_RENDER_SCALE", &s.renderScale},
            {"seed", "ZARVANE_SEED", nullptr},
    };

    // An empty ZARVANE_SETTINGS counts as unset, unlike the variables read below.
    if (const char* file = getenv("ZARVANE_SETTINGS"); file != nullptr && *file != '\0') {
        const std::string where = std::string("settings file ") + file;
        kit::Value root;
        try {
            root = kit::parseJson(readSettingsFile(file));
        } catch (const kit::Error& e) {
            throw SettingsError(where + ": " + e.what());
        }
        if (!root.isMap()) {
            throw SettingsError(where + ": must hold a JSON object");
        }
        for (const auto& [key, value] : root.asMap()) {
            const Entry* entry = nullptr;
            for (const Entry& e : entries) {
                if (key == e.key) {
                    entry = &e;
                }
            }
            if (entry == nullptr) {
                throw SettingsError(where + ": unknown setting \"" + key + "\"");
            }
            if (entry->target == nullptr) {
                // JSON numbers stay exact only up to 2^63-1 here (larger ones read as reals, and
                // two seeds could meet): the file's seed stops there; ZARVANE_SEED takes the rest.
                if (!value.isInt() || value.asInt() < 0) {
                    throw SettingsError(where +
                                        ": \"seed\" must be a whole number from 0 to 2^63-1, got " +
                                        kit::toJsonText(value));
                }
                // Back to text, so that ZARVANE_SEED can replace it and both sources end in the
                // same parse.
                seedText = std::to_string(value.asInt());
                hasSeed = true;
            } else if (!value.isString()) {
                throw SettingsError(where + ": \"" + key + "\" must be a text");
            } else {
                *entry->target = value.asString();
            }
        }
    }

    // A variable set to an empty text still overrides the file: an empty ZARVANE_RENDER_SCALE
    // gives the choice back to the player's preference, while an empty ZARVANE_ASSETS fails the
    // check below.
    for (const Entry& e : entries) {
        const char* v = getenv(e.env);
        if (v == nullptr) {
            continue;
        }
        if (e.target == nullptr) {
            seedText = v;
            hasSeed = true;
        } else {
            *e.target = v;
        }
    }
    // A seed from the file is already known to be in range, so only the variable's text can fail
    // here and the name in the message fits.
    if (hasSeed) {
        s.engine.randomSeed = parseSeed(seedText, "setting ZARVANE_SEED");
    }
    if (s.engine.assetRoot.empty()) {
        throw SettingsError("setting \"assets\" must not be empty");
    }
    if (s.engine.preferencesPath.empty()) {
        throw SettingsError("setting \"preferences\" must not be empty");
    }
    if (!s.renderScale.empty() && !knownRenderScale(s.renderScale)) {
        throw SettingsError("setting \"renderScale\" must be auto, 1, 0.75 or 0.5, got \"" +
                            s.renderScale + "\"");
    }
    // Only the prefix is checked, in lower case; the rest of the address is not looked at.
    if (s.engine.serverUrl.rfind("https://", 0) != 0 &&
        s.engine.serverUrl.rfind("http://", 0) != 0) {
        throw SettingsError("setting \"serverUrl\" must be an http:// or https:// address, got \"" +
                            s.engine.serverUrl + "\"");
    }
    return s;
}

} // namespace app
