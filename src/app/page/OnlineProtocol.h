#pragma once
// The game server's protocol as texts: the request and the disconnect request (one JSON object in
// the form field "position", keys in order, no white space, numbers in the shortest round-trip
// text), the number and id grammar of replies, and the two safe forms of the server's texts: the
// one the screen shows (control characters as U+FFFD, cut with "…") and the one the console
// prints (control characters escaped, cut with "…").
#include "kit/Value.h"

#include <cstddef>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace app::online {

// The longest name and chat text the screen shows; "who" keeps at most this many names; at most
// this many remote players; no coordinate of a reply beyond this magnitude; "resp- " prints at
// most this many characters of the body.
inline constexpr std::size_t kNameChars = 32;
inline constexpr std::size_t kChatChars = 200;
inline constexpr std::size_t kWhoNames = 64;
inline constexpr std::size_t kMaxPlayers = 32;
inline constexpr double kMaxCoordinate = 1'000'000;
inline constexpr std::size_t kConsoleChars = 2'000;

// A reply that cannot be used: what names the fault.
class ReplyFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The shortest decimal text that reads back as the same double: plain decimal with at least one
// digit after the point for magnitudes in [1e-6, 1e21), else exponent form ("1e-7", "1e+21").
std::string doubleText(double v);

// What one poll carries.
struct Request {
    std::string name;
    double x = 0;
    double y = 0;
    double turn = 0;
    std::string action;
    std::vector<std::string> msg;
    std::vector<std::string> commands;
};
std::string requestText(const Request& request);
std::string disconnectText(const std::string& name);

// A number text of a reply: optional white space, an optional sign, digits with an optional
// fraction, an optional exponent, optional white space. A number too small for a double is 0;
// nothing when it does not parse or is too large for a double.
std::optional<double> parseNumber(std::string_view text);
// A message id: a string or a JSON integer whose text is a whole number in decimal (white space
// around allowed). Nothing when it is not one; else whether it is below 0.
std::optional<bool> idBelowZero(const kit::Value& id);
// The id's text form ("12", or the string as given).
std::string idText(const kit::Value& id);

// The screen's form of a server text: control characters (C0, DEL, C1) as U+FFFD, at most
// `maxChars` characters, then "…".
std::string displayText(std::string_view text, std::size_t maxChars);
// The console's form: control characters (and the C1 range) as \u00XX, at most `maxChars`
// characters, then "…".
std::string consoleText(std::string_view text, std::size_t maxChars = kConsoleChars);

} // namespace app::online
