#pragma once
// The one console sink that every diagnostic goes through. Lines keep their leading and trailing
// blanks. Tests capture it to compare lines exactly.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

namespace console {
// Writes one line (a newline is added) to the current sink; stdout by default.
void log(std::string_view line);
} // namespace console

// While alive, collects every console line instead of printing it. Captures nest; the innermost
// wins.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // A copy taken under the console's lock: worker threads may log while the caller reads.
    std::vector<std::string> lines() const;
    // How many captured lines equal `line`, and whether one does.
    std::ptrdiff_t count(std::string_view line) const;
    bool contains(std::string_view line) const { return count(line) > 0; }
    void clear();

private:
    friend class ConsoleAccess;
    std::vector<std::string> lines_;
    ConsoleCapture* previous_;
};

} // namespace kit
