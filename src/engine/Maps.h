#pragma once
// Map images tied to the world by two reference points each. Each image's size is read from its
// header once at start-up; lookups do no image work.
#include "kit/Future.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct MapItem {
    MapItem(std::string filename, int64_t imagex, int64_t imagex2, int64_t imagey, int64_t imagey2,
            double worldx, double worldx2, double worldy, double worldy2)
        : filename(std::move(filename)), worldx(worldx), worldy(worldy), imagex(imagex),
          imagey(imagey), worldx2(worldx2), worldy2(worldy2), imagex2(imagex2), imagey2(imagey2) {}

    // The image position of a world point, on the image or not; not rounded.
    std::array<double, 2> getImageCoordsFromWorldCoords(double x, double y) const;
    // Whether the image holds the world point (0 <= ix < width, 0 <= iy < height). A map whose
    // reference points share a world x or y holds none.
    bool contains(double x, double y, std::array<double, 2>& imagepos) const;

    std::string filename;
    double worldx;
    double worldy;
    int64_t imagex;
    int64_t imagey;
    double worldx2;
    double worldy2;
    int64_t imagex2;
    int64_t imagey2;
    int64_t width = 0;
    int64_t height = 0;
};

struct MapHit {
    std::array<double, 2> imagepos{};
    std::shared_ptr<MapItem> map;
};

class Maps {
public:
    // Keeps the list and sets each item's size from its image header, read through the asset
    // bundle. An image the decoder does not accept (or whose header is over its size limits)
    // gives size 0; a missing asset fails with the bundle's error.
    static kit::Future<void> init(std::vector<std::shared_ptr<MapItem>> items);
    // The last registered map that holds the world point, with the point's image position.
    static std::optional<MapHit> getMapFromWorldcoords(double x, double y);
    static const std::vector<std::shared_ptr<MapItem>>& maplist();
};

} // namespace engine
