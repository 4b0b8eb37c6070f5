#pragma once
// The one console sink that every diagnostic goes through. Lines keep their leading and trailing blanks.
// Tests capture it to compare lines exactly.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

namespace console {
// Writes one line (a newline is added) to the current sink; stdout by default.
void log(std::string_view line);
} // namespace console

// While alive, collects every console line instead of printing it. Captures nest; the innermost wins.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    void clear() { lines_.clear(); }

private:
    friend class ConsoleAccess;
    std::vector<std::string> lines_;
    ConsoleCapture* previous_;
};

} // namespace kit
