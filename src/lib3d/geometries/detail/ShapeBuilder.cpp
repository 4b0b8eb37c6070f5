/*
 * Computes positions, normals, texture coordinates and triangle indices of the plane, the box and
 * the sphere as growing lists in a ShapeData. Vertices are written row by row first, and
 * neighbouring ones are then joined into at most two triangles per cell, so the index arithmetic
 * depends on that order. The box runs one grid routine six times over the same ShapeData, whose
 * running totals place each face behind the previous one. The plane and the sphere have one grid
 * each and leave those totals at zero.
 */
#include "lib3d/geometries/detail/ShapeBuilder.h"

#include "kit/Checked.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lib3d::shape {

namespace {

// Segment counts are counts of cells; a non-finite or absurd request fails loudly rather than
// looping forever.
int64_t segmentCount(double segments) {
    return kit::floorToInt(segments);
}

// One rectangular grid of cells; the plane and every face of the box are built from it. `u`, `v`,
// `w` are the axes (0 = x, 1 = y, 2 = z) receiving the grid's x, its y and the constant third
// coordinate.
void buildGrid(ShapeData& out, int u, int v, int w, double udir, double vdir, double width,
               double height, double depth, int64_t gridX, int64_t gridY, int64_t materialIndex) {
    // A width of 4 over 2 cells gives cells 2 wide and x values of -2, 0 and 2.
    const double segmentWidth = width / static_cast<double>(gridX);
    const double segmentHeight = height / static_cast<double>(gridY);
    const double widthHalf = width / 2;
    const double heightHalf = height / 2;
    const double depthHalf = depth / 2;
    // Each direction has one more vertex than cells: 2 x 1 cells need 3 x 2 = 6 vertices.
    const int64_t gridX1 = gridX + 1;
    const int64_t gridY1 = gridY + 1;
    int64_t vertexCounter = 0;
    int64_t groupCount = 0;

    for (int64_t iy = 0; iy < gridY1; ++iy) {
        const double y = static_cast<double>(iy) * segmentHeight - heightHalf;
        for (int64_t ix = 0; ix < gridX1; ++ix) {
            const double x = static_cast<double>(ix) * segmentWidth - widthHalf;
            double position[3] = {0, 0, 0};
            // u, v and w must be three different axes, or a later assignment would overwrite an
            // earlier one. The depth keeps its sign, so -4 puts the face at -2 on its axis.
            position[u] = x * udir;
            position[v] = y * vdir;
            position[w] = depthHalf;
            out.positions.insert(out.positions.end(), position, position + 3);
            double normal[3] = {0, 0, 0};
            // The sign of the depth also chooses the side the face looks to; zero counts as
            // negative.
            normal[w] = depth > 0 ? 1 : -1;
            out.normals.insert(out.normals.end(), normal, normal + 3);
            out.uvs.push_back(static_cast<double>(ix) / static_cast<double>(gridX));
            // The first row gets 1 and the last row 0, so v falls as iy grows.
            out.uvs.push_back(1 - static_cast<double>(iy) / static_cast<double>(gridY));
            ++vertexCounter;
        }
    }

    // The total still excludes this face's vertices, which makes it the index of the face's first
    // vertex. It may only be raised after the index loop below.
    const int64_t offset = out.numberOfVertices;
    for (int64_t iy = 0; iy < gridY; ++iy) {
        for (int64_t ix = 0; ix < gridX; ++ix) {
            // a and d lie on the cell's first row, b and c on the next. With offset 0, gridX 2, ix
            // 1 and iy 0 they are 1, 4, 5 and 2, giving triangles 1 4 2 and 4 5 2. Both share the
            // edge b-d and turn the same way, so they face the same side.
            const int64_t a = offset + ix + gridX1 * iy;
            const int64_t b = offset + ix + gridX1 * (iy + 1);
            const int64_t c = offset + (ix + 1) + gridX1 * (iy + 1);
            const int64_t d = offset + (ix + 1) + gridX1 * iy;
            out.indices.insert(out.indices.end(), {a, b, d, b, c, d});
            groupCount += 6;
        }
    }

    // The group takes the start before it is advanced; with one cell per face the six groups start
    // at 0, 6, 12, 18, 24 and 30.
    out.groups.push_back({out.groupStart, groupCount, materialIndex});
    out.groupStart += groupCount;
    out.numberOfVertices += vertexCounter;
}

} // namespace

// Here vertex numbers start at 0, so no offset is needed, and no group is recorded.
ShapeData buildPlane(double width, double height, double widthSegments, double heightSegments) {
    ShapeData out;
    const int64_t gridX = segmentCount(widthSegments);
    const int64_t gridY = segmentCount(heightSegments);
    const double segmentWidth = width / static_cast<double>(gridX);
    const double segmentHeight = height / static_cast<double>(gridY);
    const double widthHalf = width / 2;
    const double heightHalf = height / 2;
    const int64_t gridX1 = gridX + 1;
    const int64_t gridY1 = gridY + 1;

    for (int64_t iy = 0; iy < gridY1; ++iy) {
        const double y = static_cast<double>(iy) * segmentHeight - heightHalf;
        for (int64_t ix = 0; ix < gridX1; ++ix) {
            const double x = static_cast<double>(ix) * segmentWidth - widthHalf;
            // y grows from -height/2, so negating it puts the first row at the top: for a height
            // of 2 the first row is at 1 and the last at -1. This also makes the triangles below
            // run counter-clockwise seen from +Z, matching the normal.
            out.positions.insert(out.positions.end(), {x, -y, 0});
            out.normals.insert(out.normals.end(), {0, 0, 1});
            out.uvs.push_back(static_cast<double>(ix) / static_cast<double>(gridX));
            out.uvs.push_back(1 - static_cast<double>(iy) / static_cast<double>(gridY));
        }
    }
    for (int64_t iy = 0; iy < gridY; ++iy) {
        for (int64_t ix = 0; ix < gridX; ++ix) {
            const int64_t a = ix + gridX1 * iy;
            const int64_t b = ix + gridX1 * (iy + 1);
            const int64_t c = (ix + 1) + gridX1 * (iy + 1);
            const int64_t d = (ix + 1) + gridX1 * iy;
            out.indices.insert(out.indices.end(), {a, b, d, b, c, d});
        }
    }
    return out;
}

ShapeData buildBox(double width, double height, double depth, double widthSegments,
                   double heightSegments, double depthSegments) {
    ShapeData out;
    const int64_t ws = segmentCount(widthSegments);
    const int64_t hs = segmentCount(heightSegments);
    const int64_t ds = segmentCount(depthSegments);
    constexpr int x = 0, y = 1, z = 2;
    // The direction signs keep the triangles counter-clockwise seen from outside: looking at the
    // +X face, right is -Z, hence -1 for its u axis. The opposite face flips the u sign and
    // negates the depth. Faces do not share corner vertices, because their normals differ, so one
    // cell per face gives 24 vertices and 36 indices.
    buildGrid(out, z, y, x, -1, -1, depth, height, width, ds, hs, 0);
    buildGrid(out, z, y, x, 1, -1, depth, height, -width, ds, hs, 1);
    // The top and bottom lay the grid's rows along z, so they take the depth and its segment count
    // in place of the height's.
    buildGrid(out, x, z, y, 1, 1, width, depth, height, ws, ds, 2);
    buildGrid(out, x, z, y, 1, -1, width, depth, -height, ws, ds, 3);
    buildGrid(out, x, y, z, 1, -1, width, height, depth, ws, hs, 4);
    buildGrid(out, x, y, z, -1, -1, width, height, -depth, ws, hs, 5);
    return out;
}

ShapeData buildSphere(double radius, double widthSegments, double heightSegments, double phiStart,
                      double phiLength, double thetaStart, double thetaLength) {
    ShapeData out;
    constexpr double pi = std::numbers::pi;
    // Fewer than 3 columns or 2 rows would enclose no volume.
    const int64_t ws = std::max<int64_t>(3, segmentCount(widthSegments));
    const int64_t hs = std::max<int64_t>(2, segmentCount(heightSegments));
    // Used to tell whether the last row sits on the lower pole; the vertex angles below use
    // thetaLength itself.
    const double thetaEnd = std::min(thetaStart + thetaLength, pi);

    std::vector<std::vector<int64_t>> grid;
    int64_t index = 0;
    for (int64_t iy = 0; iy <= hs; ++iy) {
        std::vector<int64_t> row;
        const double v = static_cast<double>(iy) / static_cast<double>(hs);
        double uOffset = 0;
        // At a pole a whole row of vertices falls on one point, each serving as the tip of one
        // triangle. Shifting u by half a cell centres the tip over its base: with 32 columns the
        // first tip has u 0.015625, midway between 0 and 0.03125. The lower pole shifts back
        // instead, because its triangles take their tip from the right-hand column.
        if (iy == 0 && thetaStart == 0) {
            uOffset = 0.5 / static_cast<double>(ws);
        } else if (iy == hs && thetaEnd == pi) {
            uOffset = -0.5 / static_cast<double>(ws);
        }
        // The extra last column repeats the first one's positions on a full turn, but with u at 1
        // instead of 0, so the texture does not run backwards across the seam.
        for (int64_t ix = 0; ix <= ws; ++ix) {
            const double u = static_cast<double>(ix) / static_cast<double>(ws);
            const double phi = phiStart + u * phiLength;
            const double theta = thetaStart + v * thetaLength;
            // phi 0 points to -X and a quarter turn to +Z. A negative radius mirrors each point
            // through the centre, which reverses the side the triangles face; the normal is taken
            // from the mirrored position and so still points outwards.
            const double px = -radius * std::cos(phi) * std::sin(theta);
            const double py = radius * std::cos(theta);
            const double pz = radius * std::sin(phi) * std::sin(theta);
            out.positions.insert(out.positions.end(), {px, py, pz});
            // A zero radius has no direction; a zero normal beats NaN flowing into the shaders.
            double length = std::sqrt(px * px + py * py + pz * pz);
            if (length == 0) {
                length = 1;
            }
            out.normals.insert(out.normals.end(), {px / length, py / length, pz / length});
            out.uvs.push_back(u + uOffset);
            out.uvs.push_back(1 - v);
            row.push_back(index++);
        }
        grid.push_back(std::move(row));
    }

    for (int64_t iy = 0; iy < hs; ++iy) {
        for (int64_t ix = 0; ix < ws; ++ix) {
            const int64_t a = grid[iy][ix + 1];
            const int64_t b = grid[iy][ix];
            const int64_t c = grid[iy + 1][ix];
            const int64_t d = grid[iy + 1][ix + 1];
            // On the upper pole a and b are the same point, so this triangle would have no area.
            if (iy != 0 || thetaStart > 0) {
                out.indices.insert(out.indices.end(), {a, b, d});
            }
            // On the lower pole c and d coincide, so this one is left out there. The default
            // sphere thus has 2 x 32 x 16 - 64 = 960 triangles.
            if (iy != hs - 1 || thetaEnd < pi) {
                out.indices.insert(out.indices.end(), {b, c, d});
            }
        }
    }
    return out;
}

} // namespace lib3d::shape
