/*
 * Schedules songs by giving one item of the list a play time and starting it when that time has
 * passed. init fills in missing chances and draws the first song; update starts due songs through
 * playDue, which calls getNext to draw another, so the chain keeps itself going as long as update
 * is called. The list, the mute flag and the single player live in the world's state.
 */
#include "engine/Musics.h"

#include "engine/Math.h"
#include "engine/Sound.h"
#include "engine/System.h"
#include "kit/Checked.h"
#include "kit/Console.h"
#include "platform/AudioPlayer.h"

#include <cmath>

namespace engine {

namespace {

MusicsState& musics() {
    return World::current().state.musics;
}

kit::Future<void> playDue(std::shared_ptr<MusicItem> item) {
    // The player is held by a local pointer across both waits, so replacing the one in the state
    // does not free it.
    const PlayerPtr player = Musics::music();
    std::exception_ptr failure;
    try {
        co_await player->setSource(item->filename);
        co_await player->resume();
    } catch (...) {
        failure = std::current_exception();
    }
    // A song that cannot be played must not end the music for good.
    Musics::getNext();
    // Rethrown only after the next song is drawn, so the caller still learns of the failure.
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace

void Musics::init(std::vector<std::shared_ptr<MusicItem>> list) {
    auto& m = musics();
    m.muted = false;
    m.musiclist = std::move(list);
    const double share = m.musiclist.empty() ? 0 : 1.0 / static_cast<double>(m.musiclist.size());
    for (const auto& item : m.musiclist) {
        // A chance of -1 means an equal share: 0.25 in a list of four.
        if (item->chance == -1) {
            item->chance = share;
        }
    }
    getNext();
}

kit::Future<void> Musics::update() {
    // Due times stay untouched while muted, so an overdue song starts at the first update after
    // unmuting.
    if (Sound::muted() || musics().muted) {
        co_return;
    }
    // The list is read afresh after each wait; a song started no longer counts as due.
    for (size_t i = 0; i < musics().musiclist.size(); ++i) {
        auto item = musics().musiclist[i];
        if (item->playtime == -1 || item->playtime > System::currentMilliseconds()) {
            continue;
        }
        kit::console::log("play" + item->filename);
        item->playtime = -1;
        auto started = playDue(item);
        co_await started;
    }
}

// Draws by weight: with chances 1 and 3 and r2 = 0.5 the mark is 2, which the running total passes
// at the second song. If no total passes it, as when all chances are 0, the pick is uniform.
std::shared_ptr<MusicItem> Musics::getNext() {
    const auto& list = musics().musiclist;
    if (list.empty()) {
        return nullptr;
    }
    const double r1 = Math::random();
    double sum = 0;
    for (const auto& item : list) {
        sum += item->chance;
    }
    const double r2 = Math::random();
    // The gap is in seconds, plus up to 50 random ones: a gap of 10 and r1 = 0.5 give 35000
    // milliseconds.
    const double due = static_cast<double>(System::currentMilliseconds()) +
                       musics().timebetweensongs * 1000 + 1000 * r1 * 50;
    // A due time out of range (a huge or non-finite gap) counts as the present.
    const int64_t playtime = std::isfinite(due) && std::abs(due) < 9.0e15
                                     ? static_cast<int64_t>(due)
                                     : System::currentMilliseconds();
    double total = 0;
    for (const auto& item : list) {
        total += item->chance;
        if (total > sum * r2) {
            item->playtime = playtime;
            return item;
        }
    }
    auto item = list[static_cast<size_t>(Math::randInt(static_cast<int64_t>(list.size())))];
    item->playtime = playtime;
    return item;
}

void Musics::setMute(bool muted) {
    auto& m = musics();
    // Looks at the stored player directly, since music() would create one just to mute it.
    // Unmuting does not resume the stopped song.
    if (muted && m.music && m.music->state() == platform::PlayerState::playing) {
        m.music->stop();
    }
    m.muted = muted;
}

bool& Musics::muted() {
    return musics().muted;
}

double& Musics::timebetweensongs() {
    return musics().timebetweensongs;
}

const std::vector<std::shared_ptr<MusicItem>>& Musics::musiclist() {
    return musics().musiclist;
}

const PlayerPtr& Musics::music() {
    auto& m = musics();
    if (!m.music) {
        m.music = Sound::createPlayer();
        m.music->setReleaseMode(platform::ReleaseMode::release);
    }
    return m.music;
}

} // namespace engine
