// Scene model hot paths, each beside a hand-written reference loop with the same arithmetic
// (doubles, float stores) over plain arrays.
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/math/Euler.h"
#include "support/MatrixReference.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace lib3d;

// Measures two scene operations against hand-written loops: updating world matrices down a tree,
// and computing vertex normals on an indexed grid. The tree's shape comes from one pre-order list,
// which the scene nodes, the flat records and the linked nodes are all built from. The flat and
// node-sized references first check that a flat pass reproduces the scene's matrices, and refuse
// to run if it doesn't. The three references share the same compose and multiply steps, so they
// differ in memory layout and in how the tree is walked.
constexpr int kNodes = 10000;
// The children of node p are 5p + 1 to 5p + 5, as far as they are below kNodes; node 7, for
// instance, hangs below node 6 / 5 = 1.
constexpr int kFanOut = 5;

// Node i hangs below node (i - 1) / kFanOut (depth about 7). Nodes are made in depth-first
// pre-order, as a loader makes them, and the reference lays its records out in the same order.
std::vector<int> preOrder() {
    std::vector<std::vector<int>> kids(kNodes);
    for (int i = 1; i < kNodes; ++i) {
        kids[(i - 1) / kFanOut].push_back(i);
    }
    std::vector<int> order, stack{0};
    while (!stack.empty()) {
        const int n = stack.back();
        stack.pop_back();
        order.push_back(n);
        // The children are pushed in reverse so that the lowest number is popped first. The order
        // begins 0, 1, 6, 31, 156, 781, 3906, 3907, and a parent always comes before its children.
        stack.insert(stack.end(), kids[n].rbegin(), kids[n].rend());
    }
    return order;
}

// The nodes are indexed by their number, not by the order in which they are made.
struct Tree {
    std::vector<std::shared_ptr<Object3D>> nodes;
    Tree() : nodes(kNodes) {
        // Pre-order guarantees that the parent's pointer is already set when a child is added to
        // it.
        for (int i : preOrder()) {
            auto n = std::make_shared<Object3D>();
            n->position().set(i % 7, i % 5, i % 3);
            // The flat and linked references use half of this angle, 0.0005 * i, for their
            // quaternions; the two must be changed together.
            n->rotation().setY(0.001 * i);
            n->scale().set(1.0 + 0.0001 * i, 1, 1);
            if (i > 0) {
                nodes[(i - 1) / kFanOut]->add(n);
            }
            nodes[i] = n;
        }
    }
};

void BM_UpdateMatrixWorld(benchmark::State& state) {
    Tree tree;
    for (auto _ : state) {
        tree.nodes[0]->updateMatrixWorld();
        benchmark::DoNotOptimize(tree.nodes.back()->matrixWorld.elements[12]);
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_UpdateMatrixWorld);

// The parent is a slot in the same array, or -1 for the root. The inputs are doubles and the
// matrices are floats in column order, with the translation in elements 12 to 14.
struct FlatNode {
    double p[3], q[4], s[3];
    int parent;
    float local[16], world[16];
};

void composeRef(FlatNode& n) {
    const double x = n.q[0], y = n.q[1], z = n.q[2], w = n.q[3];
    const double x2 = x + x, y2 = y + y, z2 = z + z;
    // The quaternion must have unit length. For (0, 0.6, 0, 0.8), yy is 0.72 and wy is 0.96, so
    // with unit scale e[0] is 0.28, e[2] is -0.96 and e[8] is 0.96.
    const double xx = x * x2, xy = x * y2, xz = x * z2, yy = y * y2, yz = y * z2, zz = z * z2;
    const double wx = w * x2, wy = w * y2, wz = w * z2;
    float* e = n.local;
    e[0] = static_cast<float>((1 - (yy + zz)) * n.s[0]);
    e[1] = static_cast<float>((xy + wz) * n.s[0]);
    e[2] = static_cast<float>((xz - wy) * n.s[0]);
    e[3] = 0;
    e[4] = static_cast<float>((xy - wz) * n.s[1]);
    e[5] = static_cast<float>((1 - (xx + zz)) * n.s[1]);
    e[6] = static_cast<float>((yz + wx) * n.s[1]);
    e[7] = 0;
    e[8] = static_cast<float>((xz + wy) * n.s[2]);
    e[9] = static_cast<float>((yz - wx) * n.s[2]);
    e[10] = static_cast<float>((1 - (xx + yy)) * n.s[2]);
    e[11] = 0;
    e[12] = static_cast<float>(n.p[0]);
    e[13] = static_cast<float>(n.p[1]);
    e[14] = static_cast<float>(n.p[2]);
    e[15] = 1;
}

// The reference's records in the scene's pre-order, each with its parent's slot.
template <class Node>
std::vector<Node> flatNodes() {
    const std::vector<int> order = preOrder();
    // The inverse of order: it maps a node number to its place in the array. Node 6 comes third,
    // so slot[6] is 2, and its parent, node 1, is in slot 1.
    std::vector<int> slot(kNodes);
    for (int k = 0; k < kNodes; ++k) {
        slot[order[k]] = k;
    }
    std::vector<Node> nodes(kNodes);
    for (int i = 0; i < kNodes; ++i) {
        const double half = 0.0005 * i;
        // The assignment goes through the base type so that it also works for a Node that adds
        // members, which it leaves alone.
        static_cast<FlatNode&>(nodes[slot[i]]) =
                FlatNode{{double(i % 7), double(i % 5), double(i % 3)},
                         {0, std::sin(half), 0, std::cos(half)},
                         {1.0 + 0.0001 * i, 1, 1},
                         i == 0 ? -1 : slot[(i - 1) / kFanOut],
                         {},
                         {}};
    }
    return nodes;
}

template <class Node>
void flatPass(std::vector<Node>& nodes) {
    // The loop steps by the size of Node but sees just the FlatNode part. One forward pass is
    // enough because a parent's slot is lower than its children's, so its world matrix is already
    // up to date when it is read.
    for (FlatNode& n : nodes) {
        composeRef(n);
        if (n.parent < 0) {
            std::copy(n.local, n.local + 16, n.world);
        } else {
            zarvane::bench::multiplyReference(nodes[n.parent].world, n.local, n.world);
        }
    }
}

// The reference must give the scene's world matrices bit for bit.
bool sameWorlds() {
    Tree tree;
    tree.nodes[0]->updateMatrixWorld();
    std::vector<FlatNode> flat = flatNodes<FlatNode>();
    flatPass(flat);
    const std::vector<int> order = preOrder();
    for (int k = 0; k < kNodes; ++k) {
        const auto& e = tree.nodes[order[k]]->matrixWorld.elements;
        // Record k belongs to scene node order[k]. Comparing bytes is stricter than comparing
        // values: 0 and -0 would count as different.
        if (std::memcmp(e.data(), flat[k].world, sizeof(flat[k].world)) != 0) {
            return false;
        }
    }
    return true;
}

template <class Node>
void updateReference(benchmark::State& state) {
    // Runs before the timing starts. After SkipWithError the function has to return instead of
    // entering the loop.
    if (!sameWorlds()) {
        state.SkipWithError("the reference's world matrices differ from the scene's");
        return;
    }
    std::vector<Node> nodes = flatNodes<Node>();
    for (auto _ : state) {
        flatPass(nodes);
        // The last record is the last node in pre-order, number 3905, whereas the scene benchmark
        // reads node 9999.
        benchmark::DoNotOptimize(nodes.back().world[12]);
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void BM_UpdateMatrixWorldReference(benchmark::State& state) {
    updateReference<FlatNode>(state);
}
BENCHMARK(BM_UpdateMatrixWorldReference);

// The hand walk over a pointer-linked tree: each node its own allocation, made in the same order
// as the scene nodes, with its children as a list of pointers, updated depth first.
struct LinkedNode : FlatNode {
    // These links own nothing; the benchmark's vector of unique_ptr keeps the nodes alive. The
    // inherited parent slot stays at -1 and the walk does not read it.
    LinkedNode* parentNode = nullptr;
    std::vector<LinkedNode*> children;
};

void walkLinked(LinkedNode& n) {
    // The node's own world matrix has to be finished before the recursion, because the children
    // multiply by it.
    composeRef(n);
    if (!n.parentNode) {
        std::copy(n.local, n.local + 16, n.world);
    } else {
        zarvane::bench::multiplyReference(n.parentNode->world, n.local, n.world);
    }
    for (LinkedNode* c : n.children) {
        walkLinked(*c);
    }
}

void BM_UpdateMatrixWorldReferenceLinked(benchmark::State& state) {
    std::vector<std::unique_ptr<LinkedNode>> nodes(kNodes);
    for (int i : preOrder()) {
        const double half = 0.0005 * i;
        auto n = std::make_unique<LinkedNode>();
        static_cast<FlatNode&>(*n) = FlatNode{{double(i % 7), double(i % 5), double(i % 3)},
                                              {0, std::sin(half), 0, std::cos(half)},
                                              {1.0 + 0.0001 * i, 1, 1},
                                              -1,
                                              {},
                                              {}};
        if (i > 0) {
            n->parentNode = nodes[(i - 1) / kFanOut].get();
            // The raw pointer stays valid after the move below, which transfers ownership without
            // moving the node itself.
            n->parentNode->children.push_back(n.get());
        }
        nodes[i] = std::move(n);
    }
    for (auto _ : state) {
        walkLinked(*nodes[0]);
        benchmark::DoNotOptimize(nodes.back()->world[12]);
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_UpdateMatrixWorldReferenceLinked);

// The same records spread out to the size of a scene node, which carries every field a node has:
// this separates the cost of the node's size in memory from the cost of the update itself.
struct NodeSizedRecord : FlatNode {
    // This needs Object3D to be larger than FlatNode, or the array has no valid size.
    char rest[sizeof(Object3D) - sizeof(FlatNode)];
};
void BM_UpdateMatrixWorldReferenceNodeSized(benchmark::State& state) {
    updateReference<NodeSizedRecord>(state);
}
BENCHMARK(BM_UpdateMatrixWorldReferenceNodeSized);

// A grid of (side + 1)^2 vertices and 2 * side^2 triangles: about a million triangles for side 708.
constexpr int kSide = 708;

// Rows run along x, so vertex (x, y) has index y * 709 + x, and there are 709 * 709 = 502,681
// vertices. The sine and cosine give the surface a wave, so the normals vary.
std::vector<double> gridPositions() {
    std::vector<double> p;
    for (int y = 0; y <= kSide; ++y) {
        for (int x = 0; x <= kSide; ++x) {
            p.insert(p.end(), {double(x), double(y), std::sin(0.1 * x) * std::cos(0.07 * y)});
        }
    }
    return p;
}

std::vector<int64_t> gridIndex() {
    std::vector<int64_t> idx;
    const int row = kSide + 1;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // For the first quad a, b, c and d are 0, 1, 709 and 710, giving the triangles (0, 1,
            // 710) and (0, 710, 709). Both run counter-clockwise seen from +z.
            const int64_t a = y * row + x, b = a + 1, c = a + row, d = c + 1;
            idx.insert(idx.end(), {a, b, d, a, d, c});
        }
    }
    return idx;
}

void BM_ComputeVertexNormals(benchmark::State& state) {
    BufferGeometry g;
    g.setAttribute("position", std::make_shared<Float32BufferAttribute>(
                                       zgl::Float32Array::from(gridPositions()), 3));
    // The grid has more vertices than a 16-bit index can address, so the index is 32-bit.
    g.setIndex(std::make_shared<Uint32BufferAttribute>(zgl::Uint32Array::from(gridIndex()), 1));
    for (auto _ : state) {
        g.computeVertexNormals();
        benchmark::DoNotOptimize(g.getAttribute("normal")->getX(0));
    }
    state.SetItemsProcessed(state.iterations() * 2 * kSide * kSide);
}
BENCHMARK(BM_ComputeVertexNormals)->Unit(benchmark::kMillisecond);

void BM_ComputeVertexNormalsReference(benchmark::State& state) {
    const std::vector<double> pd = gridPositions();
    std::vector<float> p(pd.begin(), pd.end());
    const std::vector<int64_t> id = gridIndex();
    std::vector<uint32_t> index(id.begin(), id.end());
    std::vector<float> n(p.size());
    for (auto _ : state) {
        // Face normals are added into this array, so sums left from the previous iteration must be
        // cleared.
        std::fill(n.begin(), n.end(), 0.0f);
        for (size_t i = 0; i + 2 < index.size(); i += 3) {
            const uint32_t vA = index[i], vB = index[i + 1], vC = index[i + 2];
            const float *a = &p[vA * 3], *b = &p[vB * 3], *c = &p[vC * 3];
            // Widening before the subtraction keeps the edge in double; two floats would be
            // subtracted in float.
            const double cbx = double(c[0]) - b[0], cby = double(c[1]) - b[1],
                         cbz = double(c[2]) - b[2];
            const double abx = double(a[0]) - b[0], aby = double(a[1]) - b[1],
                         abz = double(a[2]) - b[2];
            // The cross product is not normalised: its length is twice the triangle's area, so
            // larger faces weigh more in a vertex's sum.
            const double nx = cby * abz - cbz * aby, ny = cbz * abx - cbx * abz,
                         nz = cbx * aby - cby * abx;
            for (uint32_t v : {vA, vB, vC}) {
                float* e = &n[v * 3];
                // The sum is formed in double but stored as float, so it is rounded after each
                // face, and the order of the faces can affect the last bits.
                e[0] = static_cast<float>(e[0] + nx);
                e[1] = static_cast<float>(e[1] + ny);
                e[2] = static_cast<float>(e[2] + nz);
            }
        }
        for (size_t i = 0; i < n.size(); i += 3) {
            const double x = n[i], y = n[i + 1], z = n[i + 2];
            // The length cannot be zero on this grid: each triangle contributes a z of 1, and each
            // vertex belongs to at least one triangle.
            const double inv = 1 / std::sqrt(x * x + y * y + z * z);
            n[i] = static_cast<float>(x * inv);
            n[i + 1] = static_cast<float>(y * inv);
            n[i + 2] = static_cast<float>(z * inv);
        }
        benchmark::DoNotOptimize(n[0]);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kSide * kSide);
}
BENCHMARK(BM_ComputeVertexNormalsReference)->Unit(benchmark::kMillisecond);

} // namespace
