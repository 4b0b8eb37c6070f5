#pragma once
// Where the page stands its information objects and the scenery it places on the ground, read
// from the tables that place them, for the checks of the generated terrain (every spot has a floor
// under it and no wall beside it). The people and animals are in the cast's own table.
#include <vector>

namespace app::page {

struct Spot {
    const char* what;
    double x;
    double y;
};

// The six information objects.
std::vector<Spot> infoObjectSpots();
// The brands, grass, olive trees, cypresses and rocks.
std::vector<Spot> hotloadSpots();
// The incense smoke in the Sanctuary.
Spot incenseSmokeSpot();

} // namespace app::page
