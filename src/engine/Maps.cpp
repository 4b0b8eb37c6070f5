/*
 * Finds which map image shows a world point and where on it. Start-up stores the list and then
 * fills in the sizes one image at a time; until its size is set, an item has width and height 0
 * and holds no point.
 */
#include "engine/Maps.h"

#include "engine/World.h"
#include "platform/AssetBundle.h"
#include "platform/ImageDecoder.h"
#include "platform/Platform.h"

namespace engine {

// Each axis is a line through its two reference points: with image 100 to 300 over world 0 to 50
// the scale is 4, and x = 10 gives 40 + (300 - 200) = 140.
std::array<double, 2> MapItem::getImageCoordsFromWorldCoords(double x, double y) const {
    const double sx = double(imagex2 - imagex) / (worldx2 - worldx);
    const double ix = sx * x + (double(imagex2) - sx * worldx2);
    const double sy = double(imagey2 - imagey) / (worldy2 - worldy);
    const double iy = sy * y + (double(imagey2) - sy * worldy2);
    return {ix, iy};
}

bool MapItem::contains(double x, double y, std::array<double, 2>& imagepos) const {
    if (worldx == worldx2 || worldy == worldy2) {
        return false;
    }
    imagepos = getImageCoordsFromWorldCoords(x, y);
    // NaN fails every comparison, so a non-finite point is on no map.
    return imagepos[0] >= 0 && imagepos[0] < double(width) && imagepos[1] >= 0 &&
           imagepos[1] < double(height);
}

kit::Future<void> Maps::init(std::vector<std::shared_ptr<MapItem>> items) {
    World::current().state.maps.maplist = items;
    const auto& services = platform::services();
    auto decoder = services.requireImageDecoder();
    for (const auto& item : items) {
        const platform::SharedBytes bytes = co_await services.requireAssets().load(item->filename);
        platform::ImageSize size;
        try {
            size = decoder->readSize(*bytes);
        } catch (const kit::FormatError&) {
            size = {};
        }
        item->width = size.width;
        item->height = size.height;
    }
}

std::optional<MapHit> Maps::getMapFromWorldcoords(double x, double y) {
    const auto& list = maplist();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        // Made anew each round, since contains() may write a position even for a map that misses.
        MapHit hit;
        if ((*it)->contains(x, y, hit.imagepos)) {
            hit.map = *it;
            return hit;
        }
    }
    return std::nullopt;
}

const std::vector<std::shared_ptr<MapItem>>& Maps::maplist() {
    return World::current().state.maps.maplist;
}

} // namespace engine
