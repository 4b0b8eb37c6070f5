// Online play: the game-server client of the page (one poll a second while connecting or
// connected), the name prompt that starts a connection, the chat dialog, the disconnect request.
//
// The server's texts are untrusted: names, chat texts and "who" entries are kept as sent for the
// display, which draws them as plain text through online::displayText; every console line that
// holds one goes through online::consoleText; the cookie and the request are never printed. A
// reply is bounded (32 remote players, 64 "who" names, coordinates within ±1,000,000) and any
// fault ends its handling where it is found, keeping what was applied before.
#include "app/page/Online.h"

#include "app/page/OnlineProtocol.h"
#include "app/page/PageContext.h"
#include "app/page/Rooms.h"
#include "app/ui/Ui.h"
#include "engine/Actor.h"
#include "engine/Camera.h"
#include "engine/Input.h"
#include "engine/Mob.h"
#include "engine/Session.h"
#include "engine/Space.h"
#include "engine/System.h"
#include "engine/World.h"
#include "engine/You.h"
#include "kit/Console.h"
#include "kit/Json.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/materials/Material.h"
#include "lib3d/objects/Sprite.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace app::page {

namespace {

using Obj = std::shared_ptr<lib3d::Object3D>;
using online::ReplyFault;

// The default names of the name prompt; "Joshua" stands twice, so it comes up twice as often.
constexpr const char* kDefaultNames[] = {
        "Phannias", "Mattathias", "Joshua",    "Ananus",   "Joseph", "Ishmael",    "Jonathan",
        "Ananias",  "Josephus",   "Elioneus",  "Matthias", "Simon",  "Theophilus", "Eleazar",
        "Joazer",   "Ananelus",   "Antigonus", "Simeon",   "Jason",  "Onias",      "Johannan",
        "Joiada",   "Eliashib",   "Joiakim",   "Ezra",     "Joshua"};
// Taken from the array, so a name can be added or dropped without touching the pick in getName().
constexpr std::size_t kDefaultNameCount = std::size(kDefaultNames);

// Chosen by the number of players modulo 3 when a figure is copied; null keeps the template's own
// texture.
constexpr const char* kSkins[] = {nullptr, "assets/actors/shofar/shofar2.jpg",
                                  "assets/actors/shofar/shofar3.jpg"};
// Read with the same index as kSkins, so the two arrays must keep the same length.
constexpr const char* kCopyLines[] = {"shofariii", "shofarii", "shofar"};
// A label's height in the character's own units.
constexpr double kLabelHeight = 100;
// How many message rows are kept.
constexpr std::size_t kMessageRows = 6;
// The status lines after a connection that failed, after polls that failed in a row while
// connected, and when a reply comes again (shown for a few seconds, long enough to be read at one
// frame a second).
constexpr const char* kConnectFailed = "Could not connect to the game";
constexpr const char* kConnectionLost = "Connection to the game lost";
// answered() also compares the status with this text, to clear the line only while it is still the
// one shown.
constexpr const char* kConnectionRestored = "Connection to the game restored";
constexpr std::int64_t kRestoredShownMs = 3000;
// How much of an unsent chat text the notice shows.
constexpr std::size_t kUnsentChars = 40;

// Material icons.
constexpr const char* kIconCancel = "\xEE\x97\x89"; // U+E5C9
constexpr const char* kIconSend = "\xEE\x85\xA3";   // U+E163

// Two decimals for the console. snprintf keeps within the buffer, so a number longer than 63
// characters is cut short instead of overrunning it.
std::string fixed2(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// Rows are counted from 0: what "user row", i 2 and fault "is not an array of 7 items" give "user
// row 2: is not an array of 7 items".
std::string indexed(const char* what, std::size_t i, const char* fault) {
    return std::string(what) + " " + std::to_string(i) + ": " + fault;
}

// An action that the character lacks leaves it as it is: that is no fault of the reply. The
// engine's error names the character by its remote name, so it is printed escaped.
kit::Future<void> play(Obj actor, std::string name, engine::ActionOptions options = {}) {
    try {
        // The arguments are taken by value because they must outlive the caller's own while this
        // waits. Since the error ends here, applyReply() and getName() simply go on with their
        // next step.
        co_await engine::Actor::playAction(actor, name, options);
    } catch (const std::exception& e) {
        kit::console::log("online: the action " + name +
                          " failed: " + online::consoleText(e.what()));
    }
}

// Same handling as play(), for an action that is followed by another, such as a wave that goes
// back to idle.
kit::Future<void> playThen(Obj actor, std::string first, std::string then) {
    try {
        co_await engine::Actor::playActionThen(actor, first, then);
    } catch (const std::exception& e) {
        kit::console::log("online: the action " + first +
                          " failed: " + online::consoleText(e.what()));
    }
}

// The label is made in the background; its failure is reported without the text.
kit::Future<void> label(Obj actor, std::string text) {
    try {
        // relabel() starts this without awaiting it, so no caller would receive an exception; it
        // has to be caught here.
        co_await engine::Mob::setText(std::move(actor), text, kLabelHeight);
    } catch (const std::exception&) {
        kit::console::log("online: a name label could not be made");
    }
}

// Removes the character's sprites (its labels), last first, releasing their images.
void removeLabels(lib3d::Object3D& actor) {
    // A copy of the list, because remove() below changes the actor's children while the loop runs.
    const std::vector<Obj> children = actor.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto sprite = lib3d::as<lib3d::Sprite>(*it);
        if (!sprite) {
            continue;
        }
        actor.remove(sprite);
        // The texture is reached through the material, so it is disposed of first. A material
        // value that holds no object is passed over.
        if (auto material = sprite->material.isObject() ? sprite->material.get<lib3d::Material>()
                                                        : nullptr) {
            if (material->map) {
                material->map->dispose();
            }
            material->dispose();
        }
    }
    actor.extra().erase("namesprite");
}

// Gives a reference into the row, valid as long as the row is. The index is not checked here: the
// caller must have made sure that the row is long enough, as applyReply() does with its test for 7
// items. `what` is the fault's wording.
const std::string& textItem(const kit::List& row, std::size_t i, std::size_t rowIndex,
                            const char* what) {
    if (!row[i].isString()) {
        throw ReplyFault(indexed("user row", rowIndex, what));
    }
    return row[i].asString();
}

// Coordinates arrive as strings. The three steps, string, number and range, each have a fault of
// their own that names the row and the axis; a value exactly at the limit still passes.
double coordinate(const kit::List& row, std::size_t i, std::size_t rowIndex, const char* name) {
    const std::string& text =
            textItem(row, i, rowIndex, (std::string(name) + " is not a string").c_str());
    const std::optional<double> v = online::parseNumber(text);
    if (!v) {
        throw ReplyFault(
                indexed("user row", rowIndex, (std::string(name) + " is not a number").c_str()));
    }
    if (std::abs(*v) > online::kMaxCoordinate) {
        throw ReplyFault(
                indexed("user row", rowIndex, (std::string(name) + " is out of range").c_str()));
    }
    return *v;
}

// Switched on while a text dialog is open and off once it is answered. Does nothing when the
// surface has no current state.
void setSkipFocus(bool on) {
    if (engine::DomLikeListenableState* surface = surfaceKey()->currentState.get()) {
        surface->skipFocus = on;
    }
}

} // namespace

Online::Online(PageContext& context, Rooms& rooms)
    : context_(context), flags_(context.flags), rooms_(rooms) {}

// One tick of the poll timer. pollready lets a single poll be under way at a time: while a reply
// is awaited or being applied, further ticks return at once, so a slow server gets fewer polls and
// not a queue of them.
void Online::clientInterval() {
    if (engine::System::appstate() != "resumed" || !flags_.pollready) {
        return;
    }
    // Taken before the state is known, so each way out must give it back: the offline branch below
    // does so itself, and poll() does when it ends.
    flags_.pollready = false;
    const lib3d::Vector3 p = engine::You::getWorldPos();
    const double turn = engine::Camera::turn();
    kit::console::log("pos: " + fixed2(p.x) + ", " + fixed2(p.y) + ", t" + fixed2(turn));
    const std::int64_t state = engine::You::state().onlinestate;
    // The values of onlinestate: 0 is offline, 1 the name prompt being open, 2 connecting and 3
    // connected. Polls go out in the last two.
    if (state != 2 && state != 3) {
        flags_.pollready = true;
        return;
    }
    // Not awaited. poll() catches the failures of the request and the reply itself and sets
    // pollready again.
    poll(p.x, p.y, turn);
}

// Sends the player's state and applies the answer. The page may go during any wait, so after each
// one the watch is tested before a member is touched.
kit::Future<void> Online::poll(double x, double y, double turn) {
    kit::Lifetime::Watch alive = context_.alive;
    engine::YouState& you = engine::You::state();
    // Takes the action and the messages before resetYou() empties them. The request keeps its own
    // messages, which pollFailed() needs to tell the player what was not sent.
    online::Request request{you.name, x, y, turn, you.action, you.msg, {}};
    if (you.actions["who"]) {
        request.commands.emplace_back("who");
    }
    // Repeated with each poll until a usable reply moves the state to 3.
    if (you.onlinestate == 2) {
        request.commands.emplace_back("connecting");
    }
    // What this poll carries is never sent twice, whatever its outcome.
    resetYou();
    // Needs a reply as well as the state: disconnect() puts lastreply to -1, so an earlier
    // connection's reply does not count.
    flags_.showonline = you.onlinestate == 3 && lastreply > 0;
    context_.ui.requestFrame();

    engine::FormFields fields;
    fields.set("position", online::requestText(request));
    // A pointer of the coroutine's own keeps the session alive until the answer is in, whatever
    // happens to the member meanwhile.
    std::shared_ptr<engine::Session> session = _session;
    std::string body;
    try {
        const platform::HttpResponse reply = co_await session->post(std::move(fields));
        if (reply.body) {
            body.assign(reply.body->begin(), reply.body->end());
        }
    } catch (const std::exception& e) {
        if (!alive.expired()) {
            pollFailed(e.what(), request.msg);
            // Without this a single failed request would end the polling for good.
            flags_.pollready = true;
        }
        co_return;
    }
    if (alive.expired()) {
        co_return;
    }
    // Any answer ends a run of failed polls, even one that turns out unusable below, because the
    // server has been reached.
    answered();
    kit::console::log("resp- " + online::consoleText(body));
    // An empty body changes nothing: while connecting, the state stays 2 and the next tick asks
    // again.
    if (!body.empty()) {
        try {
            co_await applyReply(body, alive);
        } catch (const ReplyFault& fault) {
            if (!alive.expired()) {
                // The faults thrown in applyReply() and its helpers here are made of fixed words
                // and row numbers, with none of the server's text in them.
                kit::console::log(std::string("online: the reply is not usable: ") + fault.what());
                // Has an effect only while connecting. Once connected, an unusable reply is logged
                // and the next poll goes out as usual.
                connectFailed();
            }
        } catch (const std::exception& e) {
            if (!alive.expired()) {
                kit::console::log(std::string("online: the reply could not be applied: ") +
                                  online::consoleText(e.what()));
                connectFailed();
            }
        }
    }
    if (!alive.expired()) {
        // Given back after the reply is fully applied and not when it arrives, so that two replies
        // never change the players in turns across their waits.
        flags_.pollready = true;
    }
}

// Applies one reply in order: connection, "who", "player_pos", "num_players", messages, players,
// chat lines. The first three keys after the connection are optional; "msg" and "users" must be in
// every reply. The body is held by value because the coroutine outlives the call.
kit::Future<void> Online::applyReply(std::string body, kit::Lifetime::Watch alive) {
    engine::YouState& you = engine::You::state();
    ui::Ui& ui = context_.ui;
    // Remembered now, because the state changes to 3 further down.
    const bool connecting = you.onlinestate == 2;
    // While connected, any body that is not empty counts as a reply, even one that proves faulty.
    // While connecting, the time is set only after the keys have been checked.
    if (!connecting) {
        lastreply = engine::System::currentMilliseconds();
    }
    kit::Value reply;
    try {
        reply = kit::parseJson(body);
    } catch (const std::exception&) {
        throw ReplyFault("the body is not JSON");
    }
    if (!reply.isMap()) {
        throw ReplyFault("the body is not a JSON object");
    }
    // Refers into `reply`, a local of the coroutine, and so stays valid across the waits below.
    const kit::Map& keys = reply.asMap();
    if (connecting) {
        // Only the game's own reply connects: an error page or another service's answer is a
        // failed connection.
        if (keys.find("users") == nullptr || keys.find("msg") == nullptr) {
            throw ReplyFault("the reply is not the game's");
        }
        lastreply = engine::System::currentMilliseconds();
        // From here on the connection stands: a fault later in this same reply no longer counts as
        // a failed connection, since connectFailed() acts on state 2 alone.
        you.onlinestate = 3;
        status = "Connected";
        ui.requestFrame();
        // "Connected" is shown for one second before has_connected() clears it.
        context_.loop.runAfter(1000, [this, alive] {
            if (!alive.expired()) {
                has_connected();
            }
        });
        if (!removedhorn) {
            removedhorn = true;
            kit::console::log("removed horn");
        }
    }

    if (const kit::Value* who = keys.find("who")) {
        if (!who->isList()) {
            throw ReplyFault("\"who\" is not an array");
        }
        std::vector<std::string> names;
        for (const kit::Value& item : who->asList()) {
            if (!item.isString()) {
                throw ReplyFault("a \"who\" item is not a string");
            }
            // Names past the limit are dropped but still have to be strings. With a limit of 64, a
            // list of 70 keeps the first 64, and a number in place 70 refuses the whole list,
            // leaving the old one.
            if (names.size() < online::kWhoNames) {
                names.push_back(item.asString());
            }
        }
        wholist = std::move(names);
        ui.requestFrame();
    }

    if (const kit::Value* pos = keys.find("player_pos")) {
        if (!pos->isList() || pos->asList().size() < 2) {
            throw ReplyFault("\"player_pos\" is not an array of two reals");
        }
        // Both values are checked before the camera moves, so a bad second one does not leave it
        // half placed. An item held as an integer is refused, and items after the second are
        // ignored.
        double xy[2];
        for (int i = 0; i < 2; ++i) {
            const kit::Value& v = pos->asList()[static_cast<std::size_t>(i)];
            if (!v.isDouble()) {
                throw ReplyFault("a \"player_pos\" item is not a real");
            }
            xy[i] = v.asDouble();
            if (!std::isfinite(xy[i]) || std::abs(xy[i]) > online::kMaxCoordinate) {
                throw ReplyFault("a \"player_pos\" item is out of range");
            }
        }
        // The player has no figure among the remote ones; the server moves the player by placing
        // the camera.
        engine::Space::worldToLocalSurfaceObj(context_.camera, xy[0], xy[1],
                                              engine::Camera::cameraoffset());
    }

    if (const kit::Value* count = keys.find("num_players")) {
        if (!count->isInt()) {
            throw ReplyFault("\"num_players\" is not an integer");
        }
        numplayers = count->asInt();
        ui.requestFrame();
    }

    // The message rows are checked as a whole before any is kept.
    const kit::Value* msgValue = keys.find("msg");
    // The check at connecting covers the first reply only, so the key is tested here for the later
    // ones.
    if (msgValue == nullptr) {
        throw ReplyFault("\"msg\" is missing");
    }
    if (!msgValue->isList()) {
        throw ReplyFault("\"msg\" is not an array");
    }
    std::vector<MessageRow> rows;
    const kit::List& msgList = msgValue->asList();
    for (std::size_t i = 0; i < msgList.size(); ++i) {
        const kit::Value& row = msgList[i];
        if (!row.isList() || row.asList().size() < 2) {
            throw ReplyFault(indexed("message row", i, "is not an array of at least 2 items"));
        }
        const kit::List& items = row.asList();
        // Asks whether there is an answer, not what it is: idBelowZero() gives an empty optional
        // for an id that is no whole number. An id of 5 passes, with the answer false.
        if (!online::idBelowZero(items[0])) {
            throw ReplyFault(indexed("message row", i, "the id is not a whole number"));
        }
        if (!items[1].isString()) {
            throw ReplyFault(indexed("message row", i, "the text is not a string"));
        }
        rows.push_back(MessageRow{items[0], items[1].asString()});
    }
    // Appends the new rows and then drops the oldest: 5 kept rows and 3 new ones make 8, so the
    // first 2 go.
    msgs.insert(msgs.end(), rows.begin(), rows.end());
    if (msgs.size() > kMessageRows) {
        msgs.erase(msgs.begin(), msgs.end() - kMessageRows);
    }

    // Leavers: every player whose id is in none of the rows shown.
    const kit::Value* usersValue = keys.find("users");
    if (usersValue == nullptr) {
        throw ReplyFault("\"users\" is missing");
    }
    if (!usersValue->isList()) {
        throw ReplyFault("\"users\" is not an array");
    }
    const kit::List& users = usersValue->asList();
    // Rows past the limit are neither read nor checked. With a limit of 32, a reply of 40 users
    // shows 32 and logs 8.
    const std::size_t shown = std::min(users.size(), online::kMaxPlayers);
    if (users.size() > shown) {
        kit::console::log("online: " + std::to_string(users.size() - shown) +
                          " players beyond the first " + std::to_string(shown) + " are not shown");
    }
    // All the ids are gathered before anyone is removed, so a malformed row ends the reply with
    // the players as they were.
    std::vector<std::string> ids;
    for (std::size_t r = 0; r < shown; ++r) {
        if (!users[r].isList() || users[r].asList().size() < 7) {
            throw ReplyFault(indexed("user row", r, "is not an array of 7 items"));
        }
        ids.push_back(textItem(users[r].asList(), 0, r, "the id is not a string"));
    }
    // Runs from the back, so that erasing an entry does not shift those still to be visited. The
    // test comes before the decrement, which lets the unsigned index end at 0.
    for (std::size_t k = players.size(); k-- > 0;) {
        if (std::find(ids.begin(), ids.end(), players[k]->id) == ids.end()) {
            context_.scene->remove(players[k]->actor);
            // Leavers keep their figures for the next player to join, which saves copying the
            // template again. The pointer goes into the pool before erase() takes it out of the
            // list.
            playerpool.push_back(players[k]);
            players.erase(players.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }

    for (std::size_t r = 0; r < shown; ++r) {
        const kit::List& row = users[r].asList();
        const std::string id = row[0].asString();
        const std::string name = textItem(row, 1, r, "the name is not a string");
        // The row is read whole before it takes a character, so a faulty row leaves none behind.
        const double x = coordinate(row, 2, r, "x");
        const double y = coordinate(row, 3, r, "y");
        // Called for its checks alone; the figure is set on the surface, so z itself is not used.
        coordinate(row, 4, r, "z");
        const std::optional<double> turn =
                online::parseNumber(textItem(row, 5, r, "the turn is not a string"));
        if (!turn) {
            throw ReplyFault(indexed("user row", r, "the turn is not a number"));
        }
        // One player per id: the row's own, else one that takes the id before anything can fail.
        // So the players never outnumber the ids shown, whatever replies came before.
        const auto own = std::find_if(players.begin(), players.end(),
                                      [&](const auto& pl) { return pl->id == id; });
        const bool known = own != players.end();
        std::shared_ptr<engine::Player> player = known ? *own : nullptr;
        if (!player) {
            if (!playerpool.empty()) {
                // The one that left first is reused first. It still carries its old label and name
                // until relabel() runs below.
                player = playerpool.front();
                playerpool.erase(playerpool.begin());
            } else {
                // The first horn blower is the template; it stays the quest's own figure.
                const Obj source = rooms_._shofar;
                // Not a ReplyFault, since the reply is in order: poll() logs it as a reply that
                // could not be applied.
                if (!source) {
                    throw std::runtime_error("the horn blower to copy is missing");
                }
                // Goes by the players present now: 0 gives the template's own look, 1 and 2 the
                // other two textures, and 3 starts again.
                const std::size_t n = players.size() % 3;
                engine::CopyActorOptions options;
                if (kSkins[n] != nullptr) {
                    options.texture = kSkins[n];
                }
                kit::console::log(std::string(kCopyLines[n]) + source->describe());
                const Obj copy = co_await engine::Actor::copyActor(source, options);
                // Copying takes a wait, so the page may have gone; the copy is then dropped before
                // it reaches the scene.
                if (alive.expired()) {
                    co_return;
                }
                // The template may be hidden by distance; its copies show wherever they are.
                copy->visible = true;
                player = std::make_shared<engine::Player>(copy);
            }
            player->id = id;
            context_.scene->add(player->actor);
            players.push_back(player);
        }
        // True for a new figure, a pooled one and a changed name. A pooled figure is relabelled
        // even if the name happens to match, because `known` is false for it.
        const bool relabelled = !(known && player->name == name);
        if (relabelled) {
            relabel(player, name);
        }
        const Obj actor = player->actor;
        // Where the figure stands now, read before it is moved; the distance below is measured
        // from here.
        const lib3d::Vector3 current = engine::Space::localToWorldObj(*actor);
        player->name = name;
        if (relabelled) {
            // A figure that has just taken on a player starts over from idle, whatever it was
            // playing before.
            co_await engine::Actor::stopAnimations(actor);
            if (alive.expired()) {
                co_return;
            }
            co_await play(actor, "idle");
            if (alive.expired()) {
                co_return;
            }
            // Placed at once: any glide in progress ends.
            engine::Space::removeObjectFromLerp(actor);
            engine::Space::worldToLocalSurfaceObj(actor, x, y, 0);
        } else {
            // Compares where the figure stands with where the server puts it, height left out.
            // From x 1.00 to 1.05 is 0.05, above 0.01, so it starts walking; when a later poll
            // finds it arrived, it goes to idle2. The walking flag keeps the same action from
            // being started anew with every poll.
            const double d = std::hypot(x - current.x, y - current.y);
            engine::ActionOptions stepping;
            stepping.duration = 1.0;
            stepping.stopallactions = true;
            if (d > 0.01 && !player->walking) {
                kit::console::log("is walking");
                player->walking = true;
                co_await play(actor, "walk", stepping);
            } else if (d < 0.01 && player->walking) {
                kit::console::log("is not walking");
                player->walking = false;
                co_await play(actor, "idle2", stepping);
            }
            if (alive.expired()) {
                co_return;
            }
            // Glides instead of jumping, so that one position a second looks like steady movement.
            engine::Space::worldToLocalSurfaceObjLerp(actor, x, y, 0, 1.0);
        }
        // Unlike the other items, this one is optional in kind: a value that is not a string is
        // ignored and is no fault.
        if (row[6].isString() && row[6].asString() == "wave") {
            kit::console::log("wave");
            // The wave replaces the walk, so the flag is cleared; a player still moving at the
            // next poll is then set walking again.
            player->walking = false;
            co_await playThen(actor, "wave", "idle2");
            if (alive.expired()) {
                co_return;
            }
        }
        engine::Space::objTurn(actor, *turn);
    }

    // Comes after the players, so that a message from someone who joined in this very reply finds
    // the name. If a user row was faulty, the new messages are already kept, but their lines wait
    // for the next reply that gets this far.
    rebuildChatlines();
}

// The old labels go first, or the new one would stand among them. The full name is kept in the
// extra data, while the label shows it shortened by displayText().
void Online::relabel(const std::shared_ptr<engine::Player>& player, const std::string& name) {
    removeLabels(*player->actor);
    player->actor->extra().set("mobname", kit::Value(name));
    // An empty name has no label (no image can be made of it).
    if (!name.empty()) {
        label(player->actor, online::displayText(name, online::kNameChars));
    }
}

// Makes all the lines afresh from the kept rows, because a player's name can change or the player
// can leave between two replies.
void Online::rebuildChatlines() {
    kit::List rows;
    for (const MessageRow& row : msgs) {
        rows.emplace_back(kit::List{row.id, kit::Value(row.text)});
    }
    kit::console::log("msgs" + online::consoleText(kit::toJsonText(kit::Value(std::move(rows)))));
    std::vector<ChatLine> lines;
    for (const MessageRow& row : msgs) {
        // An id below zero marks a line without a sender. The rows were checked when they were
        // taken in, so the fallback to false is a mere precaution.
        if (online::idBelowZero(row.id).value_or(false)) {
            lines.push_back(ChatLine{"", row.text});
            continue;
        }
        // A numeric id never names a remote player; a sender not among them is the player.
        std::string name;
        if (row.id.isString()) {
            for (std::size_t k = players.size(); k-- > 0;) {
                if (players[k]->id == row.id.asString()) {
                    name = players[k]->name;
                    break;
                }
            }
        }
        if (name.empty()) {
            name = engine::You::state().name;
        }
        kit::console::log("added msg for " + online::consoleText(name, online::kNameChars) + " id" +
                          online::consoleText(online::idText(row.id), online::kNameChars));
        lines.push_back(ChatLine{name, row.text});
    }
    // Replaced in one go, once all the lines are ready.
    chatlines = std::move(lines);
    context_.ui.requestFrame();
}

// Does nothing unless a connection is being made, so callers can use it after any failure without
// looking at the state.
void Online::connectFailed() {
    engine::YouState& you = engine::You::state();
    if (you.onlinestate != 2) {
        return;
    }
    // Offline again: the toolbar offers the connection once more, and the way out as ever.
    you.onlinestate = 0;
    flags_.showonline = false;
    status = kConnectFailed;
    context_.ui.requestFrame();
}

// Ends an attempt to connect at its first failure, but rides out failures once connected: the
// state stays 3, the polls go on, and answered() picks up the first reply that comes.
void Online::pollFailed(const std::string& error, const std::vector<std::string>& unsent) {
    // These messages have left the player's queue and will not go out again, so each one gets a
    // notice.
    for (const std::string& text : unsent) {
        context_.ui.toast("Not sent, the game server did not answer: " +
                          online::displayText(text, kUnsentChars));
    }
    if (engine::You::state().onlinestate != 3) {
        kit::console::log("online: the poll failed: " + error);
        connectFailed();
        return;
    }
    ++failedpolls;
    // Only the first failure of a run and the one that reaches the limit are logged, so that a
    // long outage does not add a console line every second.
    if (failedpolls == 1) {
        kit::console::log("online: the poll failed: " + error);
    }
    // Tested for equality, so the loss is reported once in a run and not again with each further
    // failure.
    if (failedpolls == kLostAfterFailedPolls) {
        kit::console::log("online: the connection to the game server is lost (" +
                          std::to_string(failedpolls) +
                          " polls in a row failed, the last: " + error + ")");
        status = kConnectionLost;
        context_.ui.requestFrame();
    }
}

// Reads the run's length and sets it to 0 in one step. A run shorter than kLostAfterFailedPolls
// was never shown as a loss, so it ends without a word.
void Online::answered() {
    const int failed = std::exchange(failedpolls, 0);
    if (failed < kLostAfterFailedPolls || engine::You::state().onlinestate != 3) {
        return;
    }
    kit::console::log("online: the connection to the game server is restored after " +
                      std::to_string(failed) + " failed polls");
    status = kConnectionRestored;
    context_.ui.requestFrame();
    context_.loop.runAfter(kRestoredShownMs, [this, alive = context_.alive] {
        // The status may have changed in the meantime, for instance through a disconnect; a newer
        // line must not be wiped.
        if (!alive.expired() && status == kConnectionRestored) {
            status = "";
            context_.ui.requestFrame();
        }
    });
}

void Online::has_connected() {
    status = "";
    context_.ui.requestFrame();
}

// Clears what is meant for one poll only: the action, the messages and the "who" question. The
// player's name stays.
void Online::resetYou() {
    engine::YouState& you = engine::You::state();
    you.action = "";
    you.msg = {};
    you.actions["who"] = false;
}

// Goes offline on this side first and tells the server afterwards, so the player is out at once
// even if the request is slow or fails. With the state at 0, clientInterval() sends no more polls.
kit::Future<void> Online::disconnect() {
    engine::YouState& you = engine::You::state();
    if (you.onlinestate != 3 || !_session) {
        co_return;
    }
    kit::Lifetime::Watch alive = context_.alive;
    lastreply = -1;
    failedpolls = 0;
    flags_.showonline = false;
    you.onlinestate = 0;
    status = "";
    chatlines.clear();
    msgs.clear();
    wholist.clear();
    context_.ui.requestFrame();
    engine::FormFields fields;
    fields.set("position", online::disconnectText(you.name));
    resetYou();
    std::shared_ptr<engine::Session> session = _session;
    try {
        co_await session->post(std::move(fields));
    } catch (const std::exception& e) {
        if (!alive.expired()) {
            kit::console::log(std::string("online: the disconnect request failed: ") + e.what());
        }
        co_return;
    }
    if (!alive.expired()) {
        context_.ui.toast("You disconnected from the game");
    }
}

// Leads from offline through the prompt to connecting. It does not contact the server itself:
// setting the state to 2 at the end lets the next tick of clientInterval() send the first poll.
kit::Future<void> Online::getName() {
    engine::YouState& you = engine::You::state();
    if (you.onlinestate != 0) {
        co_return;
    }
    kit::Lifetime::Watch alive = context_.alive;
    // Set before the prompt opens, so that a second call returns at once and does not open another
    // one.
    you.onlinestate = 1;
    // A failed connection's line goes with the next try.
    status = "";
    failedpolls = 0;
    setSkipFocus(true);
    context_.ui.requestFrame();
    // With 26 names, a random() of 0.5 gives 13, "Eleazar". The min() below keeps the index at 25
    // should random() ever return 1.
    const auto pick = static_cast<std::size_t>(
            std::floor(engine::World::current().random() * static_cast<double>(kDefaultNameCount)));
    const std::optional<std::string> name =
            co_await promptDialog(kDefaultNames[std::min(pick, kDefaultNameCount - 1)]);
    if (alive.expired()) {
        co_return;
    }
    setSkipFocus(false);
    context_.ui.requestFrame();
    // Cancelling and leaving the field empty are treated alike: the state goes back to 0, so the
    // prompt can be opened again.
    if (!name || name->empty()) {
        you.onlinestate = 0;
        context_.ui.requestFrame();
        co_return;
    }
    status = "Connecting...";
    you.name = *name;
    context_.ui.requestFrame();
    msgs.clear();
    wholist.clear();
    engine::ActionOptions still;
    still.clampWhenFinished = true;
    still.stopallactions = true;
    // A copy, because the member list may change while an action is awaited. Figures left from an
    // earlier connection are set to idle here; the first reply then removes those it does not
    // name.
    const std::vector<std::shared_ptr<engine::Player>> current = players;
    for (const auto& player : current) {
        co_await play(player->actor, "idle", still);
        if (alive.expired()) {
            co_return;
        }
    }
    you.onlinestate = 2;
    context_.ui.requestFrame();
}

// The answer's button is an index into `buttons`: 0 is Cancel, also by Escape, and 1 is Ok, also
// by Enter. Any answer but 1 gives nullopt, while Ok with an empty field gives an empty string.
kit::Future<std::optional<std::string>> Online::promptDialog(std::string name) {
    ui::DialogSpec spec;
    spec.title = "Player Name";
    spec.titleSize = 20;
    spec.text = "To play online enter your players name";
    spec.textSize = 15;
    spec.fieldHint = "";
    spec.fieldText = std::move(name);
    spec.buttons = {{"Cancel", "", ""}, {"Ok", "", ""}};
    spec.enterButton = 1;
    spec.escapeButton = 0;
    spec.dismissible = true;
    const ui::DialogAnswer answer = co_await context_.ui.showDialog(std::move(spec));
    if (answer.button != 1) {
        co_return std::nullopt;
    }
    co_return answer.fieldText;
}

kit::Future<void> Online::msg() {
    kit::Lifetime::Watch alive = context_.alive;
    setSkipFocus(true);
    const std::optional<std::string> text = co_await chatDialog();
    if (alive.expired()) {
        co_return;
    }
    setSkipFocus(false);
    // Shown only when the server returns it.
    if (text && !text->empty()) {
        // Only queued here: the next poll takes it along, and resetYou() then empties the queue.
        engine::You::state().msg.push_back(*text);
    }
}

// Works like promptDialog(): index 1 is send, and any other answer gives nullopt.
kit::Future<std::optional<std::string>> Online::chatDialog() {
    ui::DialogSpec spec;
    spec.fieldHint = "Your message";
    spec.fieldWidth = 300;
    spec.bottomRight = true;
    spec.contentSize = ImVec2(400, 100);
    spec.buttons = {{"cancel", "", kIconCancel}, {"send", "", kIconSend}};
    spec.escapeButton = 0;
    spec.dismissible = false;
    const ui::DialogAnswer answer = co_await context_.ui.showDialog(std::move(spec));
    if (answer.button != 1) {
        co_return std::nullopt;
    }
    co_return answer.fieldText;
}

void Online::dispose() {
    // The pooled figures are included because they keep their labels until they are reused. The
    // labels' textures and materials are disposed of before the lists let go of the figures.
    for (const auto* list : {&players, &playerpool}) {
        for (const auto& player : *list) {
            removeLabels(*player->actor);
        }
    }
    players.clear();
    playerpool.clear();
}

} // namespace app::page
