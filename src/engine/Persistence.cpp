/*
 * Reads and writes the game's saved settings in the platform's preferences store. The reads go
 * through one lookup, which logs the key and drops numbers that are not finite, and then pick the
 * value out by its stored kind. They finish at once with a ready future, while the writes and the
 * reset hand back the store's own future, so a caller that needs the result must wait for it.
 */
#include "engine/Persistence.h"

#include "kit/Console.h"
#include "platform/Platform.h"

#include <cmath>

namespace engine {

namespace {

platform::PreferencesStore& store() {
    return platform::services().requirePreferences();
}

std::optional<Preference> lookup(const std::string& key) {
    std::optional<Preference> value = store().get(key);
    kit::console::log((value ? "found" : "not found") + key);
    // The key is in the store, but a number that is not finite counts as absent.
    if (value) {
        if (const double* d = std::get_if<double>(&*value); d && !std::isfinite(*d)) {
            value.reset();
        }
    }
    return value;
}

// Converts nothing: the stored kind must be exactly T, or the default is given. The integer
// overload of set stores 3 as the text "3", so reading that key with getDouble gives the default,
// not 3.
template <class T>
kit::Future<T> typed(const std::string& key, T def) {
    const std::optional<Preference> value = lookup(key);
    if (value) {
        if (const T* v = std::get_if<T>(&*value)) {
            return kit::readyFuture<T>(*v);
        }
    }
    return kit::readyFuture<T>(std::move(def));
}

} // namespace

kit::Future<std::optional<Preference>> Persistence::get(const std::string& key,
                                                        std::optional<Preference> def) {
    std::optional<Preference> value = lookup(key);
    return kit::readyFuture<std::optional<Preference>>(value ? value : def);
}

kit::Future<double> Persistence::getDouble(const std::string& key, double def) {
    return typed<double>(key, def);
}

kit::Future<std::optional<double>> Persistence::getDouble(const std::string& key) {
    // An empty result covers three cases alike: no such key, a value of another kind and a number
    // that is not finite.
    const std::optional<Preference> value = lookup(key);
    std::optional<double> out;
    if (value) {
        if (const double* d = std::get_if<double>(&*value)) {
            out = *d;
        }
    }
    return kit::readyFuture<std::optional<double>>(out);
}

kit::Future<bool> Persistence::getBool(const std::string& key, bool def) {
    return typed<bool>(key, def);
}

kit::Future<std::string> Persistence::getText(const std::string& key, std::string def) {
    return typed<std::string>(key, std::move(def));
}

kit::Future<void> Persistence::set(const std::string& key, double value) {
    return store().set(key, value);
}

kit::Future<void> Persistence::set(const std::string& key, bool value) {
    return store().set(key, value);
}

kit::Future<void> Persistence::set(const std::string& key, std::string value) {
    return store().set(key, std::move(value));
}

kit::Future<void> Persistence::reset() {
    return store().clear();
}

} // namespace engine
