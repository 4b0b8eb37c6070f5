// The placed scenery that the configuration does not hold: burning brands with their lights along
// the streets and on the road east (green flames and light-blue lights show the way to the Mount of
// Olives), tufts of grass, olive trees and cypresses as camera-facing sprites, and rocks on the
// summit. Two fires serve every brand: each copy's flame shares its template's geometry and
// material, so updating the template's fire animates every flame of its colour.
#include "app/page/PageContext.h"
#include "app/page/Placements.h"
#include "app/page/Rooms.h"
#include "app/page/Scenery.h"
#include "effects/VolumetricFire.h"
#include "engine/Actor.h"
#include "engine/Light.h"
#include "engine/Room.h"
#include "engine/Space.h"
#include "engine/Sprite.h"
#include "engine/Updateable.h"
#include "engine/World.h"
#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/lights/Light.h"
#include "lib3d/materials/MeshStandardMaterial.h"
#include "lib3d/objects/Group.h"

#include <array>

namespace app::page {

namespace {

// From this x on, east of the inner courts, brands burn green with a light-blue light.
constexpr double kBlueFromX = 9.7;
// Brand lights show only within this distance, whatever their brand's own.
constexpr double kBrandLightHide = 3;

// The hide distance applies to the brand itself. Its light is a separate object with its own
// limit: the brand at (34, 2.7) has 15, while its light has 3.
struct BrandRow {
    double x;
    double y;
    double height;
    double hide;
};

// The fourth value is not used: grass is never hidden by distance.
struct GrassRow {
    double x;
    double y;
    double height;
    double unused;
};

// There is no hide distance here: a tree is handed to the room whose box holds it, and placeTree
// finds that room from x and y.
struct TreeRow {
    double x;
    double y;
    double height;
};

// There is no height here, because hotload draws a random depth for each rock.
struct RockRow {
    double x;
    double y;
    double hide;
};

// The array size is part of the type: more rows than 36 fail to compile, but fewer leave
// zero-filled rows that would place brands at (0, 0). Change the count together with the rows. The
// same holds for the other tables.
constexpr std::array<BrandRow, 36> kBrands = {{
        {10.07, 4.13, 0, 5},   {9.6, -2.12, 0, 4},     {-2.64, 12.4, 0, 15},
        {1.24, -6.65, 0, 15},  {2.02, -13.5, 0, 15},   {10.02, 1.5, 0, 3},
        {12.63, 1.63, 0, 10},  {15.17, 6.79, 0, 10},   {13.6, 4.5, 0, 10},
        {16.56, 8.88, 0, 15},  {19.37, 10.48, 0, 15},  {24.96, 11.27, 0, 15},
        {30.61, 9.68, 0, 15},  {34, 2.7, 0, 15},       {6.45, -6.8, 0, 6},
        {5.63, -13.04, 0, 7},  {5.3, -15.74, 0, 5},    {3.53, -15.95, 0, 5},
        {-3.23, -3.2, 0, 5},   {6.1, 15.56, 0, 5},     {2.61, 14.69, 0, 5},
        {2.47, 12.43, 0, 5},   {-0.59, 18.11, 0, 5},   {-6.09, 18.19, 0, 5},
        {-7.1, 18.25, 0, 15},  {-14.59, 17.04, 0, 10}, {-11.47, 12.18, 0, 10},
        {-9.42, 4.57, 0, 10},  {-6.63, -10.68, 0, 10}, {-5.54, -2.18, 0, 10},
        {-13.32, -4.1, 0, 10}, {-6.29, -13.21, 0, 10}, {-5.36, -20.24, 0, 10},
        {-7.87, -9.17, 0, 10}, {3.5, -11.43, 0, 10},   {1.44, -11.44, 0, 10},
}};

// Beside the bath waters; its light burns by day too.
constexpr BrandRow kExtraBrand = {4.8, -14.74, 0, 5};

// East of the temple and along the road east (22), north and south of the temple (12), west of
// the city (20), on the summit of the Mount of Olives (18).
constexpr std::array<GrassRow, 72> kGrass = {{
        {13.61, 1.54, 0, 4},   {14.41, 1.82, 0, 4},   {16.67, 1.33, 0, 4},   {12.89, 0.54, 0, 4},
        {12.76, 0.58, 0, 4},   {16.06, 1.58, 0, 4},   {13.29, 0.42, 0, 4},   {12.6, 2.26, 0, 4},
        {13.65, 2.53, 0, 4},   {11.66, -0.97, 0, 4},  {14.81, 0.69, 0, 4},   {26.53, 11.2, 0, 4},
        {23.19, 7.8, 0, 4},    {26.03, 8.76, 0, 4},   {19.6, 7.92, 0, 4},    {16.01, 10.25, 0, 4},
        {16.64, 7.13, 0, 4},   {24.68, 9.72, 0, 4},   {24.66, 9.8, 0, 4},    {27.21, 11.67, 0, 4},
        {22.04, 11.28, 0, 4},  {29.58, 11.29, 0, 4},  {3.96, 14.31, 0, 4},   {8.65, 16.02, 0, 4},
        {1.86, 14.38, 0, 4},   {2.75, 14.62, 0, 4},   {8.27, 18.4, 0, 4},    {4.87, 30.71, 0, 4},
        {1.12, 27.46, 0, 4},   {5.29, 24.5, 0, 4},    {5.9, -16.0, 0, 4},    {2.2, -14.42, 0, 4},
        {-2.03, -21.25, 0, 4}, {0.05, -22.22, 0, 4},  {-12.93, 17.04, 0, 4}, {-14.85, 11.77, 0, 4},
        {-11.25, 14.65, 0, 4}, {-14.48, 13.32, 0, 4}, {-11.84, 8.33, 0, 4},  {-13.93, 18.0, 0, 4},
        {-10.49, 12.22, 0, 4}, {-13.5, 11.92, 0, 4},  {-11.59, 11.37, 0, 4}, {-10.89, 4.99, 0, 4},
        {-10.52, 15.79, 0, 4}, {-13.91, 1.97, 0, 4},  {-11.0, 7.28, 0, 4},   {-10.45, 20.49, 0, 4},
        {-13.23, 16.28, 0, 4}, {-13.52, 11.02, 0, 4}, {-13.65, 17.57, 0, 4}, {-13.86, 20.21, 0, 4},
        {-12.87, 6.28, 0, 4},  {-14.32, 4.64, 0, 4},  {60.9, 4.24, 0, 4},    {58.55, 0.33, 0, 4},
        {62.22, 2.93, 0, 4},   {58.76, -0.36, 0, 4},  {60.14, 4.26, 0, 4},   {60.11, 1.14, 0, 4},
        {60.96, -0.25, 0, 4},  {59.04, 2.19, 0, 4},   {61.64, 1.78, 0, 4},   {59.46, 2.22, 0, 4},
        {61.5, 0.24, 0, 4},    {58.9, 1.99, 0, 4},    {59.66, -0.13, 0, 4},  {59.15, 4.18, 0, 4},
        {59.11, 1.04, 0, 4},   {62.08, 1.24, 0, 4},   {62.58, 2.73, 0, 4},   {58.1, 0.35, 0, 4},
}};

// By the rooms' boxes: 35 on the Mount of Olives, 8 by the South Wall, 1 by the Western Wall, 3 by
// the Pool of Israel, 27 in no room (always shown).
constexpr std::array<TreeRow, 74> kOlives = {{
        {39.09, 13.24, 0},  {32.36, 6.43, 0},    {37.52, 3.11, 0},    {1.78, -26.78, 0},
        {-15.08, -6.38, 0}, {-1.98, -24.83, 0},  {25.34, 27.37, 0},   {42.91, -12.02, 0},
        {8.62, 15.25, 0},   {26.22, 33.84, 0},   {11.96, -10.74, 0},  {-19.3, 27.56, 0},
        {16.35, -32.08, 0}, {14.91, 20.64, 0},   {18.54, 21.66, 0},   {-5.6, -7.0, 0},
        {-18.37, 0.05, 0},  {38.12, -14.44, 0},  {31.31, 33.73, 0},   {-6.4, -22.18, 0},
        {5.81, 18.81, 0},   {61.02, -16.07, 0},  {-10.94, -15.98, 0}, {43.64, -12.01, 0},
        {17.64, -9.07, 0},  {26.38, -32.04, 0},  {43.0, -31.21, 0},   {35.43, -0.77, 0},
        {47.69, 0.44, 0},   {56.6, 10.74, 0},    {53.9, -25.63, 0},   {-0.8, -21.98, 0},
        {20.97, 33.43, 0},  {-11.72, -18.68, 0}, {14.05, -20.1, 0},   {17.58, 33.25, 0},
        {-22.0, 8.4, 0},    {41.23, 33.99, 0},   {39.64, -30.78, 0},  {-13.82, -20.18, 0},
        {37.51, 12.12, 0},  {59.0, 21.4, 0},     {20.23, -30.66, 0},  {16.41, -10.28, 0},
        {11.07, -27.04, 0}, {-17.3, -33.0, 0},   {31.12, 34.08, 0},   {-17.43, 15.34, 0},
        {10.1, 20.0, 0},    {41.41, -31.83, 0},  {-16.11, 25.68, 0},  {11.91, -5.13, 0},
        {15.49, 0.26, 0},   {-20.51, -20.71, 0}, {-19.84, 7.46, 0},   {-0.58, -22.35, 0},
        {-17.23, 25.4, 0},  {33.59, 5.28, 0},    {53.17, -9.89, 0},   {29.05, -26.29, 0},
        {32.06, 15.97, 0},  {18.19, 33.0, 0},    {37.75, 30.24, 0},   {9.6, 23.11, 0},
        {25.36, 0.43, 0},   {-8.8, -17.8, 0},    {-7.56, -16.91, 0},  {-19.86, 10.18, 0},
        {59.85, 24.24, 0},  {7.29, -14.39, 0},   {62.51, 6.55, 0},    {63.05, 2.2, 0},
        {62.08, -2.62, 0},  {60.35, 11.71, 0},
}};

// 78 on the Mount of Olives, 21 in no room.
constexpr std::array<TreeRow, 99> kCypresses = {{
        {24.11, -2.65, 0},   {22.6, -1.5, 0},     {15.07, 12.25, 0},   {48.72, 11.12, 0},
        {15.89, 4.66, 0},    {57.27, -26.95, 0},  {40.41, -1.98, 0},   {59.09, 25.86, 0},
        {60.54, 9.65, 0},    {30.03, -18.87, 0},  {40.4, 14.13, 0},    {26.77, -12.65, 0},
        {14.57, -17.31, 0},  {26.45, -12.89, 0},  {-22.08, -18.42, 0}, {33.78, 18.18, 0},
        {33.74, -16.89, 0},  {28.35, 30.07, 0},   {54.42, 4.53, 0},    {51.71, 12.32, 0},
        {59.41, -8.18, 0},   {54.8, 21.77, 0},    {38.66, -12.76, 0},  {-10.54, 29.85, 0},
        {24.26, -12.52, 0},  {27.9, 37.33, 0},    {17.24, -5.94, 0},   {-22.69, -27.88, 0},
        {48.11, -35.65, 0},  {46.47, -29.37, 0},  {-19.73, 6.06, 0},   {-12.25, -6.26, 0},
        {38.27, -12.81, 0},  {43.95, 12.94, 0},   {51.75, -25.23, 0},  {34.01, 19.39, 0},
        {25.08, 13.41, 0},   {18.4, -36.0, 0},    {-23.7, 5.5, 0},     {40.59, 26.0, 0},
        {-12.33, -19.46, 0}, {49.77, 9.8, 0},     {19.67, 24.68, 0},   {58.0, 30.59, 0},
        {30.22, 6.02, 0},    {19.39, 31.16, 0},   {17.76, 26.79, 0},   {56.4, -12.57, 0},
        {-20.34, -9.36, 0},  {18.07, -23.92, 0},  {15.97, -6.43, 0},   {16.78, -18.21, 0},
        {59.52, -10.37, 0},  {64.43, 1.12, 0},    {33.54, -34.17, 0},  {40.46, -10.84, 0},
        {45.01, 2.71, 0},    {54.13, 22.72, 0},   {23.58, -31.22, 0},  {55.93, 13.06, 0},
        {57.52, -24.49, 0},  {17.96, 13.3, 0},    {37.24, -6.93, 0},   {43.66, 26.14, 0},
        {47.88, 36.46, 0},   {44.49, -33.91, 0},  {26.66, 6.65, 0},    {44.3, 10.05, 0},
        {43.56, 36.27, 0},   {33.5, 1.94, 0},     {38.92, 10.58, 0},   {17.43, -3.35, 0},
        {26.85, 34.14, 0},   {16.69, -29.19, 0},  {-21.35, 5.18, 0},   {30.32, -3.53, 0},
        {23.12, 6.34, 0},    {23.74, 14.36, 0},   {34.78, 10.71, 0},   {48.3, -15.1, 0},
        {56.55, 31.36, 0},   {10.1, -20.0, 0},    {38.75, -1.01, 0},   {46.86, 2.06, 0},
        {18.95, 1.42, 0},    {48.8, 14.74, 0},    {17.43, -0.54, 0},   {28.15, -5.07, 0},
        {43.25, -21.36, 0},  {59.72, 35.06, 0},   {53.52, 29.07, 0},   {12.21, -6.01, 0},
        {56.14, 20.79, 0},   {-17.95, -15.53, 0}, {37.62, -14.56, 0},  {18.4, -16.41, 0},
        {43.36, -18.07, 0},  {43.23, -23.91, 0},  {43.09, -35.6, 0},
}};

// Besides the first rock, each with a random size, heading and depth.
constexpr std::array<RockRow, 9> kRocks = {{
        {61.68, 1.94, 7},
        {62.61, 4.65, 7},
        {61.39, 10.91, 7},
        {62.52, 5.04, 7},
        {62.93, -1.32, 7},
        {64.48, 1.81, 7},
        {59.4, -3.63, 7},
        {58.81, -3.02, 7},
        {63.68, -1.64, 7},
}};

} // namespace

// Lists the spots from the same tables that hotload places from, so a row added to a table appears
// in both. The order is that of the loops: 36 brands, the one by the baths, 72 tufts, 74 olive
// trees, 99 cypresses and 9 rocks, 291 in all. Nothing needs to be loaded first, as only constants
// are read.
std::vector<Spot> hotloadSpots() {
    std::vector<Spot> spots;
    for (const BrandRow& row : kBrands) {
        spots.push_back({"brand", row.x, row.y});
    }
    spots.push_back({"brand by the baths", kExtraBrand.x, kExtraBrand.y});
    for (const GrassRow& row : kGrass) {
        spots.push_back({"grass", row.x, row.y});
    }
    for (const TreeRow& row : kOlives) {
        spots.push_back({"olive tree", row.x, row.y});
    }
    for (const TreeRow& row : kCypresses) {
        spots.push_back({"cypress", row.x, row.y});
    }
    for (const RockRow& row : kRocks) {
        spots.push_back({"rock", row.x, row.y});
    }
    return spots;
}

// Returns the light wrapped in a group. The caller places the group on the ground, and the light
// keeps its own offset above it. Distance hiding is then applied to the group, while flicker and
// the night rule are applied to the light.
std::shared_ptr<lib3d::Group> Scenery::makeBrandLight(bool nightonly, bool bluelight) {
    auto group = std::make_shared<lib3d::Group>();
    auto light = std::make_shared<lib3d::PointLight>(
            kit::Value(int64_t{bluelight ? 0x6CD5FB : 0xFFA500}));
    light->intensity = 1.0;
    // The light reaches no further than 1.2, so a brand lights only its near surroundings.
    light->distance = 1.2;
    // Slightly above the flame, whose origin sits at 0.25 in the templates.
    light->position().y = 0.33;
    group->add(light);
    engine::Light::addFlicker(light);
    if (nightonly) {
        engine::Light::addNightOnly(light);
    }
    return group;
}

// Places a copy of one of the two templates and a night-only light at the same spot. Both
// templates must be complete, with their flames, before the first call, since a copy takes only
// what the template holds at that moment.
void Scenery::placeBrand(double x, double y, double height, double hide) {
    if (!orangebrand || !bluebrand) {
        throw kit::StateError("placeBrand before the brand templates are made");
    }
    // The limit itself counts as blue. In kBrands the row at x 9.6 stays orange and the one at
    // 10.02 turns blue; 10 of the 36 rows are blue.
    const bool blue = x >= kBlueFromX;
    auto brand = std::make_shared<lib3d::Object3D>();
    // The recursive copy brings the model and the flame along with their own scales and offsets,
    // so placing the new brand moves both together.
    brand->copy(blue ? *bluebrand : *orangebrand, true);
    engine::Space::worldToLocalSurfaceObjHide(brand, x, y, height, hide);
    hotloadgroup->add(brand);
    // The light is added beside the brand and not under it, so that each can have its own hide
    // distance.
    std::shared_ptr<lib3d::Group> light = makeBrandLight(true, blue);
    engine::Space::worldToLocalSurfaceObjHide(light, x, y, height, kBrandLightHide);
    hotloadgroup->add(light);
}

// Clones the sprite, sets the clone on the ground and gives it to the first room whose box holds
// the point. Returns that room, or null when the tree stands in none.
std::shared_ptr<lib3d::Object3D> Scenery::placeTree(const std::shared_ptr<lib3d::Object3D>& sprite,
                                                    double x, double y, double height) {
    if (!sprite) {
        throw kit::ArgumentError("placeTree without a sprite");
    }
    std::shared_ptr<lib3d::Object3D> tree = engine::Sprite::cloneSprite(sprite);
    engine::Space::worldToLocalSurfaceObj(tree, x, y, height);
    std::shared_ptr<lib3d::Object3D> owner;
    // The order decides where boxes overlap: the first match wins and the loop stops, so a tree
    // has at most one owner. The pointers to the room fields avoid copying the shared pointers,
    // and a room that is not set is skipped.
    for (const auto* room :
         {&rooms_.roomOlives, &rooms_.roomSouth, &rooms_.roomWest, &rooms_.roomNorth}) {
        if (*room && engine::Room::pointInRoom(**room, x, y)) {
            owner = *room;
            engine::Room::addRoomObject(owner, tree);
            break;
        }
    }
    // Every tree goes into the group, owned by a room or not, so clearing the group also takes out
    // the trees that rooms hold.
    hotloadgroup->add(tree);
    return owner;
}

// Loads and places everything in sequence: brands, the brand by the baths, grass, olive trees,
// cypresses, rocks. Each co_await may resume after the page has gone, so the watch is tested after
// every one before any member is touched. A new await needs the same test directly after it.
kit::Future<void> Scenery::hotload() {
    // A local copy taken before the first await: it lives in the coroutine's frame and can still
    // be tested when the Scenery object is gone.
    kit::Lifetime::Watch alive = context_.alive;
    try {
        // Empties the group first, so that a second run does not place everything twice.
        hotloadgroup->clear();

        std::shared_ptr<lib3d::Object3D> model =
                co_await engine::Model::createModel("assets/models/brand/brand.glb");
        if (alive.expired()) {
            co_return;
        }
        // The scale is set on the model inside the template and not on the template, so it does
        // not shrink the flame added beside it.
        model->scale().set(0.01, 0.01, 0.01);
        // The first child is the brand's mesh.
        if (!model->children().empty()) {
            // Only this first child gets the new material. A model without children keeps what it
            // came with and is still used.
            const std::shared_ptr<lib3d::Object3D>& part = model->children()[0];
            auto material = std::make_shared<lib3d::MeshStandardMaterial>(
                    kit::Map{{"emissive", kit::Value(int64_t{0x806C00})},
                             {"metalness", kit::Value(1.0)},
                             {"roughness", kit::Value(0.5)}});
            material->setNeedsUpdate(true);
            part->material = kit::Value(material);
        }
        // Neither template is ever in the scene; the blue one's model is a clone made after the
        // material change, so both share the geometry and the new material.
        orangebrand = std::make_shared<lib3d::Group>();
        orangebrand->add(model);
        bluebrand = std::make_shared<lib3d::Group>();
        bluebrand->add(model->clone(true));

        // The orange fire is made first with the default options, then the blue one. Both must be
        // finished before placeBrand is called below.
        for (const bool blue : {false, true}) {
            effects::VolumetricFire::Options options;
            if (blue) {
                // Keeps the flame's green, dims its red and blue.
                options.color = lib3d::math::Color(int64_t{0x6666FF});
            }
            auto fire = std::make_shared<effects::VolumetricFire>(context_.camera, options);
            // The mesh is asked for only after init has completed. The watch is tested in each
            // pass, because the second pass reads the camera from the context again.
            co_await fire->init();
            if (alive.expired()) {
                co_return;
            }
            std::shared_ptr<lib3d::Object3D> flame = fire->mesh();
            flame->scale().set(0.04, 0.04, 0.04);
            // Measured in the template's own units, as the flame is added to the group. Under the
            // model, with its scale of 0.01, the same offset would come out as 0.0025.
            flame->position().y = 0.25;
            (blue ? bluebrand : orangebrand)->add(flame);
            // Only these two fires are registered for updates. The 27 orange and 10 green flames
            // placed below are copies and need no registration of their own.
            engine::Updateables::add(fire);
        }

        for (const BrandRow& row : kBrands) {
            placeBrand(row.x, row.y, row.height, row.hide);
        }
        // Built by hand because placeBrand asks for a night-only light. The orange template
        // matches what placeBrand would choose, as x is 4.8 and below kBlueFromX.
        auto extra = std::make_shared<lib3d::Object3D>();
        extra->copy(*orangebrand, true);
        engine::Space::worldToLocalSurfaceObjHide(extra, kExtraBrand.x, kExtraBrand.y,
                                                  kExtraBrand.height, kExtraBrand.hide);
        hotloadgroup->add(extra);
        // The first false leaves out the night rule, the second picks the orange colour.
        std::shared_ptr<lib3d::Group> daylight = makeBrandLight(false, false);
        engine::Space::worldToLocalSurfaceObjHide(daylight, kExtraBrand.x, kExtraBrand.y,
                                                  kExtraBrand.height, kBrandLightHide);
        hotloadgroup->add(daylight);

        // The sprite is loaded once and serves only as the source of the clones; it is not added
        // to the scene itself.
        std::shared_ptr<lib3d::Object3D> grass =
                co_await engine::Sprite::loadSprite("assets/textures/grass.png", 0.1, 0.1);
        if (alive.expired()) {
            co_return;
        }
        // Tufts are added to the group alone and are not handed to a room, unlike the trees.
        for (const GrassRow& row : kGrass) {
            std::shared_ptr<lib3d::Object3D> tuft = engine::Sprite::cloneSprite(grass);
            engine::Space::worldToLocalSurfaceObj(tuft, row.x, row.y, row.height);
            hotloadgroup->add(tuft);
        }

        std::shared_ptr<lib3d::Object3D> olive =
                co_await engine::Sprite::loadSprite("assets/models/temple/olive.png", 0.6, 0.6);
        if (alive.expired()) {
            co_return;
        }
        // The room that placeTree returns is not needed here, since the tree has already been
        // added to it.
        for (const TreeRow& row : kOlives) {
            placeTree(olive, row.x, row.y, row.height);
        }

        std::shared_ptr<lib3d::Object3D> cypress =
                co_await engine::Sprite::loadSprite("assets/models/temple/cyprus.png", 0.4, 1.4);
        if (alive.expired()) {
            co_return;
        }
        for (const TreeRow& row : kCypresses) {
            placeTree(cypress, row.x, row.y, row.height);
        }

        std::shared_ptr<lib3d::Object3D> rock =
                co_await engine::Model::createModel("assets/models/rock.glb");
        if (alive.expired()) {
            co_return;
        }
        // Unlike the brand templates, the loaded rock is itself part of the scene, and it is also
        // the source of the nine clones.
        hotloadgroup->add(rock);
        engine::Space::worldToLocalSurfaceObjHide(rock, 60.49, 1.21, 0, 7);
        rock->scale().set(0.011, 0.011, 0.011);
        engine::World& world = engine::World::current();
        for (const RockRow& row : kRocks) {
            std::shared_ptr<lib3d::Object3D> copy = rock->clone(true);
            // The constant part keeps a rock from shrinking to nothing when the draw is 0. A draw
            // of 0.5 gives 0.002 + 0.011 = 0.013, close to the first rock's 0.011. Size, turn and
            // depth are drawn in separate statements, which fixes their order; as arguments of one
            // call the order would be open.
            const double size = 0.002 + 0.022 * world.random();
            const double turn = world.random() * 360;
            // The minus sign sinks the rock into the ground instead of lifting it: a draw of 0.5
            // gives a depth of -0.1.
            const double depth = -0.2 * world.random();
            // The clone starts with the first rock's scale and position; this line and the
            // placement below replace both.
            copy->scale().set(size, size, size);
            engine::Space::objTurn(copy, turn);
            engine::Space::worldToLocalSurfaceObjHide(copy, row.x, row.y, depth, row.hide);
            hotloadgroup->add(copy);
        }
    } catch (const std::exception& e) {
        // What was placed stays; the rest of the world goes on without it.
        if (!alive.expired()) {
            // The exception ends here, so whoever awaits hotload sees a normal finish. A failure
            // while loading the olive sprite, for example, leaves brands and grass in place but no
            // trees or rocks. Nothing is logged once the page has gone.
            kit::console::log(std::string("hotload failed: ") + e.what());
        }
    }
}

} // namespace app::page
