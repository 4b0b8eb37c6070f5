#include "kit/Console.h"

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
    activeCapture = previous_;
}

} // namespace kit
