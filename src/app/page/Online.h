#pragma once
// Online play: the game-server client of the page (one poll a second while connecting or
// connected), the name prompt that starts a connection, the chat dialog, the disconnect request,
// and what the heads-up display shows of it (the received message rows, the chat panel's lines,
// who is on, the status line). The connection state is the engine's `You.onlinestate` (0 offline,
// 1 name prompt open, 2 connecting, 3 connected).
//
// A connected player whose polls fail stays connected and polls on: after a few failures in a row
// the status line says the connection is lost, and when a reply comes again that it is restored.
// The console names the first failure and the loss once, and the recovery once. A chat text whose
// poll failed is not sent again (the protocol has no message ids, so a poll that timed out after
// the server took it would show it twice, and a line sent minutes later is out of its context):
// the player is told at once, with the text, and may send it again.
#include "kit/Future.h"
#include "kit/Lifetime.h"
#include "kit/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Player;
class Session;
} // namespace engine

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

namespace page {

struct PageContext;
struct PageFlags;
class Rooms;

class Online {
public:
    // New remote players are copies of the rooms' first horn blower.
    Online(PageContext& context, Rooms& rooms);

    // The tick's step: one poll while connecting or connected, none while one is in flight.
    void clientInterval();
    // Clears what the next poll would carry (the action, the chat texts, the "who" request).
    void resetYou();
    kit::Future<void> disconnect();
    void has_connected();
    // A poll while connecting that failed, or whose reply was not the game's: offline again,
    // with the failure on the status line.
    void connectFailed();
    // A poll whose request failed (`error`), carrying the chat texts `unsent`.
    void pollFailed(const std::string& error, const std::vector<std::string>& unsent);
    kit::Future<void> getName();
    kit::Future<std::optional<std::string>> promptDialog(std::string name);
    kit::Future<void> msg();
    kit::Future<std::optional<std::string>> chatDialog();
    // Releases the remote characters and their labels (the page's dispose).
    void dispose();

    std::vector<MessageRow> msgs;
    std::vector<std::string> wholist;
    std::int64_t numplayers = 0;
    std::vector<ChatLine> chatlines;
    std::shared_ptr<engine::Session> _session;
    std::string status;
    std::int64_t lastreply = -1;
    // Remote players now in the scene, and released ones reused before new ones are made.
    std::vector<std::shared_ptr<engine::Player>> players;
    std::vector<std::shared_ptr<engine::Player>> playerpool;
    // The once-only "removed horn" console line has been written.
    bool removedhorn = false;
    // Polls in a row whose request failed while connected; from kLostAfterFailedPolls on, the
    // connection counts as lost until a reply comes.
    int failedpolls = 0;
    static constexpr int kLostAfterFailedPolls = 3;

private:
    // One poll's request, reply and handling.
    kit::Future<void> poll(double x, double y, double turn);
    kit::Future<void> applyReply(std::string body, kit::Lifetime::Watch alive);
    // A reply came: a lost connection is restored.
    void answered();
    void relabel(const std::shared_ptr<engine::Player>& player, const std::string& name);
    void rebuildChatlines();

    PageContext& context_;
    PageFlags& flags_;
    Rooms& rooms_;
};

} // namespace page

} // namespace app
