/*
 * Cuts the flame's box into parallel polygons square to a view direction, with texture
 * coordinates, as one indexed triangle list. A plane sweeps from the corner farthest along the
 * direction towards the opposite one, and the box edges it crosses form a linked ring that is the
 * polygon's outline. For each slice, expire first swaps the edges whose end the plane has reached
 * for the ones that continue from there, then emit writes the ring out and moves its points on.
 * The queue tells which edge ends next, so the order of these two calls matters.
 */
#include "effects/FireSlicer.h"

#include "effects/PriorityQueue.h"

#include <algorithm>
#include <cmath>

namespace effects {

namespace fire {
// Bit 0 of a corner's number selects x, bit 1 y (the flame's height), bit 2 z.
const std::array<std::array<double, 3>, 8> kPosCorners = {{{-1, -2, -1},
                                                           {1, -2, -1},
                                                           {-1, 2, -1},
                                                           {1, 2, -1},
                                                           {-1, -2, 1},
                                                           {1, -2, 1},
                                                           {-1, 2, 1},
                                                           {1, 2, 1}}};
// Numbered as the positions are, so one corner number serves both tables: -1 and 1 in x and z, and
// -2 and 2 in y, become 0 and 1.
const std::array<std::array<double, 3>, 8> kTexCorners = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}};
// Each corner's neighbours in a fixed cyclic order.
const std::array<std::array<int, 3>, 8> kAdjacentCorners = {
        {{1, 2, 4}, {0, 5, 3}, {0, 3, 6}, {1, 7, 2}, {0, 6, 5}, {1, 4, 7}, {2, 7, 4}, {3, 5, 6}}};
// For corner a and neighbour b, the neighbour of a after b in a's row; -1 off the box's edges.
const std::array<std::array<int, 8>, 8> kNextAdjacent = {{{-1, 2, 4, -1, 1, -1, -1, -1},
                                                          {5, -1, -1, 0, -1, 3, -1, -1},
                                                          {3, -1, -1, 6, -1, -1, 0, -1},
                                                          {-1, 7, 1, -1, -1, -1, -1, 2},
                                                          {6, -1, -1, -1, -1, 0, 5, -1},
                                                          {-1, 4, -1, -1, 7, -1, -1, 1},
                                                          {-1, -1, 7, -1, 2, -1, -1, 4},
                                                          {-1, -1, -1, 5, -1, 6, 3, -1}}};
} // namespace fire

namespace {

using V3 = std::array<double, 3>;
// A box has 12 edges and the sweep enters each at most once, so this bounds both the edge list and
// the ring.
constexpr int kMaxEdges = 12;

// One box edge, running from startIndex to endIndex as the plane descends. pos and tex are where
// the current plane cuts it, and the deltas are their moves per slice. cur, prev and next are
// indexes into edges_ that link the ring; an expired edge keeps its slot but is no longer linked
// from the ring.
struct Edge {
    bool expired = false;
    int startIndex = 0;
    int endIndex = 0;
    V3 deltaPos{};
    V3 deltaTex{};
    V3 pos{};
    V3 tex{};
    int cur = 0;
    int prev = 0;
    int next = 0;
};

bool isCorner(int c) {
    return c >= 0 && c < 8;
}

// Holds the state of a single sweep. run consumes it by moving the result out, so each direction
// needs a new Slicer.
class Slicer {
public:
    explicit Slicer(const V3& view) {
        for (int i = 0; i < 8; ++i) {
            const V3& p = fire::kPosCorners[static_cast<size_t>(i)];
            d_[static_cast<size_t>(i)] = p[0] * view[0] + p[1] * view[1] + p[2] * view[2];
        }
    }

    FireSlicing run() {
        int f = 0;
        double dmin = d_[0];
        for (int i = 1; i < 8; ++i) {
            if (d(i) > d(f)) {
                f = i;
            }
            dmin = std::min(dmin, d(i));
        }
        const double dmax = d(f);
        // The planes lie at whole multiples of the spacing, not at offsets from the corner. With a
        // spacing of 0.5 and a dmax of 1.3 the first one is at 1.
        s_ = std::floor(dmax / fire::kSliceSpacing) * fire::kSliceSpacing;
        for (int i = 0; i < 3; ++i) {
            Edge* e = createEdge(
                    f, fire::kAdjacentCorners[static_cast<size_t>(f)][static_cast<size_t>(i)]);
            // These are the first three edges, so their indexes are 0 to 2 and the ring can be
            // linked before all of them exist: edge 0 has 2 before it and 1 after it.
            e->prev = (i + 2) % 3;
            e->next = (i + 1) % 3;
        }
        int first = 0;
        while (s_ > dmin) {
            if (!expire(first) || !emit(first)) {
                // The slices already written stay in the result; the flag marks that the sweep
                // stopped early.
                out_.broken = true;
                break;
            }
            s_ -= fire::kSliceSpacing;
        }
        out_.edges = count_;
        return std::move(out_);
    }

private:
    double d(int i) const { return d_[static_cast<size_t>(i)]; }

    Edge* edge(int i) { return i >= 0 && i < count_ ? &edges_[static_cast<size_t>(i)] : nullptr; }

    // Adds an edge cut at the current plane and queues it by the depth of its end. The caller must
    // link prev and next. Returns null when the list is full or a corner is not valid, as when
    // next answers -1.
    Edge* createEdge(int start, int end) {
        if (count_ >= kMaxEdges || !isCorner(start) || !isCorner(end)) {
            return nullptr;
        }
        Edge& e = edges_[static_cast<size_t>(count_)];
        e = Edge{};
        e.startIndex = start;
        e.endIndex = end;
        e.cur = count_;
        const double r = d(start) - d(end);
        // With r 0 both ends are equally deep and the points stay at zero. The plane has then
        // reached the end as well, so expire replaces the edge before a polygon uses it.
        if (r != 0) {
            const V3& p0 = fire::kPosCorners[static_cast<size_t>(start)];
            const V3& p1 = fire::kPosCorners[static_cast<size_t>(end)];
            const V3& t0 = fire::kTexCorners[static_cast<size_t>(start)];
            const V3& t1 = fire::kTexCorners[static_cast<size_t>(end)];
            // The depth already covered from the start corner. With depths 1 and -1 and the plane
            // at 0.5, t is 0.5 and r is 2, so the cut lies a quarter of the way along.
            const double t = d(start) - s_;
            for (size_t k = 0; k < 3; ++k) {
                e.deltaPos[k] = (p1[k] - p0[k]) / r;
                e.deltaTex[k] = (t1[k] - t0[k]) / r;
                e.pos[k] = e.deltaPos[k] * t + p0[k];
                e.tex[k] = e.deltaTex[k] * t + t0[k];
                // From change per unit of depth to change per slice, so emit can advance the
                // points by adding alone.
                e.deltaPos[k] *= fire::kSliceSpacing;
                e.deltaTex[k] *= fire::kSliceSpacing;
            }
        }
        queue_.push(count_, d(end));
        ++count_;
        return &e;
    }

    // Replaces every edge whose end corner the plane at s has passed. False on a broken link.
    bool expire(int& first) {
        // Relies on the queue's top being its greatest priority: once that lies below the plane,
        // no other edge can have ended. Edges added inside the loop are checked too, so one step
        // may pass several corners.
        while (!queue_.empty() && queue_.top().priority >= s_) {
            Edge* e = edge(queue_.pop().object);
            if (!e) {
                return false;
            }
            // A merge retires two edges but only one has been popped; the other's entry turns up
            // here later.
            if (e->expired) {
                continue;
            }
            const int c = e->endIndex;
            Edge* before = edge(e->prev);
            Edge* after = edge(e->next);
            if (!before || !after) {
                return false;
            }
            // Two neighbouring edges meet at c, so both give way to the one edge that leaves it.
            // Edges 6 to 2 and 3 to 2 become 2 to 0. The ring gets one point shorter.
            if (before->endIndex == c || after->endIndex == c) {
                Edge* p = before->endIndex == c ? before : e;
                Edge* n = before->endIndex == c ? e : after;
                p->expired = true;
                n->expired = true;
                const int pPrev = p->prev;
                const int nNext = n->next;
                Edge* x = createEdge(c, next(c, p->startIndex));
                if (!x) {
                    continue;
                }
                Edge* xp = edge(pPrev);
                Edge* xn = edge(nNext);
                if (!xp || !xn) {
                    return false;
                }
                x->prev = pPrev;
                xp->next = x->cur;
                x->next = nNext;
                xn->prev = x->cur;
            } else {
                // Only this edge reaches c, so it splits into the two that leave it, taken in the
                // table's cyclic order to keep the outline's winding. Edge 7 to 3 becomes 3 to 2
                // and 3 to 1.
                e->expired = true;
                const int ePrev = e->prev;
                const int eNext = e->next;
                Edge* x1 = createEdge(c, next(c, e->startIndex));
                if (!x1) {
                    continue;
                }
                Edge* ep = edge(ePrev);
                if (!ep) {
                    return false;
                }
                x1->prev = ePrev;
                ep->next = x1->cur;
                // Links to x2 before it exists; createEdge hands out consecutive indexes, so
                // nothing may be created in between.
                x1->next = x1->cur + 1;
                Edge* x2 = createEdge(c, next(c, x1->endIndex));
                if (!x2) {
                    continue;
                }
                x2->prev = x1->cur;
                x2->next = eNext;
                Edge* en = edge(eNext);
                if (!en) {
                    return false;
                }
                en->prev = x2->cur;
            }
            // The old entry point may just have expired, while the newest edge is sure to be in
            // the ring.
            first = count_ - 1;
        }
        return true;
    }

    static int next(int a, int b) {
        return isCorner(a) && isCorner(b)
                       ? fire::kNextAdjacent[static_cast<size_t>(a)][static_cast<size_t>(b)]
                       : -1;
    }

    // One polygon from the ring at `first`, moved on to the next slice. A ring that leaves the
    // list, does not close within 12 steps or overflows the buffers adds nothing and returns false.
    bool emit(int first) {
        std::array<int, kMaxEdges> ring{};
        int n = 0;
        int i = first;
        do {
            if (!edge(i) || n == kMaxEdges) {
                return false;
            }
            ring[static_cast<size_t>(n++)] = i;
            i = edge(i)->next;
        } while (i != first);
        const size_t v = out_.points.size() / 3;
        const size_t triangles = n >= 3 ? static_cast<size_t>(n - 2) : 0;
        // Checked before anything is written, so a refused polygon leaves no partial vertices or
        // indexes behind.
        if (v + static_cast<size_t>(n) > fire::kVertexCapacity ||
            out_.indexes.size() + 3 * triangles > fire::kIndexCapacity) {
            return false;
        }
        for (int k = 0; k < n; ++k) {
            Edge& e = edges_[static_cast<size_t>(ring[static_cast<size_t>(k)])];
            for (size_t c = 0; c < 3; ++c) {
                out_.points.push_back(e.pos[c]);
                out_.texCoords.push_back(e.tex[c]);
                e.pos[c] += e.deltaPos[c];
                e.tex[c] += e.deltaTex[c];
            }
        }
        // A fan around the first point: four points give v, v+1, v+2 and v, v+2, v+3.
        for (int k = 2; k < n; ++k) {
            out_.indexes.push_back(static_cast<uint16_t>(v));
            out_.indexes.push_back(static_cast<uint16_t>(v + static_cast<size_t>(k) - 1));
            out_.indexes.push_back(static_cast<uint16_t>(v + static_cast<size_t>(k)));
        }
        ++out_.slices;
        return true;
    }

    std::array<double, 8> d_{};
    double s_ = 0;
    std::array<Edge, kMaxEdges> edges_{};
    int count_ = 0;
    PriorityQueue<int> queue_;
    FireSlicing out_;
};

} // namespace

FireSlicing sliceFireBox(double vx, double vy, double vz) {
    // Scaled by the largest component first, so subnormal directions normalise too.
    const double m = std::max({std::fabs(vx), std::fabs(vy), std::fabs(vz)});
    if (!std::isfinite(m) || m == 0) {
        return {};
    }
    // Unit length makes the corner depths true distances, so the slice spacing is in the box's own
    // units. (3, 0, 4) becomes (0.75, 0, 1), of length 1.25, and then (0.6, 0, 0.8).
    V3 v{vx / m, vy / m, vz / m};
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (double& c : v) {
        c /= len;
    }
    return Slicer(v).run();
}

} // namespace effects
