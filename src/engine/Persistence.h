#pragma once
// Persistence: the engine's face on the preferences store (platform::services().preferences),
// with the game's preference keys. Values keep their kind (double, bool, text); the typed reads
// give the default for a value of another kind or a number that is not finite.
#include "kit/Future.h"
#include "platform/Preferences.h"

#include <concepts>
#include <optional>
#include <string>

namespace engine {

// The preference keys.
namespace prefs {
inline constexpr const char* kTime = "time";
inline constexpr const char* kMusicMute = "musicmute";
inline constexpr const char* kMute = "mute";
inline constexpr const char* kCloud = "cloud";
inline constexpr const char* kWind = "wind";
inline constexpr const char* kRain = "rain";
inline constexpr const char* kFog = "fog";
inline constexpr const char* kCanFly = "canfly";
inline constexpr const char* kPriestBlessing = "priestblessing";
inline constexpr const char* kHasPrayer = "hasprayer";
inline constexpr const char* kPosX = "posx";
inline constexpr const char* kPosY = "posy";
inline constexpr const char* kTurn = "turn";
// The world's render scale the player chose: 1, 0.75 or 0.5 (anything else: automatic).
inline constexpr const char* kRenderScale = "renderscale";
} // namespace prefs

using Preference = platform::PreferenceValue;

class Persistence {
public:
    // The stored value with its kind ("found" + key), or `def` ("not found" + key). A number that
    // is not finite counts as absent (the line still says "found": the key is in the store).
    static kit::Future<std::optional<Preference>> get(const std::string& key,
                                                      std::optional<Preference> def = std::nullopt);
    static kit::Future<double> getDouble(const std::string& key, double def);
    static kit::Future<std::optional<double>> getDouble(const std::string& key);
    static kit::Future<bool> getBool(const std::string& key, bool def);
    static kit::Future<std::string> getText(const std::string& key, std::string def);

    // A double is stored as a double, a bool as a bool, anything else as its text.
    static kit::Future<void> set(const std::string& key, double value);
    static kit::Future<void> set(const std::string& key, bool value);
    static kit::Future<void> set(const std::string& key, std::string value);
    static kit::Future<void> set(const std::string& key, const char* value) {
        return set(key, std::string(value));
    }
    template <std::integral T>
    requires(!std::same_as<T, bool>) static kit::Future<void> set(const std::string& key, T value) {
        return set(key, std::to_string(value));
    }
    // Removes every preference.
    static kit::Future<void> reset();
};

} // namespace engine
