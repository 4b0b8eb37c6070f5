#pragma once
// The desktop's clipboard, as text: the UI's text fields paste from it and copy and cut to it.
// The window system's (SDL's, which needs its video subsystem) or, for tests and headless runs, a
// stand-in held in memory.
#include <memory>
#include <string>

namespace app {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Empty when it holds no text.
    virtual std::string text() = 0;
    virtual void setText(const std::string& text) = 0;
};

std::shared_ptr<Clipboard> makeSdlClipboard();

class FakeClipboard : public Clipboard {
public:
    std::string text() override { return content; }
    void setText(const std::string& text) override { content = text; }

    std::string content;
};

} // namespace app
