// The game page's overlay over the UI inventory: the toolbar in every state of the page, its
// actions, the info popup's kinds of entry, the map and its marker, the banner and the panels,
// the flying controls and actions, and the first-run tips.
#include "HudFixture.h"
#include "engine/ColorLib.h"
#include "engine/Trigger.h"

#include <algorithm>
#include <cmath>

namespace app::testing {
namespace {

using Kind = ui::InventoryItem::Kind;

// The toolbar row, left to right: each button by its tooltip, each divider as "|".
std::vector<std::string> toolbarRow(const std::vector<ui::InventoryItem>& inventory, float& left,
                                    float& right) {
    // Pointers into the caller's inventory, so they hold only as long as no new frame is drawn;
    // the names are copied out before returning.
    std::vector<const ui::InventoryItem*> row;
    for (const auto& item : inventory) {
        // A divider has no text or tooltip to go by, so its 1 by 30 shape identifies it. A button
        // belongs to the row when its top lies above y 25, which keeps the flying controls lower
        // down out of the result.
        const bool divider = item.kind == Kind::box && item.rect.h == 30 && item.rect.w == 1;
        const bool button = item.kind == Kind::button && item.rect.y < 25;
        if (divider || button) {
            row.push_back(&item);
        }
    }
    // Ordering by left edge makes the result the order seen on screen, whatever order the overlay
    // recorded the items in.
    std::sort(row.begin(), row.end(), [](auto* a, auto* b) { return a->rect.x < b->rect.x; });
    std::vector<std::string> names;
    // Starting values that any real item replaces. With an empty row they are handed back as they
    // are, 1e9 and -1, so the caller must not read them as a position.
    left = 1e9f;
    right = -1;
    for (const auto* item : row) {
        names.push_back(item->kind == Kind::box ? "|" : item->tooltip);
        left = std::min(left, item->rect.x);
        right = std::max(right, item->rect.x + item->rect.w);
    }
    return names;
}

// One page state and what it must show. The defaults describe a ready page, offline and on foot,
// so a case names only what differs. Designated initialisers must follow the order of declaration,
// which is why `flying` comes after `row` in the cases too.
struct ToolbarCase {
    const char* name;
    bool ready = true;
    int onlinestate = 0;
    bool showonline = false;
    bool riding = false;
    bool immobile = false;
    bool canfly = false;
    bool hasprayer = false;
    bool blessed = false;
    std::vector<std::string> row;
    bool flying = false;
};

// Runs every case on the same page: each turn sets all the state fields a case can name, so
// nothing carries over from the case before.
TEST_F(HudTest, TheToolbarShowsTheButtonsOfEachStateRightAlignedInOrder) {
    const std::vector<std::string> tail = {"Settings", "Help", "Exit game"};
    // Appends the three buttons that end the row in every ready state; `head` is taken by value,
    // so the caller's list is not touched.
    const auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // The less obvious rules held here: the connect button is there only at onlinestate 0; state 3
    // alone does not bring the online controls, `showonline` must be set as well; riding hides the
    // flying controls even with `canfly`; being immobile takes away only Dismount; and a page that
    // is not ready shows neither toolbar nor flying controls, whatever else is set.
    const std::vector<ToolbarCase> cases = {
            {.name = "not ready", .ready = false, .canfly = true, .hasprayer = true, .row = {}},
            {.name = "ready offline",
             .row = with({"Call a guide", "Connect to a game", "Show a map"})},
            {.name = "name prompt", .onlinestate = 1, .row = with({"Call a guide", "Show a map"})},
            {.name = "connecting", .onlinestate = 2, .row = with({"Call a guide", "Show a map"})},
            {.name = "connected, no reply yet",
             .onlinestate = 3,
             .row = with({"Call a guide", "Show a map"})},
            {.name = "connected after the first reply",
             .onlinestate = 3,
             .showonline = true,
             .row = with({"Call a guide", "Show a map", "|", "Whos On", "Speak", "Wave",
                          "Disconnect", "|"})},
            {.name = "riding",
             .riding = true,
             .canfly = true,
             .row = with({"Dismount", "Call a guide", "Connect to a game", "Show a map"})},
            {.name = "riding and immobile",
             .riding = true,
             .immobile = true,
             .row = with({"Call a guide", "Connect to a game", "Show a map"})},
            {.name = "can fly",
             .canfly = true,
             .row = with({"Call a guide", "Connect to a game", "Show a map"}),
             .flying = true},
            {.name = "holding the prayer",
             .hasprayer = true,
             .row = with({"Say a prayer", "Call a guide", "Connect to a game", "Show a map"})},
            {.name = "blessed",
             .blessed = true,
             .row = with({"Priest blessing", "Call a guide", "Connect to a game", "Show a map"})},
    };
    for (const ToolbarCase& c : cases) {
        SCOPED_TRACE(c.name);
        state.ready = c.ready;
        // The player's state is global to the engine rather than part of FakeState; the fixture's
        // SetUp clears it, so values set here do not reach the next test.
        engine::You::state().onlinestate = c.onlinestate;
        state.showonline = c.showonline;
        state.riding = c.riding;
        engine::You::state().immobile = c.immobile;
        state._canfly = c.canfly;
        state.hasprayer = c.hasprayer;
        state.priestblessing = c.blessed;
        frame();
        float left = 0;
        float right = 0;
        EXPECT_EQ(toolbarRow(ui->inventory(), left, right), c.row);
        // Skipped for the empty row, whose edges are still 1e9 and -1. For the others the right
        // edge must be 1440 and the left at least 1440 - 500 = 940.
        if (!c.row.empty()) {
            EXPECT_FLOAT_EQ(right, kWidth) << "at the right end";
            EXPECT_GE(left, kWidth - 500) << "inside a row 500 wide";
        }
        const bool flying = ui->find(Kind::button, "icons/wings.png") != nullptr;
        EXPECT_EQ(flying, c.flying);
        if (c.flying) {
            // Read in the order of recording, without sorting: an arrow, the wings, an arrow.
            std::vector<std::string> column;
            for (const auto& item : items(Kind::picture)) {
                if (item.text == "icons/arrow.png" || item.text == "icons/wings.png") {
                    column.push_back(item.text);
                }
            }
            EXPECT_EQ(column, (std::vector<std::string>{"icons/arrow.png", "icons/wings.png",
                                                        "icons/arrow.png"}));
        }
    }
}

// Clicks go through the real input path, three frames each, and the effect is then read from
// whichever place the action writes to: the recorded calls, the toast, the page's flags or the
// engine's player state.
TEST_F(HudTest, ToolbarButtonsAct) {
    kit::ConsoleCapture console;
    state.hasprayer = true;
    state.priestblessing = true;
    // The buttons are looked up in the inventory, which is filled by drawing, so one frame has to
    // come before the first click.
    frame();
    clickItem(*button("Say a prayer"));
    clickItem(*button("Call a guide"));
    clickItem(*button("Connect to a game"));
    clickItem(*button("Help"));
    clickItem(*button("Exit game"));
    // The whole list is compared, so a click that reached a second action, or the actions in
    // another order, would fail as well.
    EXPECT_EQ(state.calls,
              (std::vector<std::string>{"prayer", "callGuide", "getName", "help", "close"}));

    // The blessing goes through none of FakeState's recording methods; the toast is what shows
    // that it ran.
    clickItem(*button("Priest blessing"));
    ASSERT_NE(ui->find(Kind::toast, "The priest has blessed you"), nullptr);

    // The same button shows and hides the map, so its tooltip stays the same in both states and it
    // can be found again.
    clickItem(*button("Show a map"));
    EXPECT_TRUE(state.showmap);
    clickItem(*button("Show a map"));
    EXPECT_FALSE(state.showmap);

    // The online controls.
    state.calls.clear();
    // Both are needed for the online group to appear, and a frame must be drawn with them before
    // its buttons can be looked up.
    engine::You::state().onlinestate = 3;
    state.showonline = true;
    frame();
    clickItem(*button("Whos On"));
    // Whos On and Wave leave their request in the engine's player state, so they are checked there
    // and must not show up in `calls`.
    EXPECT_TRUE(engine::You::state().actions["who"]);
    clickItem(*button("Wave"));
    EXPECT_EQ(engine::You::state().action, "wave");
    clickItem(*button("Speak"));
    // Emptied just before the click, so the "disconnect" line looked for below can only have been
    // written from here on.
    console.clear();
    clickItem(*button("Disconnect"));
    EXPECT_EQ(state.calls, (std::vector<std::string>{"msg", "disconnect"}));
    EXPECT_TRUE(console.contains("disconnect"));

    // Settings: the surface gives up the keyboard before the dialog opens.
    clickItem(*button("Settings"));
    EXPECT_TRUE(surface->skipFocus);
    // One more frame after the click, so that the dialog opened by it is laid out and recorded
    // before it is looked for.
    frame();
    EXPECT_NE(ui->find(Kind::dialog, "Settings"), nullptr);
}

// The fields an entry has, not a type of its own, decide how it is drawn. Six entries cover the
// combinations, then the three that are buttons are clicked and their events collected from the
// object's trigger.
TEST_F(HudTest, PopupEntriesByKind) {
    auto obj = std::make_shared<lib3d::Object3D>();
    auto trigger = std::make_shared<engine::TouchTrigger>();
    std::vector<kit::Value> actions;
    // The listener keeps a reference to `actions` and appends one value per event, so the order of
    // the clicks can be checked afterwards.
    trigger->addEventListener("triggermenu", lib3d::Listener([&actions](lib3d::Event& e) {
                                  actions.push_back(e.action);
                              }));
    // The popup reaches the trigger through this entry of the menu object's extras; without it the
    // clicks below would have nowhere to send their commands.
    obj->extra().set("touchtrigger", kit::Value(trigger));
    state.menuobj = obj;
    state.menux = 100;
    state.menuy = -20; // above the window's top: still shown
    // Sets only the fields given. A field left out is absent from the map, not empty, and it is
    // this absence that the kinds of entry turn on.
    const auto entry = [](std::initializer_list<std::pair<const char*, kit::Value>> fields) {
        kit::Map m;
        for (const auto& [k, v] : fields) {
            m.set(k, v);
        }
        return kit::Value(m);
    };
    // In order: text with a command, text alone, a picture alone, a picture with a command, then
    // two with neither text nor picture, the last of them with no fields at all.
    state.menuitems = {
            entry({{"text", kit::Value("Open the gate")}, {"command", kit::Value("open")}}),
            entry({{"text", kit::Value("A line")}}),
            entry({{"iconpath", kit::Value("icons/guide.png")}}),
            entry({{"iconpath", kit::Value("icons/horse.png")}, {"command", kit::Value("ride")}}),
            entry({{"tooltip", kit::Value("Take it")}, {"command", kit::Value("take")}}),
            entry({}),
    };
    kit::ConsoleCapture console;
    frame();
    // Text and command: a button on black at 128.
    const ui::InventoryItem* open = ui->find(Kind::button, "Open the gate");
    ASSERT_NE(open, nullptr);
    // The column starts exactly at menux and menuy; a negative y is not moved back into the
    // window.
    EXPECT_FLOAT_EQ(open->rect.x, 100);
    EXPECT_FLOAT_EQ(open->rect.y, -20);
    bool boxed = false;
    // Boxes carry no text to search by, so the button's background is recognised by sharing its
    // top left corner and by its colour.
    for (const auto& b : items(Kind::box)) {
        boxed = boxed || (b.rect.x == open->rect.x && b.rect.y == open->rect.y &&
                          b.colour == IM_COL32(0, 0, 0, 128));
    }
    EXPECT_TRUE(boxed);
    // Text alone, picture alone, picture and command without text: rows that are not buttons.
    EXPECT_NE(ui->find(Kind::text, "A line"), nullptr);
    EXPECT_EQ(ui->find(Kind::button, "A line"), nullptr);
    const ui::InventoryItem* guide = ui->find(Kind::picture, "icons/guide.png");
    const ui::InventoryItem* horse = ui->find(Kind::picture, "icons/horse.png");
    ASSERT_NE(guide, nullptr);
    ASSERT_NE(horse, nullptr);
    // A picture keeps its row of width 50 when it has a command too; the command alone does not
    // turn it into a button.
    EXPECT_FLOAT_EQ(horse->rect.w, 50);
    EXPECT_EQ(ui->find(Kind::button, "icons/horse.png"), nullptr);
    // Neither: round buttons, one with its tooltip, one without.
    const ui::InventoryItem* take = button("Take it");
    ASSERT_NE(take, nullptr);
    std::vector<ui::InventoryItem> round;
    for (const auto& b : items(Kind::button)) {
        // True when the text starts with "popup": a search allowed to match only at position 0. It
        // picks the round buttons, whose text is not taken from the entry, and passes over "Open
        // the gate".
        if (b.text.rfind("popup", 0) == 0) {
            round.push_back(b);
        }
    }
    ASSERT_EQ(round.size(), 2u);
    EXPECT_EQ(round[1].tooltip, "");
    // Items run down the column in order.
    EXPECT_LT(open->rect.y, ui->find(Kind::text, "A line")->rect.y);
    EXPECT_LT(guide->rect.y, horse->rect.y);
    EXPECT_LT(horse->rect.y, take->rect.y);
    EXPECT_LT(take->rect.y, round[1].rect.y);

    // Its visible part, under the window's top.
    click(open->rect.centre().x, open->rect.y + open->rect.h - 4);
    clickItem(*take);
    clickItem(round[1]);
    // One event for each of the three clicks. An entry without a command still sends its event,
    // with a null action.
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0], kit::Value("open"));
    EXPECT_EQ(actions[1], kit::Value("take"));
    EXPECT_TRUE(actions[2].isNull());
    std::vector<std::string> gets;
    for (const auto& line : console.lines()) {
        // Only the round buttons write this line, with the fields of their entry, so three clicks
        // leave two lines.
        if (line.rfind("get it", 0) == 0) {
            gets.push_back(line);
        }
    }
    EXPECT_EQ(gets,
              (std::vector<std::string>{"get it{tooltip: Take it, command: take}", "get it{}"}));

    // Hidden at -1.
    state.menux = -1;
    frame();
    EXPECT_EQ(ui->find(Kind::button, "Open the gate"), nullptr);
}

TEST_F(HudTest, TheMapAtTheWindowsHeightWithItsMarkerTurnedAboutItsCorner) {
    state.showmap = true;
    state.mapfile = "assets/maps/maplarge.jpg";
    state.mapwidth = 338;
    state.mapheight = 450;
    struct Case {
        double x, y, turn;
    };
    // The marker's place is given as fractions of the map's width and height, so the cases cover
    // the inside, a point near the lower left and the very corner, each with another turn.
    for (const Case& c : {Case{0.5, 0.25, 30}, Case{0.1, 0.9, -90}, Case{0, 0, 0}}) {
        SCOPED_TRACE(c.turn);
        state.markerx = c.x;
        state.markery = c.y;
        engine::Camera::turn() = c.turn;
        frame();
        const ui::InventoryItem* map = ui->find(Kind::picture, "assets/maps/maplarge.jpg");
        ASSERT_NE(map, nullptr);
        EXPECT_FLOAT_EQ(map->rect.x, 0);
        EXPECT_FLOAT_EQ(map->rect.y, 0);
        EXPECT_FLOAT_EQ(map->rect.h, 900);
        // The height is fitted to the window and the width follows the picture's proportions: 338
        // * 900 / 450 = 676.
        EXPECT_NEAR(map->rect.w, 338.0 * 900 / 450, 0.01);
        const ui::InventoryItem* marker = ui->find(Kind::picture, "assets/maps/marker.png");
        ASSERT_NE(marker, nullptr);
        // The 80 high marker starts 40 left of and above its point. For the first case that is 0.5
        // * 676 - 40 = 298 across and 0.25 * 900 - 40 = 185 down. For the corner case it is -40
        // both ways, so the marker may reach past the map.
        EXPECT_NEAR(marker->rect.x, c.x * (338.0 * 900 / 450) - 40, 1);
        EXPECT_NEAR(marker->rect.y, c.y * 900 - 40, 1);
        EXPECT_FLOAT_EQ(marker->rect.h, 80);
        // The turn is recorded as it was given, negative values included, with no change of unit
        // or sign.
        EXPECT_FLOAT_EQ(marker->angle, static_cast<float>(c.turn));
    }
    // No position, or not ready: no map.
    state.markerx = -1;
    frame();
    EXPECT_EQ(ui->find(Kind::picture, "assets/maps/marker.png"), nullptr);
    EXPECT_EQ(ui->find(Kind::picture, "assets/maps/maplarge.jpg"), nullptr);
    // The position is put back first, so that `ready` is the only reason left for the map to be
    // missing.
    state.markerx = 0.5;
    state.ready = false;
    frame();
    EXPECT_EQ(ui->find(Kind::picture, "assets/maps/maplarge.jpg"), nullptr);
}

// A square map of 450 fills the window's height as 900 by 900 from the left edge, so the point
// (450, 450) used throughout is its middle.
TEST_F(HudTest, TheMapZoomsWithTheWheelAndGoesFullScreenOnADoubleClick) {
    state.showmap = true;
    state.mapfile = "assets/maps/map.jpg";
    state.mapwidth = 450;
    state.mapheight = 450;
    state.markerx = 0.5;
    state.markery = 0.5;
    frame();
    // Twenty wheel steps over the map's middle.
    const auto turnWheel = [this](float steps) {
        for (int i = 0; i < 20; ++i) {
            ui::UiInput wheel;
            wheel.kind = ui::UiInput::Kind::wheel;
            wheel.y = steps;
            // In a wheel event `y` holds the steps and not a position, so the place is given by a
            // pointer move sent ahead of it. Each step gets its own frame.
            pointer(450, 450);
            ui->input(wheel);
            frame();
        }
    };
    turnWheel(1);
    // Twenty steps are more than enough to reach the limit, so this checks the clamp and not the
    // size of one step.
    EXPECT_FLOAT_EQ(state.mapview.zoom, 4) << "at most 4 times";
    const ui::InventoryItem* map = ui->find(Kind::picture, "assets/maps/map.jpg");
    ASSERT_NE(map, nullptr);
    // 900 wide at zoom 1, so 3600 at zoom 4. With the middle held at 450 the left edge then lies
    // at 450 - 1800 = -1350.
    EXPECT_NEAR(map->rect.w, 3600, 0.5);
    // About the pointer: the map's middle stays under it.
    EXPECT_NEAR(map->rect.x + map->rect.w / 2, 450, 0.5);
    turnWheel(-1);
    EXPECT_FLOAT_EQ(state.mapview.zoom, 1) << "at least once";
    // The first half of a double click. The second press follows 32 ms after the first on the
    // frame times and at the same point, so the two count as one gesture; full screen is checked
    // after the second release.
    click(450, 450);
    pointer(450, 450, true);
    frame();
    pointer(450, 450, false);
    frame();
    EXPECT_TRUE(state.mapview.fullscreen);
}

TEST_F(HudTest, BannerPanelsAndStatusLine) {
    state.placename = "Court of Women";
    frame();
    const ui::InventoryItem* banner = ui->find(Kind::text, "Court of Women");
    ASSERT_NE(banner, nullptr);
    EXPECT_LT(banner->rect.x, 20);
    EXPECT_GT(banner->rect.y, kHeight - 50);
    // The banner's background is known by its place, touching the left edge and the window's
    // bottom, and by its faint black of alpha 26.
    bool dark = false;
    for (const auto& b : items(Kind::box)) {
        dark = dark || (b.rect.x == 0 && b.rect.y + b.rect.h == kHeight &&
                        b.colour == IM_COL32(0, 0, 0, 26));
    }
    EXPECT_TRUE(dark);
    state.placename.clear();
    frame();
    // Cleared so that the result of the frame with a name cannot pass for this one. The colour is
    // not checked again, only that a box of some width is still there.
    dark = false;
    for (const auto& b : items(Kind::box)) {
        dark = dark || (b.rect.x == 0 && b.rect.y + b.rect.h == kHeight && b.rect.w > 0);
    }
    EXPECT_TRUE(dark) << "shown even when empty";

    // The online panel: needs the name; "Players on:" only with names.
    engine::You::state().onlinestate = 3;
    // Connected and with a player count, but the name is still empty, and that alone keeps the
    // whole panel away.
    state.numplayers = 12;
    frame();
    EXPECT_EQ(ui->find(Kind::text, "You are: "), nullptr);
    engine::You::state().name = "Miriam";
    frame();
    const ui::InventoryItem* you = ui->find(Kind::text, "You are: ");
    ASSERT_NE(you, nullptr);
    const ui::InventoryItem* name = ui->find(Kind::text, "Miriam");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->colour, ui::argb(engine::ColorLib::colorFromText("Miriam")));
    // The name starts exactly where its label ends: two texts, since each has its own colour, set
    // as one line.
    EXPECT_FLOAT_EQ(name->rect.x, you->rect.x + you->rect.w);
    // The count comes from `numplayers` and not from the length of `wholist`, which is still empty
    // here.
    EXPECT_NE(ui->find(Kind::text, "People on:12"), nullptr);
    EXPECT_EQ(ui->find(Kind::text, "Players on:"), nullptr);
    state.wholist = {"Miriam", "Levi"};
    frame();
    ASSERT_NE(ui->find(Kind::text, "Players on:"), nullptr);
    const ui::InventoryItem* levi = ui->find(Kind::text, "Levi");
    ASSERT_NE(levi, nullptr);
    EXPECT_EQ(levi->colour, ui::argb(engine::ColorLib::colorFromText("Levi")));
    // The panel is 300 wide at the right edge, so nothing in it starts left of 1140.
    EXPECT_GE(levi->rect.x, kWidth - 300);

    // The status line: white, bold, 17.
    state.status = "Connecting...";
    frame();
    const ui::InventoryItem* status = ui->find(Kind::text, "Connecting...");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->bold);
    EXPECT_FLOAT_EQ(status->size, 17);
    EXPECT_EQ(status->colour, ui::kWhite);

    // The chat: the message in its sender's colour, white without one.
    state.chatlines = {{"", "Welcome"}, {"Levi", "Shalom"}, {"Levi", "a\x1b[2Jb %s"}};
    // The third line carries an escape character and a "%s". The first must come out as U+FFFD and
    // the second unchanged, so a chat text is never used as a format string.
    frame();
    const ui::InventoryItem* welcome = ui->find(Kind::text, "Welcome");
    const ui::InventoryItem* shalom = ui->find(Kind::text, "Shalom");
    ASSERT_NE(welcome, nullptr);
    ASSERT_NE(shalom, nullptr);
    EXPECT_EQ(welcome->colour, ui::kWhite);
    EXPECT_EQ(shalom->colour, ui::argb(engine::ColorLib::colorFromText("Levi")));
    EXPECT_LT(welcome->rect.y, shalom->rect.y);
    EXPECT_GT(welcome->rect.y, status->rect.y) << "the chat under the status line";
    // Server texts show plain, control characters replaced.
    EXPECT_NE(ui->find(Kind::text, "a\uFFFD[2Jb %s"), nullptr);
    // A long name shows cut, in the colour of the whole name.
    const std::string longName(40, 'n');
    state.wholist = {longName};
    frame();
    // 40 characters are cut to the first 32 and an ellipsis. Taking the colour from the uncut name
    // keeps it the same as wherever else that name is coloured in full.
    const ui::InventoryItem* cut = ui->find(Kind::text, std::string(32, 'n') + "\u2026");
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->colour, ui::argb(engine::ColorLib::colorFromText(longName)));
}

// A failed connection brings the Online button back under the pointer that pressed it: its
// tooltip shows beside the button, not over the status line that says why.
TEST_F(HudTest, AToolbarTooltipLeavesTheStatusLineReadable) {
    const std::string failed = "Could not connect to the game";
    state.status = failed;
    // The pointer rests far from the toolbar, so no tooltip is in the picture while the status
    // line is first read.
    pointer(10, 400);
    frame();
    const ui::InventoryItem* status = ui->find(Kind::text, failed);
    ASSERT_NE(status, nullptr);
    // Copied, because more frames are drawn below and the inventory then describes those.
    const ui::Rect line = status->rect;
    // The status line's pixels row by row, kept without coordinates. The comparison further down
    // must walk the same rectangle in the same order to match them up.
    std::vector<std::array<int, 4>> before;
    for (int y = static_cast<int>(line.y); y < static_cast<int>(line.y + line.h); ++y) {
        for (int x = static_cast<int>(line.x); x < static_cast<int>(line.x + line.w); ++x) {
            before.push_back(pixel(x, y));
        }
    }
    const ui::InventoryItem* online = button("Connect to a game");
    ASSERT_NE(online, nullptr);
    const ui::Rect b = online->rect;
    // The pointer anywhere over the button, near its bottom edge too.
    for (const float dy : {0.5f, 0.9f}) {
        SCOPED_TRACE(dy);
        pointer(b.x + b.w / 2, b.y + b.h * dy);
        frame();
        frame();
        // The button itself is recorded under another kind, so a text with these words can only be
        // the tooltip.
        const ui::InventoryItem* tip = ui->find(Kind::text, "Connect to a game");
        ASSERT_NE(tip, nullptr) << "the tooltip shows";
        const ui::Rect t = tip->rect;
        // Beside or above the line counts as clear; a tooltip that overlaps it across must end
        // before the line's top.
        EXPECT_TRUE(t.y + t.h <= line.y || t.x + t.w <= line.x || t.x >= line.x + line.w)
                << "the tooltip's text at " << t.x << "," << t.y << " " << t.w << "x" << t.h;
        // Drawn where it is recorded: its box, in the surface colour, around the text.
        EXPECT_EQ(pixel(static_cast<int>(t.x) - 3, static_cast<int>(t.centre().y)),
                  (std::array<int, 4>{0x12, 0x12, 0x12, 255}));
        // Moves on by one with every pixel read, in step with the order in which `before` was
        // filled.
        size_t i = 0;
        int changed = 0;
        for (int y = static_cast<int>(line.y); y < static_cast<int>(line.y + line.h); ++y) {
            for (int x = static_cast<int>(line.x); x < static_cast<int>(line.x + line.w); ++x) {
                changed += pixel(x, y) != before[i++];
            }
        }
        EXPECT_EQ(changed, 0) << "pixels of the status line drawn over";
        // Away from the button again and one frame drawn, so the second pass starts without the
        // tooltip of the first.
        pointer(10, 400);
        frame();
    }
}

TEST_F(HudTest, LongNamesAndChatLinesStayInsideTheirPanels) {
    // The online panel needs both the connected state and a name. This name has 32 characters, the
    // most shown uncut, in a wide letter, to take up as much room as a name can.
    engine::You::state().onlinestate = 3;
    engine::You::state().name = std::string(32, 'W');
    state.wholist = {std::string(40, 'M'), "Levi"};
    // A chat text of the longest shown, in words and in one long word, and a long sender.
    std::string words;
    for (int i = 0; i < 28; ++i) {
        // 28 times 7 characters make 196, close to the 200 of the single long word. The one can
        // wrap at its spaces, the other has none to wrap at.
        words += "shalom ";
    }
    state.chatlines = {{std::string(40, 'L'), words}, {"", std::string(200, 'x')}};
    frame();
    std::vector<ui::Rect> panels;
    // Both panels are found by their shape, 300 wide from x 1140, because their boxes have no
    // text.
    for (const auto& b : items(Kind::box)) {
        if (b.rect.x == kWidth - 300 && b.rect.w == 300) {
            panels.push_back(b.rect);
        }
    }
    ASSERT_EQ(panels.size(), 2u) << "the online panel and the chat panel";
    // Whole containment in a single panel: a text that starts in one panel and ends in the other
    // does not count.
    const auto inside = [&panels](const ui::InventoryItem& t) {
        return std::any_of(panels.begin(), panels.end(), [&t](const ui::Rect& p) {
            return t.rect.x >= p.x && t.rect.x + t.rect.w <= p.x + p.w && t.rect.y >= p.y &&
                   t.rect.y + t.rect.h <= p.y + p.h;
        });
    };
    const std::vector<std::string> long_texts = {"You are: ", std::string(32, 'W'),
                                                 std::string(32, 'M') + "\u2026", words,
                                                 std::string(200, 'x')};
    for (const std::string& text : long_texts) {
        SCOPED_TRACE(text.substr(0, 12));
        const ui::InventoryItem* t = ui->find(Kind::text, text);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(inside(*t)) << t->rect.x << " " << t->rect.w << " " << t->rect.y << " "
                                << t->rect.h;
    }
    // Wrapped lines are taller than one line, and the panels grow to hold them.
    EXPECT_GT(ui->find(Kind::text, words)->rect.h, 2 * ui->find(Kind::text, "Levi")->rect.h);
}

// Goes through the whole range in steps of 0.1 and counts the flaps on the way, to hold both
// limits and what each of them does with one step too many.
TEST_F(HudTest, FlyingUpToTheTopAndDownToTheBottom) {
    flatGround();
    for (int i = 1; i <= 3; ++i) {
        // A minute long, so that every flap is still playing when played() counts, as it leaves
        // out the players that have finished.
        audio->setDuration("sounds/flap" + std::to_string(i) + ".mp3", 60000);
    }
    // The lowest height. 29 steps of 0.1 lead to 0.15 + 2.9 = 3.05, the highest.
    engine::Camera::cameraoffset() = 0.15;
    for (int i = 0; i < 29; ++i) {
        state.flyup();
    }
    loop->runUntilIdle();
    EXPECT_NEAR(engine::Camera::cameraoffset(), 3.05, 1e-9);
    // The ground lies at height 0, so the camera's own height equals the offset.
    EXPECT_NEAR(camera->position().y, 3.05, 1e-6);
    EXPECT_EQ(played().size(), 29u);
    state.flyup();
    loop->runUntilIdle();
    EXPECT_NEAR(engine::Camera::cameraoffset(), 3.05, 1e-9) << "a 30th only flaps";
    const auto sounds = played();
    // The limit at the top holds back the climb but not the sound, unlike the limit at the bottom.
    ASSERT_EQ(sounds.size(), 30u);
    for (const auto& [path, volume] : sounds) {
        EXPECT_TRUE(path == "sounds/flap1.mp3" || path == "sounds/flap2.mp3" ||
                    path == "sounds/flap3.mp3")
                << path;
        EXPECT_DOUBLE_EQ(volume, 0.1);
    }

    // Down to the bottom: each step flaps; one more plays nothing, rounding notwithstanding.
    for (int i = 0; i < 29; ++i) {
        state.flydown();
    }
    loop->runUntilIdle();
    // After 58 additions and subtractions of 0.1 the value need not be exactly 0.15. The limit has
    // to allow for that, or the step after this would move and flap once more.
    EXPECT_NEAR(engine::Camera::cameraoffset(), 0.15, 1e-9);
    // The 30 flaps from the way up and 29 from the way down.
    EXPECT_EQ(played().size(), 59u);
    state.flydown();
    loop->runUntilIdle();
    EXPECT_NEAR(engine::Camera::cameraoffset(), 0.15, 1e-9);
    EXPECT_EQ(played().size(), 59u);
}

// The same limit as at the end of the full descent, but from an exact 0.15 with no rounding behind
// it. The list of players itself must be empty, which also rules out a sound that was started and
// stopped.
TEST_F(HudTest, FlyDownAtTheLowestHeightPlaysNothing) {
    flatGround();
    engine::Camera::cameraoffset() = 0.15;
    state.flydown();
    loop->runUntilIdle();
    EXPECT_DOUBLE_EQ(engine::Camera::cameraoffset(), 0.15);
    EXPECT_TRUE(audio->players().empty());
}

TEST_F(HudTest, TheFlyingControlsButtonsFly) {
    flatGround();
    for (int i = 1; i <= 3; ++i) {
        audio->setDuration("sounds/flap" + std::to_string(i) + ".mp3", 60000);
    }
    engine::Camera::cameraoffset() = 0.15;
    state._canfly = true;
    frame();
    // Both arrows have the same text, so they are told apart by order: the first flies up, the
    // second down.
    std::vector<ui::InventoryItem> arrows;
    for (const auto& b : items(Kind::button)) {
        if (b.text == "icons/arrow.png") {
            arrows.push_back(b);
        }
    }
    ASSERT_EQ(arrows.size(), 2u);
    clickItem(arrows[0]);
    EXPECT_NEAR(engine::Camera::cameraoffset(), 0.25, 1e-9);
    clickItem(*ui->find(Kind::button, "icons/wings.png"));
    // The wings button leaves the height where the arrow put it.
    EXPECT_NEAR(engine::Camera::cameraoffset(), 0.25, 1e-9);
    clickItem(arrows[1]);
    EXPECT_NEAR(engine::Camera::cameraoffset(), 0.15, 1e-9);
    // Three clicks but two sounds: the step up and the step down flap once each, which leaves none
    // for the wings button.
    EXPECT_EQ(played().size(), 2u);
}

// Goes through the tips by clicking where the map button is. While they show, the same click that
// would open the map must only move the tips on.
TEST_F(HudTest, TheTipsShowAnchorsInOrderOverAMaskThatHoldsTheControls) {
    frame();
    // The brightness of one point of the plain background before the mask, to measure the
    // darkening against.
    const float gray = static_cast<float>(pixel(700, 400)[0]);
    state.guidance.show();
    // Each anchor with the lines of its tip, in the order they must come up; the numbers skip from
    // 5 to 7.
    const std::vector<std::pair<int, std::vector<std::string>>> tips = {
            {3, {"Display map of where you are"}},
            {4, {"Play online"}},
            {5, {"Guide to tell you about this place"}},
            {7,
             {"\u2190  \u2192 Key to slide left & right", "\u2191 Key forward  \u2193 back  ",
              "\u2191 Swipe up to look up ", "\u2193 Swipe down to look down "}},
    };
    // A copy, since the loop draws many frames and needs only the place to click.
    const ui::InventoryItem mapButton = *button("Show a map");
    for (const auto& [anchor, lines] : tips) {
        SCOPED_TRACE(anchor);
        frame();
        // 250 ms is longer than the 200 ms fade, so colours and brightness are read at their final
        // values.
        frame(250); // faded in
        EXPECT_EQ(state.guidance.current(), anchor);
        for (const std::string& line : lines) {
            const ui::InventoryItem* tip = ui->find(Kind::text, line);
            ASSERT_NE(tip, nullptr) << line;
            EXPECT_EQ(tip->colour, IM_COL32(0, 0, 0, 255));
            EXPECT_LE(tip->rect.w, 250);
        }
        // The page under the mask is about half as bright.
        EXPECT_NEAR(pixel(700, 400)[0], gray / 2, 3);
        // A click on the map button only shows the next tip.
        clickItem(mapButton);
        EXPECT_FALSE(state.showmap);
    }
    // The click on the fourth tip has ended the tour; this frame shows that no further tip
    // follows.
    frame();
    EXPECT_FALSE(state.guidance.showing());
    EXPECT_EQ(state.guidance.current(), -1);
    // The very click that was held back four times now reaches the button.
    clickItem(mapButton);
    EXPECT_TRUE(state.showmap) << "the controls are the user's again";
}

TEST_F(HudTest, TheTipPointsAtItsAnchor) {
    frame();
    state.guidance.show();
    frame();
    frame(250);
    const ui::InventoryItem* mapButton = button("Show a map");
    ASSERT_NE(mapButton, nullptr);
    const ui::InventoryItem* tip = ui->find(Kind::text, "Display map of where you are");
    ASSERT_NE(tip, nullptr);
    // y grows downwards, so the tip's text must start below the button's lower edge.
    EXPECT_GT(tip->rect.y, mapButton->rect.y + mapButton->rect.h) << "under the button";
    // The white box fades in over 200 ms.
    EXPECT_EQ(pixel(static_cast<int>(tip->rect.x) - 4, static_cast<int>(tip->rect.y) + 2),
              (std::array<int, 4>{255, 255, 255, 255}));
}

} // namespace
} // namespace app::testing
