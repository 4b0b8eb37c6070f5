#pragma once
// The fire's slicing: the 2 x 4 x 2 box cut into polygons perpendicular to the view vector, 0.5
// apart, from the far side towards the viewer. A pure function of the view vector, so the fire's
// per-frame step and its tests share it.
#include <array>
#include <cstdint>
#include <vector>

namespace effects {

struct FireSlicing {
    std::vector<double> points;    // x, y, z per vertex, box units
    std::vector<double> texCoords; // 3 per vertex, in the unit cube
    std::vector<uint16_t> indexes; // triangles, 3 vertex numbers each
    int slices = 0;
    int edges = 0;       // box edges made
    bool broken = false; // a link, corner or capacity check ended the slicing early
};

namespace fire {
inline constexpr double kSliceSpacing = 0.5;
inline constexpr int kWidth = 2;
inline constexpr int kHeight = 4;
inline constexpr int kDepth = 2;
// The geometry's capacities: indexes and vertices.
inline constexpr int kIndexCapacity = 240;
inline constexpr int kVertexCapacity = 240;

extern const std::array<std::array<double, 3>, 8> kPosCorners;
extern const std::array<std::array<double, 3>, 8> kTexCorners;
extern const std::array<std::array<int, 3>, 8> kAdjacentCorners;
extern const std::array<std::array<int, 8>, 8> kNextAdjacent;
} // namespace fire

// The slicing for a view vector pointing away from the camera in box units (normalised here). A
// zero or non-finite vector gives an empty slicing.
FireSlicing sliceFireBox(double vx, double vy, double vz);

} // namespace effects
