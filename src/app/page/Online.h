#pragma once
// What online play holds for the heads-up display: the received message rows and the chat panel's
// lines. The game-server client itself is part of the page state (Online.cpp).
#include "kit/Value.h"

#include <string>

namespace app {

// One message row of a reply: the sender's id (a string or an integer, as the server sent it) and
// the text.
struct MessageRow {
    kit::Value id;
    std::string text;
};

// One line of the chat panel: the sender's name (empty for a line without a sender, shown in
// white) and the text, both as the server sent them (draw them through online::displayText).
struct ChatLine {
    std::string usename;
    std::string msg;
};

} // namespace app
