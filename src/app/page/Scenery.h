#pragma once
// The placed scenery: the six information objects (highlighted, touchable, labelled, each opening
// the information popup with its lines), the scenery pieces that belong to the rooms (the incense
// smoke, the altar court's spot light and perpetual fire, the bath and pool waters, the reflecting
// water, the summit's smoke, Gabriel, flares, night light and scroll) and the placed brands,
// grass, trees and rocks under `hotloadgroup`. The world's start-up makes them in its order
// through this part; they live with the scene.
#include "kit/Future.h"
#include "kit/Value.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace lib3d {
class Object3D;
class Group;
class Light;
class Clock;
} // namespace lib3d

namespace app::page {

struct PageContext;
class Rooms;
class Quest;

class Scenery {
public:
    // Opens the information popup at (x, y) with one {"text": line} map per line, for `object`.
    using OpenPopup = std::function<void(double x, double y, kit::List items,
                                         std::shared_ptr<lib3d::Object3D> object)>;

    // The trees go to the rooms that hold them; the perpetual fire and the summit's triggers are
    // the quest's.
    Scenery(PageContext& context, Rooms& rooms, Quest& quest, OpenPopup openPopup);

    // A blue label over the object (kept in its "namesprite", replacing an earlier one).
    void addMsgToObj(const std::shared_ptr<lib3d::Object3D>& object, const std::string& text,
                     double height, double scale);
    // One information object of the table (menorah, showbread, altar of incense, great altar,
    // laver, fountain): placed, highlighted, touchable and labelled.
    kit::Future<std::shared_ptr<lib3d::Object3D>> addInfoObject(size_t row);
    // The build order's pieces, each awaited in its turn.
    kit::Future<void> addIncenseSmoke();
    kit::Future<void> addSanctuaryObjects(); // menorah, showbread, altar of incense
    void addAltarLight();
    kit::Future<void> addPerpetualFire();
    kit::Future<void> addGreatAltar();
    kit::Future<void> addLaver();
    kit::Future<void> addBathWaters();
    // The pool's water and the reflecting water; the refraction pass is sized by the view in
    // physical pixels unless the effects already know the window's size.
    kit::Future<void> addPoolWaters(double viewWidth, double viewHeight);
    kit::Future<void> addFountain();
    kit::Future<void> addSummitPieces(); // smoke, Gabriel, flares, night light, scroll
    // Places brands, grass, trees and rocks into `hotloadgroup`, replacing an earlier run.
    kit::Future<void> hotload();
    std::shared_ptr<lib3d::Group> makeBrandLight(bool nightonly, bool bluelight);
    // One brand row: a copy of the orange (x below 9.7) or blue template and its night light.
    void placeBrand(double x, double y, double height, double hide);
    // One tree sprite copy, given to the first of the four tree rooms whose box holds it; gives
    // that room or null.
    std::shared_ptr<lib3d::Object3D> placeTree(const std::shared_ptr<lib3d::Object3D>& sprite,
                                               double x, double y, double height);

    // The root of the placed scenery, added to the scene first.
    std::shared_ptr<lib3d::Group> hotloadgroup;
    // The altar court's spot light (the perpetual fire is the quest's `_fire`).
    std::shared_ptr<lib3d::Light> _light;
    // The lights' own clock: the flicker reads it every step, never the frame clock.
    std::shared_ptr<lib3d::Clock> lightclock;
    // The first bath water, whose clones are the other waters; the brand templates.
    std::shared_ptr<lib3d::Object3D> _bathwater;
    std::shared_ptr<lib3d::Group> orangebrand;
    std::shared_ptr<lib3d::Group> bluebrand;

private:
    PageContext& context_;
    Rooms& rooms_;
    Quest& quest_;
    OpenPopup openPopup_;
};

} // namespace app::page
