/*
 * Sends a logged line either to stdout or into the innermost live capture. Captures form a stack
 * linked through previous_, and one mutex guards both its top and the captured lines.
 */
#include "kit/Console.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace kit {

namespace {
ConsoleCapture* activeCapture = nullptr;
std::mutex consoleMutex; // workers may log too
} // namespace

class ConsoleAccess {
public:
    static void append(ConsoleCapture& c, std::string_view line) { c.lines_.emplace_back(line); }
};

void console::log(std::string_view line) {
    std::lock_guard lock(consoleMutex);
    if (activeCapture != nullptr) {
        ConsoleAccess::append(*activeCapture, line);
        return;
    }
    // The view need not end in a null, so its length is passed. The lock is still held, which
    // keeps lines from two threads apart.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

ConsoleCapture::ConsoleCapture() {
    std::lock_guard lock(consoleMutex);
    previous_ = activeCapture;
    activeCapture = this;
}

ConsoleCapture::~ConsoleCapture() {
    std::lock_guard lock(consoleMutex);
    // Nested captures must end in the reverse order of their making, or this would reinstate the
    // wrong one.
    activeCapture = previous_;
}

std::vector<std::string> ConsoleCapture::lines() const {
    std::lock_guard lock(consoleMutex);
    return lines_;
}

std::ptrdiff_t ConsoleCapture::count(std::string_view line) const {
    std::lock_guard lock(consoleMutex);
    return std::count(lines_.begin(), lines_.end(), line);
}

void ConsoleCapture::clear() {
    std::lock_guard lock(consoleMutex);
    lines_.clear();
}

} // namespace kit
