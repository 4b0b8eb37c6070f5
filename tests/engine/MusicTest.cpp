// Music: the list's chances, the draw, scheduling and muting, on the fake clock and a scripted
// random source.
#include "SoundFixture.h"
#include "engine/Musics.h"
#include "engine/Sound.h"
#include "engine/System.h"
#include "kit/Console.h"

#include <deque>

namespace engine::testing {
namespace {

using platform::PlayerState;

class MusicTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        for (const char* song :
             {"sounds/hatikvah.mp3", "sounds/harp.mp3", "sounds/harp2.mp3", "sounds/harp3.mp3"}) {
            audio->setDuration(song, 200'000);
        }
    }
    // The next draws of the random source, then the generator again.
    void script(std::vector<double> values) {
        auto queue = std::make_shared<std::deque<double>>(values.begin(), values.end());
        World::current().setRandomSource([queue] {
            const double v = queue->empty() ? 0.5 : queue->front();
            if (!queue->empty()) {
                queue->pop_front();
            }
            return v;
        });
    }
    static std::vector<std::shared_ptr<MusicItem>> pageList() {
        return {std::make_shared<MusicItem>("sounds/hatikvah.mp3", 0.5),
                std::make_shared<MusicItem>("sounds/harp.mp3", 0.1),
                std::make_shared<MusicItem>("sounds/harp2.mp3", 0.1),
                std::make_shared<MusicItem>("sounds/harp3.mp3", 0.1)};
    }
    static int scheduled() {
        int n = 0;
        for (const auto& item : Musics::musiclist()) {
            n += item->playtime != -1;
        }
        return n;
    }
};

TEST_F(MusicTest, ChancesAndTheDraw) {
    // r2 picks by the running total of the chances: 0.5 of 0.8 is hatikvah (0.625), then 0.125
    // each.
    struct Row {
        double r2;
        const char* song;
    };
    const Row rows[] = {{0.0, "sounds/hatikvah.mp3"}, {0.6249, "sounds/hatikvah.mp3"},
                        {0.6251, "sounds/harp.mp3"},  {0.7499, "sounds/harp.mp3"},
                        {0.7501, "sounds/harp2.mp3"}, {0.8751, "sounds/harp3.mp3"},
                        {0.9999, "sounds/harp3.mp3"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.r2);
        script({0.0, 0.0});
        Musics::init(pageList());
        EXPECT_EQ(Musics::musiclist()[0]->chance, 0.5);
        EXPECT_EQ(Musics::musiclist()[1]->chance, 0.1);
        script({0.4, row.r2});
        for (const auto& item : Musics::musiclist()) {
            item->playtime = -1;
        }
        auto next = Musics::getNext();
        EXPECT_EQ(next->filename, row.song);
        // 300 s plus r1 x 50 s.
        EXPECT_EQ(next->playtime, System::currentMilliseconds() + 320'000);
        EXPECT_EQ(scheduled(), 1);
    }

    // Chances of -1 become equal shares; the first song is due 300 to 350 s after start.
    World::current().setRandomSource(nullptr);
    std::vector<std::shared_ptr<MusicItem>> equal;
    for (const auto& item : pageList()) {
        equal.push_back(std::make_shared<MusicItem>(item->filename, -1));
    }
    const int64_t start = System::currentMilliseconds();
    Musics::init(equal);
    for (const auto& item : Musics::musiclist()) {
        EXPECT_EQ(item->chance, 0.25);
        if (item->playtime != -1) {
            EXPECT_GE(item->playtime, start + 300'000);
            EXPECT_LT(item->playtime, start + 350'000);
        }
    }
    EXPECT_EQ(scheduled(), 1);

    // Chances summing to 0 still choose one song, uniformly; no songs schedule nothing.
    script({0.0, 0.0, 0.8});
    Musics::init({std::make_shared<MusicItem>("sounds/harp.mp3", 0),
                  std::make_shared<MusicItem>("sounds/harp2.mp3", 0)});
    EXPECT_EQ(Musics::musiclist()[1]->playtime, start + 300'000);
    Musics::init({});
    EXPECT_EQ(Musics::getNext(), nullptr);
}

TEST_F(MusicTest, DueSongsPlayOnceAndScheduleTheNext) {
    script({0.0, 0.0});
    Musics::init(pageList());
    const auto first = Musics::musiclist()[0];
    ASSERT_EQ(first->playtime, System::currentMilliseconds() + 300'000);
    kit::ConsoleCapture console;
    advance(299'999);
    Musics::update();
    advance(0);
    EXPECT_TRUE(console.lines().empty());
    advance(1);
    script({1.0, 0.9});
    auto update = Musics::update();
    // The song no longer counts as due while its player loads.
    EXPECT_EQ(first->playtime, -1);
    advance(0);
    EXPECT_TRUE(update.isReady());
    EXPECT_EQ(console.lines(), std::vector<std::string>{"playsounds/hatikvah.mp3"});
    EXPECT_EQ(Musics::music()->source(), "sounds/hatikvah.mp3");
    EXPECT_EQ(Musics::music()->state(), PlayerState::playing);
    EXPECT_EQ(Musics::music()->releaseMode(), platform::ReleaseMode::release);
    // Drawn at once after the start: 350 s from now.
    EXPECT_EQ(Musics::musiclist()[3]->playtime, System::currentMilliseconds() + 350'000);
    EXPECT_EQ(scheduled(), 1);
}

TEST_F(MusicTest, MutingKeepsTheDueSongDue) {
    script({0.0, 0.0});
    Musics::init(pageList());
    const auto first = Musics::musiclist()[0];
    advance(300'000);
    Musics::setMute(true);
    Musics::update();
    advance(0);
    EXPECT_EQ(first->playtime, System::currentMilliseconds());
    // Unmuting alone plays nothing; the next update does.
    Musics::setMute(false);
    advance(0);
    EXPECT_NE(Musics::music()->state(), PlayerState::playing);
    Musics::update();
    advance(0);
    EXPECT_EQ(Musics::music()->state(), PlayerState::playing);
    // Muting stops the song; muted sound effects keep songs from starting too.
    Musics::setMute(true);
    EXPECT_EQ(Musics::music()->state(), PlayerState::stopped);
    Musics::setMute(false);
    Sound::setMute(true);
    advance(400'000);
    Musics::update();
    advance(0);
    EXPECT_EQ(Musics::music()->state(), PlayerState::stopped);
    EXPECT_EQ(scheduled(), 1);
}

TEST_F(MusicTest, ASongThatCannotPlayStillSchedulesTheNext) {
    audio->fail("sounds/hatikvah.mp3");
    script({0.0, 0.0});
    Musics::init(pageList());
    advance(300'000);
    auto update = Musics::update();
    advance(0);
    EXPECT_TRUE(update.hasError());
    EXPECT_EQ(scheduled(), 1);
    update.error();
}

} // namespace
} // namespace engine::testing
