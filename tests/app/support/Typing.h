#pragma once
// Typing as the window system sends it, in its order: for each key its press, the character it
// typed (when it types one) and its release; a capital with Shift held around it. Tests give the
// events all at once, as a player types within one slow frame.
#include <SDL.h>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

class Typing {
public:
    // Letters a to z, capitals shifted, and spaces.
    Typing& letters(const std::string& text) {
        for (const char c : text) {
            const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const bool shifted = lower != c;
            const auto code = c == ' ' ? SDL_SCANCODE_SPACE
                                       : static_cast<SDL_Scancode>(SDL_SCANCODE_A + (lower - 'a'));
            if (shifted) {
                key(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, true);
            }
            key(lower, code, true);
            SDL_Event e{};
            e.type = SDL_TEXTINPUT;
            std::strncpy(e.text.text, std::string(1, c).c_str(), sizeof e.text.text - 1);
            events.push_back(e);
            key(lower, code, false);
            if (shifted) {
                key(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, false);
            }
        }
        return *this;
    }
    // A key that types nothing (Backspace, End, Enter).
    Typing& tap(SDL_Keycode sym, SDL_Scancode code) {
        key(sym, code, true);
        key(sym, code, false);
        return *this;
    }
    // Ctrl+A: the letter types nothing under Ctrl.
    Typing& selectAll() {
        key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, true);
        tap(SDLK_a, SDL_SCANCODE_A);
        key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, false);
        return *this;
    }

    // A key's press or release alone.
    Typing& key(SDL_Keycode sym, SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = code;
        events.push_back(e);
        return *this;
    }

    std::vector<SDL_Event> events;
};

} // namespace testsupport
