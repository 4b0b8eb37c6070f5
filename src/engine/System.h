#pragma once
// System: the engine's clock and the application's lifecycle state, as class-level operations.
#include <cstdint>
#include <string>

namespace engine {

class System {
public:
    // Wall-clock milliseconds since the epoch: the context's microsecond clock divided by 1000,
    // rounded towards negative infinity. Every engine timestamp is such a value.
    static int64_t currentMilliseconds();
    // The world runs; the page sets it at start and clears it on exit.
    static bool& running();
    // The application's lifecycle state, "resumed" until the page writes another.
    static std::string& appstate();
};

} // namespace engine
