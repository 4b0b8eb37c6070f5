// Online play on the headless page against the loopback game server (HTTPS with a test CA): the
// requests as the server logs them, the name prompt, replies applied to remote characters and chat
// lines, every fault of a reply, a hostile server, a stalled one and the exit.
#include "PageFixture.h"
#include "TestFiles.h"
#include "app/page/OnlineProtocol.h"
#include "app/support/Typing.h"
#include "engine/Actor.h"
#include "engine/Space.h"
#include "engine/System.h"
#include "engine/You.h"
#include "kit/Json.h"
#include "lib3d/animation/AnimationClip.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/materials/Material.h"
#include "lib3d/objects/Sprite.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/Texture.h"
#include "support/GameServer.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace app::test {
namespace {

using ui::InventoryItem;

std::string jsonText(const std::string& text) {
    return kit::toJsonText(kit::Value(text));
}

// A "users" row as the server writes it.
std::string userRow(const std::string& id, const std::string& name, const std::string& x,
                    const std::string& y, const std::string& turn = "0",
                    const std::string& action = "") {
    return "[" + jsonText(id) + "," + jsonText(name) + "," + jsonText(x) + "," + jsonText(y) +
           ",\"0\"," + jsonText(turn) + "," + jsonText(action) + "]";
}

std::vector<std::shared_ptr<lib3d::Sprite>> labels(const lib3d::Object3D& actor) {
    std::vector<std::shared_ptr<lib3d::Sprite>> out;
    for (const auto& child : actor.children()) {
        if (auto s = std::dynamic_pointer_cast<lib3d::Sprite>(child)) {
            out.push_back(s);
        }
    }
    return out;
}

class OnlineTest : public PageTest {
protected:
    void SetUp() override {
        server = std::make_unique<testsupport::GameServer>(
                zarvane::test::sourcePath("support/game_server.py"));
        ASSERT_TRUE(server->ok()) << "openssl or python3 could not start the game server";
        // These tests are about the protocol, not the pixels.
        PageOptions o = smallView();
        o.serverUrl = server->url();
        o.caBundle = server->caFile();
        start(o);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        p = startUp();
        ASSERT_NE(p, nullptr);
    }
    void TearDown() override {
        PageTest::TearDown();
        server.reset();
    }

    ZarvanePage::State& state() { return p->state(); }
    engine::YouState& you() { return engine::You::state(); }
    void set(const std::string& json) { ASSERT_TRUE(server->set(json)) << json; }
    // The next reply's body, as given.
    void reply(const std::string& body) { set("{\"raw\":" + jsonText(body) + "}"); }

    // Steps fake time until one more request has been logged and its reply handled. Real time is
    // waited for only while the request is on its way: up to the tick that sends it, fake time
    // alone moves.
    bool nextPoll() {
        const std::size_t n = server->log().size();
        const auto handled = [&] { return server->log().size() > n && state().pollready; };
        return stepUntil([&] { return !state().pollready || handled(); }, 5000, 50) &&
               stepUntil(handled, 5000, 50, 20);
    }
    // The poll the next tick would send, sent now, and its reply handled: for cases about what a
    // reply does, which need not wait a second of game time (and its frames) for each one.
    bool pollNow() {
        const std::size_t n = server->log().size();
        if (!state().pollready) {
            return false;
        }
        state().online.clientInterval();
        return stepUntil([&] { return server->log().size() > n && state().pollready; }, 5000, 10,
                         20);
    }
    kit::Value lastRequest() {
        const auto log = server->log();
        return log.empty() ? kit::Value() : *log.back().asMap().find("position");
    }
    static std::vector<std::string> texts(const kit::Value& list) {
        std::vector<std::string> out;
        for (const kit::Value& v : list.asList()) {
            out.push_back(v.asString());
        }
        return out;
    }
    void clickButton(const std::string& label) {
        // A new dialog takes a frame to lay itself out.
        frame();
        frame();
        const InventoryItem* b = find(InventoryItem::Kind::button, label);
        ASSERT_NE(b, nullptr) << label;
        const auto c = b->rect.centre();
        press(c.x, c.y);
        release(c.x, c.y);
    }
    // "Connect to a game" and Ok with the default name, then the first reply: connected.
    void connect() {
        state().online.getName();
        clickButton("Ok");
        ASSERT_TRUE(stepUntil([&] { return you().onlinestate == 2; }, 2000));
        ASSERT_TRUE(nextPoll());
        ASSERT_EQ(you().onlinestate, 3);
    }
    std::shared_ptr<engine::Player> player(const std::string& id) {
        for (const auto& pl : state().online.players) {
            if (pl->id == id) {
                return pl;
            }
        }
        return nullptr;
    }
    lib3d::Vector3 worldPos(const engine::Player& pl) {
        return engine::Space::localToWorldObj(*pl.actor);
    }

    std::unique_ptr<testsupport::GameServer> server;
    ZarvanePage* p = nullptr;
};

TEST_F(OnlineTest, RequestsCarryWhatThePlayerDidOnceAndTheSessionsCookie) {
    // Offline: the "pos: " line every second, nothing sent.
    console->clear();
    step(3000, 50);
    EXPECT_GE(linesStartingWith("pos: ").size(), 2u);
    EXPECT_TRUE(server->log().empty());
    // In the background: no line, nothing sent.
    engine::System::appstate() = "inactive";
    console->clear();
    step(2000, 50);
    EXPECT_TRUE(linesStartingWith("pos: ").empty());
    engine::System::appstate() = "resumed";

    connect();
    auto log = server->log();
    ASSERT_EQ(log.size(), 1u);
    const kit::Map& first = log[0].asMap().find("position")->asMap();
    EXPECT_EQ(texts(*first.find("commands")), std::vector<std::string>{"connecting"});
    EXPECT_TRUE(first.find("msg")->asList().empty());
    EXPECT_EQ(first.find("action")->asString(), "");
    EXPECT_EQ(first.find("z")->asString(), "0");
    EXPECT_EQ(first.find("name")->asString(), you().name);
    EXPECT_EQ(state().online.status, "Connected");
    EXPECT_TRUE(printed("removed horn"));
    // The online controls come with the poll after the first reply.
    EXPECT_FALSE(state().showonline);
    ASSERT_TRUE(nextPoll());
    EXPECT_TRUE(state().showonline);
    const kit::Value second = lastRequest();
    EXPECT_TRUE(texts(*second.asMap().find("commands")).empty());
    step(1100, 50);
    EXPECT_EQ(state().online.status, "");

    // "who" first, once; a wave once; a chat text once, then cleared.
    you().actions["who"] = true;
    you().action = "wave";
    state().online.msg();
    frame();
    const InventoryItem* field = find(InventoryItem::Kind::textField, "");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->tooltip, "Your message");
    app->ui().closeDialog(1); // "send" with an empty field queues nothing
    frame();
    EXPECT_TRUE(you().msg.empty());
    you().msg.push_back("shalom %s\x1b[2J");
    ASSERT_TRUE(nextPoll());
    const kit::Value askedValue = lastRequest();
    const kit::Map& asked = askedValue.asMap();
    EXPECT_EQ(texts(*asked.find("commands")), std::vector<std::string>{"who"});
    EXPECT_EQ(asked.find("action")->asString(), "wave");
    EXPECT_EQ(texts(*asked.find("msg")), std::vector<std::string>{"shalom %s\x1b[2J"});
    EXPECT_TRUE(you().msg.empty());
    EXPECT_FALSE(you().actions["who"]);
    EXPECT_EQ(state().online.wholist, std::vector<std::string>{you().name});
    // The text comes back from the server into the panel, as the player's own line.
    ASSERT_FALSE(state().online.chatlines.empty());
    EXPECT_EQ(state().online.chatlines.back().msg, "shalom %s\x1b[2J");
    EXPECT_EQ(state().online.chatlines.back().usename, you().name);
    ASSERT_TRUE(nextPoll());
    const kit::Value afterValue = lastRequest();
    const kit::Map& after = afterValue.asMap();
    EXPECT_TRUE(texts(*after.find("commands")).empty());
    EXPECT_EQ(after.find("action")->asString(), "");
    EXPECT_TRUE(after.find("msg")->asList().empty());

    // Disconnect: offline at once, the request, the toast; nothing sent afterwards.
    const std::string name = you().name;
    state().online.disconnect();
    EXPECT_EQ(you().onlinestate, 0);
    EXPECT_FALSE(state().showonline);
    EXPECT_TRUE(state().online.chatlines.empty());
    EXPECT_TRUE(state().online.wholist.empty());
    ASSERT_TRUE(stepUntil(
            [&] {
                return find(InventoryItem::Kind::toast, "You disconnected from the game") !=
                       nullptr;
            },
            3000, 50, 20));
    log = server->log();
    const kit::Value& bye = *log.back().asMap().find("position");
    EXPECT_EQ(kit::toJsonText(bye),
              R"({"name":)" + jsonText(name) + R"(,"commands":["disconnect"]})");
    const std::size_t count = log.size();
    step(3000, 50);
    EXPECT_EQ(server->log().size(), count);

    // Every request after the first carried the session's cookie; the console never held it.
    for (std::size_t i = 1; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].asMap().find("cookie")->asString(), "ok");
    }
    const std::string cookie = state().online._session->headers["cookie"];
    ASSERT_FALSE(cookie.empty());
    const std::string value = cookie.substr(cookie.find('=') + 1);
    for (const std::string& line : lines()) {
        EXPECT_EQ(line.find(value), std::string::npos) << line;
    }
}

TEST_F(OnlineTest, TheNamePromptOffersADefaultNameCancelStaysOfflineAndEnterIsOk) {
    const std::vector<std::string> names = {
            "Phannias", "Mattathias", "Joshua",    "Ananus",   "Joseph", "Ishmael",    "Jonathan",
            "Ananias",  "Josephus",   "Elioneus",  "Matthias", "Simon",  "Theophilus", "Eleazar",
            "Joazer",   "Ananelus",   "Antigonus", "Simeon",   "Jason",  "Onias",      "Johannan",
            "Joiada",   "Eliashib",   "Joiakim",   "Ezra"};
    you().name = "Before";
    // Cancel, Escape, a tap outside and Ok on an empty field all return to offline with the name
    // kept.
    for (const char* way : {"Cancel", "Escape", "outside", "empty"}) {
        SCOPED_TRACE(way);
        state().online.getName();
        frame();
        EXPECT_EQ(you().onlinestate, 1);
        ASSERT_NE(find(InventoryItem::Kind::dialog, "Player Name"), nullptr);
        EXPECT_NE(find(InventoryItem::Kind::text, "To play online enter your players name"),
                  nullptr);
        const InventoryItem* field = nullptr;
        for (const InventoryItem& item : app->ui().inventory()) {
            if (item.kind == InventoryItem::Kind::textField) {
                field = &item;
            }
        }
        ASSERT_NE(field, nullptr);
        EXPECT_NE(std::find(names.begin(), names.end(), field->text), names.end()) << field->text;
        if (std::string(way) == "Cancel") {
            clickButton("Cancel");
        } else if (std::string(way) == "outside") {
            press(5, 5);
            release(5, 5);
        } else if (std::string(way) == "Escape") {
            frame();
            key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, true);
            key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, false);
        } else {
            // The field emptied with the keyboard, then Ok.
            for (int i = 0; i < 12; ++i) {
                key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, true);
                key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, false);
            }
            frame();
            for (const InventoryItem& item : app->ui().inventory()) {
                if (item.kind == InventoryItem::Kind::textField) {
                    EXPECT_EQ(item.text, "");
                }
            }
            clickButton("Ok");
        }
        step(200, 50);
        EXPECT_EQ(you().onlinestate, 0);
        EXPECT_EQ(you().name, "Before");
        EXPECT_EQ(app->ui().dialogOpen(), false);
    }
    step(2000, 50);
    EXPECT_TRUE(server->log().empty());
    // Enter in the field is Ok: connecting with the name shown (the field has the keyboard once
    // the dialog has laid itself out).
    state().online.getName();
    frame();
    frame();
    frame();
    std::string shown;
    for (const InventoryItem& item : app->ui().inventory()) {
        if (item.kind == InventoryItem::Kind::textField) {
            shown = item.text;
        }
    }
    key(SDLK_RETURN, SDL_SCANCODE_RETURN, true);
    key(SDLK_RETURN, SDL_SCANCODE_RETURN, false);
    ASSERT_TRUE(stepUntil([&] { return you().onlinestate == 2; }, 2000));
    EXPECT_EQ(you().name, shown);
    EXPECT_FALSE(app->ui().dialogOpen());
}

// On frames a second apart the player selects the offered name with Ctrl+A, types their own and
// presses Enter, all before the next frame: the game connects with the name typed (the one its
// requests carry).
TEST_F(OnlineTest, ANameTypedOverTheOfferedOneWithinOneSlowFrameIsTheOneTheGameConnectsWith) {
    state().online.getName();
    frame();
    frame();
    frame();
    ASSERT_TRUE(app->ui().textFieldActive());
    const testsupport::Typing typing =
            testsupport::Typing().selectAll().letters("Term").tap(SDLK_RETURN, SDL_SCANCODE_RETURN);
    for (const SDL_Event& e : typing.events) {
        app->pushEvent(e);
    }
    ASSERT_TRUE(stepUntil([&] { return you().onlinestate == 2; }, 30000, 1000));
    EXPECT_EQ(you().name, "Term");
}

// On frames a second apart the player types into a dialog's field and at once clicks its button
// (Ok in the name prompt, send in the chat box), all before the next frame: the click waits for
// the text, so the whole name and the whole message go. The chat box gets its message as soon as
// it shows, before its field has the keyboard.
TEST_F(OnlineTest, TextTypedAndAButtonClickedWithinOneSlowFrameGoWhole) {
    const auto typeAndClick = [this](const testsupport::Typing& typing, const std::string& button,
                                     int frames) {
        for (int i = 0; i < frames; ++i) {
            frame();
        }
        ASSERT_TRUE(app->ui().textFieldActive());
        const InventoryItem* b = find(InventoryItem::Kind::button, button);
        ASSERT_NE(b, nullptr) << button;
        const auto c = b->rect.centre();
        std::vector<SDL_Event> events = typing.events;
        for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = static_cast<Sint32>(c.x);
            e.button.y = static_cast<Sint32>(c.y);
            events.push_back(e);
        }
        for (const SDL_Event& e : events) {
            app->pushEvent(e);
        }
    };
    state().online.getName();
    typeAndClick(testsupport::Typing().selectAll().letters("Clicked"), "Ok", 3);
    ASSERT_TRUE(stepUntil([&] { return you().onlinestate == 2; }, 30000, 1000));
    EXPECT_EQ(you().name, "Clicked");
    ASSERT_TRUE(nextPoll());
    EXPECT_EQ(lastRequest().asMap().find("name")->asString(), "Clicked");

    state().online.msg();
    typeAndClick(testsupport::Typing().letters("Quick note"), "send", 1);
    ASSERT_TRUE(stepUntil([&] { return !app->ui().dialogOpen(); }, 30000, 1000));
    ASSERT_TRUE(nextPoll());
    std::vector<std::string> sent;
    for (const kit::Value& entry : server->log()) {
        for (const std::string& m : texts(*entry.asMap().find("position")->asMap().find("msg"))) {
            sent.push_back(m);
        }
    }
    EXPECT_EQ(sent, std::vector<std::string>{"Quick note"});
}

TEST_F(OnlineTest, AnEmptyReplyKeepsThePlayerConnecting) {
    set(R"({"empty": true})");
    state().online.getName();
    clickButton("Ok");
    ASSERT_TRUE(stepUntil([&] { return you().onlinestate == 2; }, 2000));
    EXPECT_EQ(state().online.status, "Connecting...");
    ASSERT_TRUE(nextPoll());
    ASSERT_TRUE(nextPoll());
    EXPECT_EQ(you().onlinestate, 2);
    EXPECT_EQ(state().online.status, "Connecting...");
    EXPECT_EQ(state().online.lastreply, -1);
    for (const kit::Value& entry : server->log()) {
        EXPECT_EQ(texts(*entry.asMap().find("position")->asMap().find("commands")),
                  std::vector<std::string>{"connecting"});
    }
    set(R"({"empty": false})");
    ASSERT_TRUE(nextPoll());
    EXPECT_EQ(you().onlinestate, 3);
    EXPECT_EQ(state().online.status, "Connected");
}

TEST_F(OnlineTest, RemotePlayersArriveWalkWaveTurnAndLeave) {
    connect();
    // The horn blowers are the quest's own: never remote characters.
    ASSERT_NE(state().rooms._shofar, nullptr);
    EXPECT_TRUE(state().online.players.empty());
    const auto hornParent = state().rooms._shofar->parent();

    // Three new players with an empty pool: the template's skin, then shofar2 and shofar3.
    console->clear();
    reply(R"({"users":[)" + userRow("a", "Ann", "8.0", "1.0", "90") + "," +
          userRow("b", "Ben", "8.5", "1.0") + "," + userRow("c", "", "9.0", "1.0") +
          R"(],"msg":[]})");
    ASSERT_TRUE(nextPoll());
    ASSERT_EQ(state().online.players.size(), 3u);
    std::vector<std::string> copies;
    for (const std::string& line : lines()) {
        if (line.rfind("shofar", 0) == 0) {
            copies.push_back(line.substr(0, line.find_first_not_of("shofari")));
        }
    }
    EXPECT_EQ(copies, (std::vector<std::string>{"shofariii", "shofarii", "shofar"}));
    EXPECT_EQ(state().rooms._shofar->parent(), hornParent);
    const auto ann = player("a");
    ASSERT_NE(ann, nullptr);
    EXPECT_NE(ann->actor, state().rooms._shofar);
    EXPECT_EQ(ann->actor->parent(), state().scene.get());
    EXPECT_EQ(ann->actor->extra().find("mobname")->asString(), "Ann");
    EXPECT_NEAR(worldPos(*ann).x, 8.0, 1e-6);
    EXPECT_NEAR(engine::Space::getObjTurn(*ann->actor), 90, 1e-6);
    // Labels: one each, none for the empty name.
    ASSERT_TRUE(stepUntil([&] { return labels(*ann->actor).size() == 1; }, 2000));
    step(200);
    EXPECT_TRUE(labels(*player("c")->actor).empty());

    // Walking: a standing player more than 0.01 away starts, a walking one less than 0.01 away
    // stops; otherwise nothing changes; the glide happens in every case.
    const struct {
        const char* x;
        bool walkingBefore;
        const char* line;
        bool walkingAfter;
    } moves[] = {
            {"8.5", false, "is walking", true}, {"8.505", true, "is not walking", false},
            {"8.508", false, nullptr, false},   {"9.0", false, "is walking", true},
            {"9.5", true, nullptr, true},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.x);
        ASSERT_EQ(ann->walking, m.walkingBefore);
        console->clear();
        reply(R"({"users":[)" + userRow("a", "Ann", m.x, "1.0", "45") + "," +
              userRow("b", "Ben", "8.5", "1.0") + "," + userRow("c", "", "9.0", "1.0") +
              R"(],"msg":[]})");
        ASSERT_TRUE(nextPoll());
        EXPECT_EQ(ann->walking, m.walkingAfter);
        EXPECT_EQ(printed("is walking"), m.line != nullptr && std::string(m.line) == "is walking");
        EXPECT_EQ(printed("is not walking"),
                  m.line != nullptr && std::string(m.line) == "is not walking");
        EXPECT_TRUE(engine::Space::inLerp(*ann->actor));
        EXPECT_NEAR(engine::Space::getObjTurn(*ann->actor), 45, 1e-6);
        // Empty replies (which change nothing) until the glide has ended.
        set(R"({"empty": true})");
        step(1500, 50);
        EXPECT_NEAR(worldPos(*ann).x, std::stod(m.x), 1e-6);
    }

    set(R"({"empty": false})");
    // A changed name with the same id: relabelled, put to "idle" and placed at once; the old
    // label's image is released.
    const auto oldLabel = labels(*ann->actor).front();
    const auto oldMaterial = oldLabel->material.get<lib3d::Material>();
    bool released = false;
    oldMaterial->map->addEventListener(
            "dispose",
            lib3d::Listener([&released](lib3d::Event&) { released = true; }, &released, 1));
    reply(R"({"users":[)" + userRow("a", "Anna", "7.0", "1.5", "10", "wave") + "," +
          userRow("b", "Ben", "8.5", "1.0") + "," + userRow("c", "", "9.0", "1.0") +
          R"(],"msg":[]})");
    console->clear();
    ASSERT_TRUE(nextPoll());
    EXPECT_TRUE(released);
    EXPECT_EQ(ann->name, "Anna");
    EXPECT_FALSE(engine::Space::inLerp(*ann->actor));
    EXPECT_NEAR(worldPos(*ann).x, 7.0, 1e-6);
    EXPECT_NEAR(worldPos(*ann).y, 1.5, 1e-6);
    EXPECT_TRUE(printed("wave"));
    EXPECT_FALSE(ann->walking);
    ASSERT_TRUE(stepUntil(
            [&] {
                const auto l = labels(*ann->actor);
                return l.size() == 1 && l.front() != oldLabel;
            },
            2000));

    // "users": [] takes every remote character out of the scene into the pool; a newcomer
    // reuses the first of them.
    reply(R"({"users":[],"msg":[]})");
    ASSERT_TRUE(nextPoll());
    EXPECT_TRUE(state().online.players.empty());
    ASSERT_EQ(state().online.playerpool.size(), 3u);
    for (const auto& pl : state().online.playerpool) {
        EXPECT_EQ(pl->actor->parent(), nullptr);
    }
    const auto firstPooled = state().online.playerpool.front();
    console->clear();
    reply(R"({"users":[)" + userRow("d", "Dan", "8.0", "2.0") + R"(],"msg":[]})");
    ASSERT_TRUE(nextPoll());
    ASSERT_EQ(state().online.players.size(), 1u);
    EXPECT_EQ(state().online.players.front(), firstPooled);
    EXPECT_EQ(state().online.playerpool.size(), 2u);
    EXPECT_TRUE(linesStartingWith("shofar").empty());
    EXPECT_EQ(firstPooled->name, "Dan");
    EXPECT_EQ(state().rooms._shofar->parent(), hornParent);
}

TEST_F(OnlineTest, ChatLinesComeFromTheLastSixMessageRows) {
    connect();
    reply(R"({"users":[)" + userRow("21", "Sara", "8.0", "1.0") + "," +
          userRow("5", "Five", "8.2", "1.0") +
          R"(],"msg":[["-1","Sara joined"],["21","one"],["99","two"],[5,"three"]]})");
    ASSERT_TRUE(nextPoll());
    reply(R"({"users":[)" + userRow("21", "Sara", "8.0", "1.0") + "," +
          userRow("5", "Five", "8.2", "1.0") +
          R"(],"msg":[["5","four"],[" -2 ","five"],["21","six"]]})");
    ASSERT_TRUE(nextPoll());
    ASSERT_EQ(state().online.msgs.size(), 6u);
    const std::string me = you().name;
    const std::vector<std::pair<std::string, std::string>> wanted = {
            {"Sara", "one"},  {me, "two"},  {me, "three"},
            {"Five", "four"}, {"", "five"}, {"Sara", "six"}};
    ASSERT_EQ(state().online.chatlines.size(), wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(state().online.chatlines[i].usename, wanted[i].first);
        EXPECT_EQ(state().online.chatlines[i].msg, wanted[i].second);
    }
    EXPECT_TRUE(printed("added msg for Sara id21"));
}

TEST_F(OnlineTest, PlayerPosMovesTheCamera) {
    connect();
    reply(R"({"users":[],"player_pos":[9.25, 2.5],"num_players":4,"msg":[]})");
    ASSERT_TRUE(nextPoll());
    const lib3d::Vector3 at = engine::You::getWorldPos();
    EXPECT_NEAR(at.x, 9.25, 1e-6);
    EXPECT_NEAR(at.y, 2.5, 1e-6);
    EXPECT_EQ(state().online.numplayers, 4);
}

// Each fault in a reply that also carries the keys before it: what was applied stays, the chat
// lines keep their content, one line names the fault and the next tick polls again.
TEST_F(OnlineTest, EveryReplyFaultStopsWhereItIsFound) {
    connect();
    ASSERT_FALSE(state().online.chatlines.empty());
    const std::string ann = userRow("u1", "Ann", "8.0", "1.0");
    const auto users = [](const std::string& row) { return R"("users":[)" + row + "]"; };
    const struct {
        const char* fault;
        std::string body;
        bool whoApplied;
    } rows[] = {
            {"the body is not JSON", R"({"users":[)", false},
            {"the body is not a JSON object", R"([{"users":[],"msg":[]}])", false},
            {"\"who\" is not an array", R"({"who":"Ann","users":[],"msg":[]})", false},
            {"a \"who\" item is not a string", R"({"who":["Ann",7],"users":[],"msg":[]})", false},
            {"a \"player_pos\" item is not a real",
             R"({"who":["W"],"player_pos":[3,4],"users":[],"msg":[]})", true},
            {"\"player_pos\" is not an array of two reals",
             R"({"who":["W"],"player_pos":[3.0],"users":[],"msg":[]})", true},
            {"a \"player_pos\" item is out of range",
             R"({"who":["W"],"player_pos":[2000000.0,1.0],"users":[],"msg":[]})", true},
            {"\"num_players\" is not an integer",
             R"({"who":["W"],"num_players":2.5,"users":[],"msg":[]})", true},
            {"\"msg\" is missing", R"({"who":["W"],"num_players":9,"users":[]})", true},
            {"\"msg\" is not an array", R"({"who":["W"],"num_players":9,"users":[],"msg":{}})",
             true},
            {"message row 0: is not an array of at least 2 items",
             R"({"who":["W"],"num_players":9,"users":[],"msg":[["-1"]]})", true},
            {"message row 1: the id is not a whole number",
             R"({"who":["W"],"num_players":9,"users":[],"msg":[["-1","ok"],["abc","x"]]})", true},
            {"message row 0: the id is not a whole number",
             R"({"who":["W"],"num_players":9,"users":[],"msg":[[1.5,"x"]]})", true},
            {"message row 0: the text is not a string",
             R"({"who":["W"],"num_players":9,"users":[],"msg":[["-1",5]]})", true},
            {"\"users\" is missing", R"({"who":["W"],"num_players":9,"msg":[]})", true},
            {"\"users\" is not an array", R"({"who":["W"],"num_players":9,"users":{},"msg":[]})",
             true},
            {"user row 0: is not an array of 7 items",
             R"({"who":["W"],"num_players":9,"users":[["u1","Ann","1","2","0","0"]],"msg":[]})",
             true},
            {"user row 0: the id is not a string",
             R"({"who":["W"],"num_players":9,"users":[[1,"Ann","1","2","0","0",""]],"msg":[]})",
             true},
            {"user row 0: the name is not a string",
             R"({"who":["W"],"num_players":9,"users":[["u1",null,"1","2","0","0",""]],"msg":[]})",
             true},
            {"user row 0: x is not a string",
             R"({"who":["W"],"num_players":9,"users":[["u1","Ann",8.5,"2","0","0",""]],"msg":[]})",
             true},
            {"user row 0: x is not a number",
             "{\"who\":[\"W\"],\"num_players\":9," + users(userRow("u1", "Ann", "eight", "1")) +
                     ",\"msg\":[]}",
             true},
            {"user row 0: y is not a number",
             "{\"who\":[\"W\"],\"num_players\":9," + users(userRow("u1", "Ann", "8", "1e999")) +
                     ",\"msg\":[]}",
             true},
            {"user row 1: x is out of range",
             "{\"who\":[\"W\"],\"num_players\":9," +
                     users(ann + "," + userRow("u2", "Bo", "-1000000.5", "1")) + ",\"msg\":[]}",
             true},
            {"user row 0: y is out of range",
             "{\"who\":[\"W\"],\"num_players\":9," + users(userRow("u1", "Ann", "8", "1e7")) +
                     ",\"msg\":[]}",
             true},
            {"user row 0: z is not a number",
             R"({"who":["W"],"num_players":9,"users":[["u1","Ann","8","1","up","0",""]],"msg":[]})",
             true},
            {"user row 0: the turn is not a number",
             "{\"who\":[\"W\"],\"num_players\":9," +
                     users(userRow("u1", "Ann", "8", "1", "north")) + ",\"msg\":[]}",
             true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        state().online.wholist = {"before"};
        state().online.numplayers = 1;
        const std::vector<ChatLine> chat = state().online.chatlines;
        const lib3d::Vector3 camera = engine::You::getWorldPos();
        console->clear();
        reply(row.body);
        ASSERT_TRUE(pollNow());
        EXPECT_TRUE(printed(std::string("online: the reply is not usable: ") + row.fault));
        EXPECT_EQ(linesStartingWith("online: ").size(), 1u);
        EXPECT_EQ(state().online.wholist, row.whoApplied ? std::vector<std::string>{"W"}
                                                         : std::vector<std::string>{"before"});
        const bool countApplied = row.body.find("\"num_players\":9") != std::string::npos &&
                                  std::string(row.fault).find("num_players") == std::string::npos;
        EXPECT_EQ(state().online.numplayers, countApplied ? 9 : 1);
        ASSERT_EQ(state().online.chatlines.size(), chat.size());
        for (std::size_t i = 0; i < chat.size(); ++i) {
            EXPECT_EQ(state().online.chatlines[i].msg, chat[i].msg);
        }
        EXPECT_EQ(engine::You::getWorldPos().x, camera.x);
        EXPECT_EQ(you().onlinestate, 3);
        EXPECT_TRUE(state().pollready);
    }
    // The next tick polls again, and the server's own reply is applied.
    console->clear();
    ASSERT_TRUE(nextPoll());
    EXPECT_TRUE(printed("msgs[[\"-1\",\"" + you().name + " joined\"]]"));
    EXPECT_TRUE(linesStartingWith("online: ").empty());
}

// A row that fails takes no character, so over any sequence of replies there are never more
// remote players than rows shown, nor two with one id (the empty id included).
TEST_F(OnlineTest, RemotePlayersStayWithinTheCapWithUniqueIds) {
    connect();
    std::string rows;
    for (int i = 0; i < 31; ++i) {
        rows += userRow("p" + std::to_string(i), "P", "8.0", "1.0") + ",";
    }
    const auto users = [](const std::string& rows) {
        return R"({"users":[)" + rows + R"(],"msg":[]})";
    };
    const std::string replies[] = {
            users(rows + userRow("bad", "B", "eight", "1.0")),
            users(rows + userRow("", "E", "8.0", "1.0")),
            users(rows + userRow("", "E", "8.0", "1.0")),
            users(rows + userRow("q", "Q", "8.0", "1.0", "north")),
            users(userRow("", "E", "8.0", "1.0") + "," + userRow("r", "R", "8.0", "1e999")),
            users(rows + userRow("p0", "P", "8.0", "1.0")),
            users(rows + userRow("r", "R", "8.0", "1.0")),
    };
    for (const std::string& body : replies) {
        SCOPED_TRACE(body.substr(body.size() - 60));
        reply(body);
        ASSERT_TRUE(pollNow());
        EXPECT_LE(state().online.players.size(), online::kMaxPlayers);
        std::set<std::string> ids;
        for (const auto& pl : state().online.players) {
            EXPECT_TRUE(ids.insert(pl->id).second) << "two players with the id " << pl->id;
        }
    }
    EXPECT_EQ(state().online.players.size(), 32u);
    EXPECT_NE(player("r"), nullptr);
}

TEST_F(OnlineTest, AHostileServerIsBoundedAndShownLiterally) {
    set(R"({"many_users": 1000, "hostile": true})");
    connect();
    you().actions["who"] = true;
    ASSERT_TRUE(nextPoll());
    EXPECT_EQ(state().online.players.size(), 32u);
    std::size_t inScene = 0;
    for (const auto& child : state().scene->children()) {
        for (const auto& pl : state().online.players) {
            inScene += child == pl->actor;
        }
    }
    EXPECT_EQ(inScene, 32u);
    EXPECT_EQ(linesStartingWith("online: 968 players beyond the first 32 are not shown").size(),
              2u);
    EXPECT_EQ(state().online.wholist.size(), 64u);
    // Names are kept whole (the label and the panel cut them); the label shows 32 characters.
    const auto& first = state().online.players.front();
    EXPECT_EQ(first->name.size(), 10000u);
    const std::string shown = online::displayText(first->name, online::kNameChars);
    EXPECT_EQ(shown.find('\x1b'), std::string::npos);
    EXPECT_EQ(shown.find('\r'), std::string::npos);
    EXPECT_NE(shown.find("%s%n"), std::string::npos);
    ASSERT_TRUE(stepUntil([&] { return labels(*first->actor).size() == 1; }, 3000));
    // The console holds no ESC, CR or LF from the server.
    for (const std::string& line : lines()) {
        EXPECT_EQ(line.find('\x1b'), std::string::npos);
        EXPECT_EQ(line.find('\r'), std::string::npos);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_LE(line.size(), 4 * online::kConsoleChars + 64);
    }
    const std::string resp = linesStartingWith("resp- ").back();
    EXPECT_NE(resp.find("\\u001b"), std::string::npos);

    // A reply of 2 MiB fails cleanly; the next poll works.
    set(R"({"many_users": 0, "hostile": false, "big_reply": 2097152})");
    console->clear();
    ASSERT_TRUE(nextPoll());
    ASSERT_EQ(linesStartingWith("online: the poll failed: ").size(), 1u);
    ASSERT_TRUE(nextPoll());
    EXPECT_TRUE(state().online.players.empty());
}

// A remote name with control bytes is printed escaped even where the engine's own error about
// the character names it (a clip the character lacks).
TEST_F(OnlineTest, ARemoteNameIsPrintedEscapedInsideAFailedAction) {
    connect();
    const std::string name = "\x1b]0;owned\x07"
                             "Eve\r\n";
    reply(R"({"users":[)" + userRow("e", name, "8.0", "1.0") + R"(],"msg":[]})");
    ASSERT_TRUE(nextPoll());
    const auto eve = player("e");
    ASSERT_NE(eve, nullptr);
    auto& clips = engine::Actor::getAnimations(eve->actor)->items;
    std::erase_if(clips, [](const kit::Value& v) {
        const auto clip = v.get<lib3d::AnimationClip>();
        return clip && clip->name == "wave";
    });
    console->clear();
    reply(R"({"users":[)" + userRow("e", name, "8.0", "1.0", "0", "wave") + R"(],"msg":[]})");
    ASSERT_TRUE(nextPoll());
    const auto failed = linesStartingWith("online: the action wave failed: ");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find("\\u001b]0;owned\\u0007Eve\\u000d\\u000a"), std::string::npos)
            << failed[0];
    for (const std::string& line : lines()) {
        EXPECT_EQ(line.find_first_of("\x1b\x07\r\n"), std::string::npos) << line;
    }
}

// The server stops answering while the player is connected: polling goes on and the player stays
// connected; after a few failed polls the status line says the connection is lost, the console
// names the first failure and the loss once each, and a chat text sent meanwhile is reported with
// its text. When the server answers again the status line says so for a while, on one new
// connection.
TEST_F(OnlineTest, AServerThatStopsAnsweringIsShownLostThenRestored) {
    const std::string lost = "Connection to the game lost";
    const std::string restored = "Connection to the game restored";
    auto& online = state().online;
    connect();
    ASSERT_TRUE(nextPoll());
    step(1100, 100);
    console->clear();
    set(R"({"down": true})");
    // Whatever was in flight has reached the server or never will.
    const std::size_t answered = server->log().size();
    ASSERT_TRUE(stepUntil([&] { return online.failedpolls == 2; }, 20000, 100, 20));
    EXPECT_EQ(online.status, "");
    ASSERT_TRUE(stepUntil([&] { return online.failedpolls == 3; }, 20000, 100, 20));
    EXPECT_EQ(online.status, lost);
    frame();
    EXPECT_NE(find(InventoryItem::Kind::text, lost), nullptr);
    EXPECT_EQ(you().onlinestate, 3);

    you().msg.push_back("Is anyone there?");
    ASSERT_TRUE(stepUntil([&] { return you().msg.empty(); }, 20000, 100, 20));
    ASSERT_TRUE(stepUntil([&] { return state().pollready; }, 20000, 100, 20));
    frame();
    EXPECT_NE(find(InventoryItem::Kind::toast,
                   "Not sent, the game server did not answer: Is anyone there?"),
              nullptr);
    EXPECT_GT(online.failedpolls, 3);
    EXPECT_EQ(linesStartingWith("online: the poll failed: ").size(), 1u);
    EXPECT_EQ(linesStartingWith("online: the connection to the game server is lost (3 polls in a "
                                "row failed, the last: HTTP POST")
                      .size(),
              1u);
    EXPECT_EQ(server->log().size(), answered);

    set(R"({"down": false})");
    ASSERT_TRUE(nextPoll());
    EXPECT_EQ(online.failedpolls, 0);
    EXPECT_EQ(online.status, restored);
    frame();
    EXPECT_NE(find(InventoryItem::Kind::text, restored), nullptr);
    EXPECT_EQ(linesStartingWith("online: the connection to the game server is restored after ")
                      .size(),
              1u);
    ASSERT_TRUE(nextPoll());
    step(3100, 250);
    EXPECT_EQ(online.status, "");

    // One connection before the outage, one after; the unsent text was never sent later.
    const auto log = server->log();
    for (std::size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        const kit::Map& entry = log[i].asMap();
        EXPECT_EQ(entry.find("connection")->asInt(), i < answered ? 1 : 2);
        EXPECT_TRUE(entry.find("position")->asMap().find("msg")->asList().empty());
    }
}

TEST_F(OnlineTest, AStalledReplySkipsPollsAndTheExitStillLeavesWithinElevenSeconds) {
    connect();
    set(R"({"stall": true})");
    const std::size_t before = server->log().size();
    ASSERT_TRUE(stepUntil([&] { return server->log().size() > before; }, 3000, 50, 20));
    console->clear();
    // While it hangs, ticks do nothing: no request, not even the "pos: " line.
    step(3000, 100);
    EXPECT_EQ(server->log().size(), before + 1);
    EXPECT_TRUE(linesStartingWith("pos: ").empty());
    EXPECT_FALSE(state().pollready);
    // The exit sends the disconnect (which hangs too) and reaches the splash within 11 s of the
    // game's time: the session's time-out runs on the (fake) clock, no real wait is needed.
    state().close();
    EXPECT_TRUE(stepUntil([&] { return app->navigator().size() == 1; }, 11000, 100))
            << "the splash page was not back 11 s after the exit";
    EXPECT_EQ(you().onlinestate, 0);
}

} // namespace
} // namespace app::test
