// Online play in a small window over the built bundle, against the loopback game server with
// three scripted players: the name typed into the prompt, the connection, the online controls,
// the other players walking and waving with their names, chat, who is on, and the disconnect.
// The screenshot lands in the test build's "screenshots" folder.
#include "TestFiles.h"
#include "WindowFixture.h"
#include "app/ZarvanePage.h"
#include "engine/Actor.h"
#include "engine/Space.h"
#include "engine/You.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/objects/Sprite.h"
#include "lib3d/scenes/Scene.h"
#include "support/GameServer.h"

#include <SDL.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace app::test {
namespace {

using Kind = ui::InventoryItem::Kind;

// Fixture for online play against a local game server. SetUp does nothing; each test calls start()
// first, which launches the server, then the window, then the page, and leaves them in server and
// page for the helpers and the test body. The helpers find widgets through the UI's inventory and
// act by pushing events, so an action takes effect in the frames run after it.
class OnlineWindowTest : public WindowTest {
protected:
    // The test chooses here whether the client is given the server's CA file, which has to be
    // settled before the app is launched. The skip and the assertions below leave only this
    // function, so a caller must check IsSkipped() and HasFatalFailure() before it touches page or
    // server.
    void start(bool withCa) {
        const std::string bundle = builtBundle();
        if (bundle.empty()) {
            GTEST_SKIP() << "no built bundle (ZARVANE_BUNDLE_DIR)";
        }
        // The server comes up before the app because its URL and CA file go into the launch
        // options.
        server = std::make_unique<testsupport::GameServer>(
                zarvane::test::sourcePath("support/game_server.py"));
        ASSERT_TRUE(server->ok()) << "openssl or python3 could not start the game server";
        ASSERT_TRUE(server->set(R"({"bots": 3, "bot_speed": 3})"));
        WindowTest::SetUp();
        // Not a first run: no tips over the toolbar.
        std::ofstream(dir + "/preferences.json")
                << R"({"posx": 8.59, "posy": 1.31, "turn": -90.0})";
        App::Options options = bundleOptions(bundle, kSmallView);
        options.settings.engine.serverUrl = server->url();
        options.settings.engine.caBundle = withCa ? server->caFile() : "";
        relaunch(std::move(options));
        page = beginUntil([](ZarvanePage& p) { return p.state().ready; });
        ASSERT_NE(page, nullptr);
        frame();
        frame();
    }
    // Empty on purpose: start() runs the base set-up itself, once it knows there is a bundle and a
    // running server.
    void SetUp() override {}

    // The page and the window go first and the server last, so the client never outlives the
    // server it talks to. After a skip server is still null and the reset does nothing.
    void TearDown() override {
        printConsoleOnFailure("pos: ");
        leavePage();
        WindowTest::TearDown();
        server.reset();
    }

    // Gives the first item of the kind whose text or tooltip equals the string, or null. The
    // pointer leads into the UI's inventory, so look the item up again after a frame instead of
    // keeping it.
    const ui::InventoryItem* item(Kind kind, const std::string& textOrTip) const {
        for (const auto& it : app->ui().inventory()) {
            if (it.kind == kind && (it.text == textOrTip || it.tooltip == textOrTip)) {
                return &it;
            }
        }
        return nullptr;
    }
    bool textContaining(const std::string& part) const {
        for (const auto& it : app->ui().inventory()) {
            if (it.kind == Kind::text && it.text.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    bool printed(const std::string& line) const {
        const auto& lines = console->lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Waits for the item, then looks it up a second time after the extra frame, so that the click
    // lands on the centre of its final rectangle.
    void clickItem(Kind kind, const std::string& textOrTip) {
        ASSERT_TRUE(WAIT_FOR(item(kind, textOrTip) != nullptr)) << textOrTip;
        // A dialog takes a frame to lay itself out.
        frame();
        const ui::InventoryItem* it = item(kind, textOrTip);
        ASSERT_NE(it, nullptr) << textOrTip;
        click(it->rect.centre().x, it->rect.centre().y);
        frame();
        frame();
    }
    // Sends the text as one input event. SDL's buffer holds 32 bytes and the event starts zeroed,
    // so up to 31 bytes arrive with their terminator and anything longer is cut; "Hello from the
    // window" takes 21.
    void typeText(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = SDL_GetWindowID(app->window().sdlWindow());
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
        app->pushEvent(e);
        frame();
    }
    // Press and release get a frame each. Fourteen presses bound the length of name this can
    // erase; a longer one would leave a remainder beside the newly typed text.
    void clearField() {
        for (int i = 0; i < 14; ++i) {
            pushKey(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, true);
            frame();
            pushKey(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, false);
            frame();
        }
    }

    std::unique_ptr<testsupport::GameServer> server;
    ZarvanePage* page = nullptr;
};

TEST_F(OnlineWindowTest, ConnectSeeThePlayersChatAndDisconnect) {
    start(true);
    // A skip or failed assertion inside start() does not end the test by itself.
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    ZarvanePage::State& s = page->state();
    // The horn blower's parent and place are noted before connecting, to compare after the
    // disconnect.
    const auto horn = s.rooms._shofar;
    ASSERT_NE(horn, nullptr);
    const auto hornParent = horn->parent();
    const lib3d::Vector3 hornAt = engine::Space::localToWorldObj(*horn);

    clickItem(Kind::button, "Connect to a game");
    ASSERT_TRUE(WAIT_FOR(item(Kind::dialog, "Player Name") != nullptr));
    const ui::InventoryItem* field = nullptr;
    // The field is found by kind alone, since the name it offers is not known here.
    for (const auto& it : app->ui().inventory()) {
        if (it.kind == Kind::textField) {
            field = &it;
        }
    }
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->text.empty());
    clearField();
    typeText("Tester");
    clickItem(Kind::button, "Ok");
    EXPECT_EQ(engine::You::state().name, "Tester");
    ASSERT_TRUE(WAIT_FOR(item(Kind::text, "Connecting...") != nullptr));
    ASSERT_TRUE(WAIT_FOR(item(Kind::text, "Connected") != nullptr));
    // The online controls at the next poll.
    ASSERT_TRUE(WAIT_FOR(item(Kind::button, "Speak") != nullptr));
    EXPECT_NE(item(Kind::button, "Whos On"), nullptr);
    EXPECT_NE(item(Kind::button, "Wave"), nullptr);
    EXPECT_NE(item(Kind::button, "Disconnect"), nullptr);

    // The three players, labelled, walking and waving; their chat in the panel.
    ASSERT_TRUE(waitFor("three labelled players", [&] {
        // Players count as labelled once all three are present and each actor has a Sprite among
        // its direct children.
        if (s.online.players.size() != 3) {
            return false;
        }
        for (const auto& pl : s.online.players) {
            bool labelled = false;
            for (const auto& child : pl->actor->children()) {
                labelled = labelled || std::dynamic_pointer_cast<lib3d::Sprite>(child) != nullptr;
            }
            if (!labelled) {
                return false;
            }
        }
        return true;
    }));
    ASSERT_TRUE(WAIT_FOR(printed("is walking") && printed("wave")));
    ASSERT_TRUE(WAIT_FOR(textContaining("Shalom from")));

    // Who is on.
    clickItem(Kind::button, "Whos On");
    ASSERT_TRUE(WAIT_FOR(item(Kind::text, "Players on:") != nullptr));
    ASSERT_TRUE(WAIT_FOR(textContaining("Reuben")));

    // A labelled remote character, for review.
    const std::string folder = zarvane::test::buildPath("screenshots");
    std::filesystem::create_directories(folder);
    engine::Space::faceObjectLerp(s.camera, s.online.players.front()->actor, 0.1);
    // The condition is never true, so the app simply runs for the full 500 ms while the camera
    // turns.
    app->turnUntil([] { return false; }, 500);
    // This only requests the picture; the next frame writes it.
    app->screenshotNextFrame(folder + "/online-players.png");
    frame();
    EXPECT_TRUE(std::filesystem::exists(folder + "/online-players.png"));

    // Speak: the text comes back in the panel.
    clickItem(Kind::button, "Speak");
    ASSERT_TRUE(WAIT_FOR(item(Kind::textField, "Your message") != nullptr));
    // The field takes the keyboard with the frame after the one that asked for it.
    frame();
    frame();
    typeText("Hello from the window");
    EXPECT_NE(item(Kind::textField, "Hello from the window"), nullptr);
    clickItem(Kind::button, "send");
    ASSERT_TRUE(WAIT_FOR(textContaining("Hello from the window")));

    // Disconnect: the toast; the characters stay where they stood.
    const auto standing = s.online.players;
    clickItem(Kind::button, "Disconnect");
    ASSERT_TRUE(WAIT_FOR(item(Kind::toast, "You disconnected from the game") != nullptr));
    EXPECT_EQ(engine::You::state().onlinestate, 0);
    EXPECT_EQ(item(Kind::button, "Speak"), nullptr);
    for (const auto& pl : standing) {
        EXPECT_EQ(pl->actor->parent(), s.scene.get());
    }
    // The quest's horn blower stayed in the Court of Women throughout.
    EXPECT_EQ(horn->parent(), hornParent);
    const lib3d::Vector3 hornNow = engine::Space::localToWorldObj(*horn);
    EXPECT_NEAR(hornNow.x, hornAt.x, 1e-6);
    EXPECT_NEAR(hornNow.y, hornAt.y, 1e-6);
    for (const auto& pl : s.online.players) {
        EXPECT_NE(pl->actor, horn);
        EXPECT_NE(pl->actor, s.rooms._shofar2);
    }
}

TEST_F(OnlineWindowTest, WithoutTheTestCaTheConnectionFailsAndSaysSo) {
    start(false);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    clickItem(Kind::button, "Connect to a game");
    // Accepts the name the prompt already offers.
    clickItem(Kind::button, "Ok");
    ASSERT_TRUE(waitFor("the poll's failure", [&] {
        for (const std::string& line : console->lines()) {
            // Only the start of the line is compared, as the reason after it can vary.
            if (line.rfind("online: the poll failed: ", 0) == 0) {
                return true;
            }
        }
        return false;
    }));
    frame();
    EXPECT_NE(item(Kind::text, "Could not connect to the game"), nullptr);
    EXPECT_EQ(item(Kind::text, "Connecting..."), nullptr);
    EXPECT_EQ(engine::You::state().onlinestate, 0);
    // The server logged nothing: the attempt failed before any request was recorded.
    EXPECT_TRUE(server->log().empty());
}

} // namespace
} // namespace app::test
