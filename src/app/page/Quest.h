#pragma once
// The ark quest: the priest's blessing, Gabriel and the prayer scroll, the horn blower's reminder,
// the prayer at the perpetual fire, the ark's return and the horn blowers' fanfare. The part adds
// the "trigger" listeners where the world's start-up makes each figure; the figures are the
// rooms' and its progress is the page's flags (priestblessing, hasprayer, _canfly, praying).
#include "kit/Future.h"

#include <functional>
#include <memory>

namespace lib3d {
class Object3D;
}

namespace platform {
class AudioPlayer;
}

namespace effects {
class VolumetricFire;
}

namespace app::page {

struct PageContext;
struct PageFlags;
class Rooms;

class Quest {
public:
    // `dismount` gets the player off the horse (on its left side when asked).
    Quest(PageContext& context, Rooms& rooms, std::function<void(bool left)> dismount);

    // The "trigger" listeners. Gabriel's needs the summit flares and the scroll it brings down and
    // hands over.
    void addShofarTrigger(const std::shared_ptr<lib3d::Object3D>& shofar);
    void addPriestTrigger(const std::shared_ptr<lib3d::Object3D>& priest);
    void addGabrielTrigger(const std::shared_ptr<lib3d::Object3D>& gabriel,
                           const std::shared_ptr<lib3d::Object3D>& flares,
                           const std::shared_ptr<lib3d::Object3D>& scroll);
    void addScrollTrigger(const std::shared_ptr<lib3d::Object3D>& scroll);
    // What each listener does on entering.
    void shofarHint();
    kit::Future<void> blessing();
    void blessingDone();
    void gabrielAppears(const std::shared_ptr<lib3d::Object3D>& gabriel,
                        const std::shared_ptr<lib3d::Object3D>& flares,
                        const std::shared_ptr<lib3d::Object3D>& scroll);
    void gabrielMessage(const std::shared_ptr<lib3d::Object3D>& gabriel,
                        const std::shared_ptr<lib3d::Object3D>& scroll);
    void takeScroll(const std::shared_ptr<lib3d::Object3D>& scroll);
    // The "Say a prayer" button.
    kit::Future<void> prayer();
    // The ark's return, its four timed steps from the prayer.
    kit::Future<void> arkReturn();
    void arkArrives();
    void arkCeremony();
    void arkCelebration();
    // The horn blowers' fanfare.
    kit::Future<void> animateShofar();

    // The perpetual fire, made by the world's start-up.
    std::shared_ptr<effects::VolumetricFire> _fire;
    // The priest's own player, for the blessing alone (made with its trigger).
    std::shared_ptr<platform::AudioPlayer> blessingplayer;

private:
    kit::Future<void> blowShofar();

    PageContext& context_;
    PageFlags& flags_;
    Rooms& rooms_;
    std::function<void(bool)> dismount_;
};

} // namespace app::page
