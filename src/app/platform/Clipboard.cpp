/*
 * Backs the clipboard interface with SDL's calls, turning its C strings into std::string values
 * the caller owns.
 */
#include "app/platform/Clipboard.h"

#include <SDL.h>

namespace app {

namespace {

class SdlClipboard : public Clipboard {
public:
    std::string text() override {
        char* text = SDL_GetClipboardText();
        if (text == nullptr) {
            return {};
        }
        // SDL gives the caller ownership of the buffer, so the text is copied before SDL_free
        // releases it.
        std::string copy = text;
        SDL_free(text);
        return copy;
    }
    void setText(const std::string& text) override { SDL_SetClipboardText(text.c_str()); }
};

} // namespace

std::shared_ptr<Clipboard> makeSdlClipboard() {
    return std::make_shared<SdlClipboard>();
}

} // namespace app
