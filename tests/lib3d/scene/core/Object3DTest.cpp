/*
 * Exercises scene-graph nodes through their public calls: tree edits and the events they fire,
 * world matrices, the paired rotation and quaternion, copying and access by property name, then
 * layer masks and fog. Tree tests build small trees, edit them and check that child lists and
 * parent pointers agree, with helpers that walk up the parents or down the children. A console
 * capture counts the lines printed by refused adds and keeps them out of the test output. Nodes
 * are made anew in each test, but ids, the default up vector and the count of watched deaths
 * outlive a test, so these are compared as differences or restored after use.
 */
#include "lib3d/core/Object3D.h"

#include "kit/Console.h"
#include "lib3d/math/Color.h"
#include "lib3d/math/Euler.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/objects/Bone.h"
#include "lib3d/objects/Group.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/objects/SkinnedMesh.h"
#include "lib3d/scenes/Scene.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace lib3d {
namespace {

using Ptr = Object3D::Ptr;
constexpr double pi = std::numbers::pi;

// Walks up the parent pointers starting at node itself, so a node counts as its own ancestor. A
// null node gives false. The walk ends only if the parent chain has no cycle.
bool isAncestor(const Object3D* maybe, const Object3D* node) {
    for (const Object3D* p = node; p; p = p->parent()) {
        if (p == maybe) {
            return true;
        }
    }
    return false;
}

TEST(Object3D, IdsFollowCreationOrderAcrossKinds) {
    auto a = std::make_shared<Object3D>();
    auto b = std::make_shared<Group>();
    auto c = std::make_shared<Scene>();
    // Differences are compared, not absolute ids, since nodes made earlier in the same process
    // have already moved the counter. No other node may be created between these three.
    EXPECT_EQ(b->id - a->id, 1);
    EXPECT_EQ(c->id - b->id, 1);
    EXPECT_EQ(b->type, "Group");
    EXPECT_EQ(c->type, "Scene");
    EXPECT_TRUE(c->autoUpdate);
    EXPECT_FALSE(a->autoUpdate);
    EXPECT_EQ(b->clone()->type, "Object3D") << "a group clones into a plain node";
}

// Random add, remove, clear and re-parenting: after every step each node's parent holds it exactly
// once, and the events fired are exactly the expected ones, "removed" before "added".
TEST(Object3D, RandomTreeEditsKeepParentsAndChildrenConsistent) {
    // Random picks often ask for a refused add, and each refusal prints a line; the capture keeps
    // thousands of steps from flooding the output.
    kit::ConsoleCapture quiet;
    // A fixed seed, with plain modulo instead of a library distribution, gives the same sequence
    // of edits on every platform, so a failing step number can be reproduced.
    std::mt19937 rng(1234);
    std::vector<Ptr> nodes;
    std::vector<std::pair<int, std::string>> log;
    for (int i = 0; i < 12; ++i) {
        nodes.push_back(std::make_shared<Object3D>());
        for (const char* type : {"added", "removed"}) {
            // The index i is captured by value to tag each entry with its node, while log is
            // captured by reference so that clearing it between steps affects every listener.
            nodes.back()->addEventListener(type,
                                           [&log, i](Event& e) { log.emplace_back(i, e.type); });
        }
    }
    auto indexOf = [&](const Object3D* n) {
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i].get() == n) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };

    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        // Values 0 to 5 add, 6 to 8 remove and 9 clears, so about 60, 30 and 10 percent of the
        // steps. Frequent adds keep the tree populated enough for removal to matter.
        const int op = static_cast<int>(rng() % 10);
        const int pi_ = static_cast<int>(rng() % nodes.size());
        const int ci = static_cast<int>(rng() % nodes.size());
        Object3D& p = *nodes[pi_];
        std::vector<std::pair<int, std::string>> expected;
        log.clear();
        if (op < 6) {
            // Expectations are worked out before the call, because the call changes the parents
            // they depend on. Adding a node to itself or to one of its descendants leaves the list
            // empty, so any event from a refused add fails the step. Adding to the current parent
            // again still expects "removed" and then "added".
            if (ci != pi_ && !isAncestor(nodes[ci].get(), &p)) {
                if (nodes[ci]->parent()) {
                    expected.emplace_back(ci, "removed");
                }
                expected.emplace_back(ci, "added");
            }
            p.add(nodes[ci]);
        } else if (op < 9) {
            // Removing a node that is not a direct child must fire nothing, even if it sits deeper
            // in the same subtree.
            if (nodes[ci]->parent() == &p) {
                expected.emplace_back(ci, "removed");
            }
            p.remove(nodes[ci]);
        } else {
            // The list is read before clear empties it. Events are expected in child order, front
            // to back.
            for (const Ptr& c : p.children()) {
                expected.emplace_back(indexOf(c.get()), "removed");
            }
            p.clear();
            EXPECT_TRUE(p.children().empty());
        }
        // This stops the test at the first mismatch, because later steps would start from a tree
        // already known to be wrong.
        ASSERT_EQ(log, expected);
        // Both directions are checked: a listed child must point back to its lister, and a node
        // with a parent must appear in that parent's list once, neither missing nor doubled.
        for (const Ptr& n : nodes) {
            for (const Ptr& c : n->children()) {
                ASSERT_EQ(c->parent(), n.get());
            }
            if (Object3D* parent = n->parent()) {
                ASSERT_EQ(std::count(parent->children().begin(), parent->children().end(), n), 1);
            }
        }
    }
}

TEST(Object3D, AddingItselfOrNullOnlyPrintsALine) {
    auto n = std::make_shared<Object3D>();
    kit::ConsoleCapture capture;
    n->add(n);
    n->add(nullptr);
    ASSERT_EQ(capture.lines().size(), 2u);
    // Searching backwards from position 0 can only match at the start, so a result of 0 means the
    // line begins with this text. What follows the prefix is left unchecked.
    EXPECT_EQ(capture.lines()[0].rfind(
                      "LIB3D.Object3D.add: object can't be added as a child of itself. ", 0),
              0u);
    EXPECT_EQ(capture.lines()[1],
              "LIB3D.Object3D.add: object not an instance of LIB3D.Object3D. null");
    EXPECT_TRUE(n->children().empty());
    EXPECT_EQ(n->parent(), nullptr);
}

TEST(Object3D, AddingAnAncestorIsRefused) {
    auto a = std::make_shared<Object3D>();
    auto b = std::make_shared<Object3D>();
    a->add(b);
    // The capture starts after the valid add, so the single line counted below comes from the
    // refused one, which would have closed the loop a, b, a.
    kit::ConsoleCapture capture;
    b->add(a);
    EXPECT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_TRUE(b->children().empty());
}

TEST(Object3D, AddingADeeperAncestorIsRefused) {
    auto a = std::make_shared<Object3D>();
    auto b = std::make_shared<Object3D>();
    auto c = std::make_shared<Object3D>();
    a->add(b);
    b->add(c);
    kit::ConsoleCapture capture;
    // Here a is two levels above c, so a check of the direct parent alone would let the cycle
    // through; the whole chain has to be searched.
    c->add(a);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].rfind("LIB3D.Object3D.add: object can't be added as a child of "
                                       "its own descendant. ",
                                       0),
              0u);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_TRUE(c->children().empty());
}

// Every node reachable from the roots exactly once, each child's parent the node that lists it.
void expectForest(const std::vector<Ptr>& nodes) {
    std::vector<const Object3D*> seen;
    // A std::function is used because the lambda has to call itself by name.
    std::function<void(const Object3D&)> walk = [&](const Object3D& n) {
        // A fatal assertion returns from this call of the lambda before it descends, so a cycle in
        // the child lists ends in a failure instead of endless recursion.
        ASSERT_EQ(std::count(seen.begin(), seen.end(), &n), 0) << "node reached twice";
        seen.push_back(&n);
        for (const Ptr& c : n.children()) {
            EXPECT_EQ(c->parent(), &n);
            walk(*c);
        }
    };
    for (const Ptr& n : nodes) {
        if (n->parent() == nullptr) {
            walk(*n);
        }
    }
    // Nodes in a closed loop all have a parent, so no walk starts from them and the count falls
    // short. The caller must pass every node of its trees, or the count comes out too high.
    EXPECT_EQ(seen.size(), nodes.size()) << "a node sits in a cycle, unreachable from any root";
}

TEST(Object3D, RemovedListenersThatRearrangeTheTreeCannotBreakIt) {
    // The child's old parent tells it "removed"; the listener then moves it elsewhere.
    {
        auto oldParent = std::make_shared<Object3D>();
        auto newParent = std::make_shared<Object3D>();
        auto elsewhere = std::make_shared<Object3D>();
        auto child = std::make_shared<Object3D>();
        oldParent->add(child);
        // The listener is stored in the child itself, so capturing a shared pointer to the child
        // would make it own itself and never be freed.
        std::weak_ptr<Object3D> weakChild = child;
        child->addEventListener(
                "removed", [&elsewhere, weakChild](Event&) { elsewhere->add(weakChild.lock()); });
        kit::ConsoleCapture capture;
        // The add first detaches the child from its old parent, which runs the listener and gives
        // the child a parent in elsewhere. The outer add must look again after the event, print
        // one line and give up, or the child would be listed under two parents.
        newParent->add(child);
        EXPECT_EQ(capture.lines().size(), 1u);
        EXPECT_EQ(child->parent(), elsewhere.get());
        EXPECT_TRUE(newParent->children().empty());
        expectForest({oldParent, newParent, elsewhere, child});
    }
    // The listener puts the new parent below the child: the add would now close a cycle.
    {
        auto oldParent = std::make_shared<Object3D>();
        auto newParent = std::make_shared<Object3D>();
        auto child = std::make_shared<Object3D>();
        oldParent->add(child);
        std::weak_ptr<Object3D> weakChild = child, weakNew = newParent;
        child->addEventListener(
                "removed", [weakChild, weakNew](Event&) { weakChild.lock()->add(weakNew.lock()); });
        kit::ConsoleCapture capture;
        // When the listener returns, newParent already hangs below child. Finishing the outer add
        // would make each the parent of the other, so the cycle check made before the event is not
        // enough.
        newParent->add(child);
        EXPECT_EQ(capture.lines().size(), 1u);
        EXPECT_EQ(newParent->parent(), child.get());
        EXPECT_EQ(child->parent(), nullptr);
        expectForest({oldParent, newParent, child});
        newParent->updateMatrixWorld(); // would never return on a cycle
    }
    // The listener adds the child straight back to the node that is adding it: listed once.
    {
        auto oldParent = std::make_shared<Object3D>();
        auto newParent = std::make_shared<Object3D>();
        auto child = std::make_shared<Object3D>();
        oldParent->add(child);
        std::weak_ptr<Object3D> weakChild = child, weakNew = newParent;
        child->addEventListener("removed", [weakChild, weakNew](Event&) {
            // The listener re-adds the child only while it is detached, so a further "removed"
            // event fired when it already has a parent does nothing.
            if (auto n = weakNew.lock(); n && weakChild.lock()->parent() == nullptr) {
                n->add(weakChild.lock());
            }
        });
        kit::ConsoleCapture capture;
        // The nested add has already attached the child when the outer one resumes, and appending
        // without another look would list it twice.
        newParent->add(child);
        EXPECT_EQ(newParent->children().size(), 1u);
        expectForest({oldParent, newParent, child});
    }
}

TEST(Object3D, ReAddingMovesTheChildToTheEnd) {
    auto p = std::make_shared<Object3D>();
    auto a = std::make_shared<Object3D>();
    auto b = std::make_shared<Object3D>();
    p->add(a).add(b);
    std::vector<std::string> events;
    a->addEventListener("added", [&](Event& e) { events.push_back(e.type); });
    a->addEventListener("removed", [&](Event& e) { events.push_back(e.type); });
    // The children go from a, b to b, a. The node is taken out and appended again, so both events
    // fire although the parent stays the same.
    p->add(a);
    EXPECT_EQ(events, (std::vector<std::string>{"removed", "added"}));
    EXPECT_EQ(p->children().back(), a);
    EXPECT_EQ(p->children().size(), 2u);
}

TEST(Object3D, ClearAndDestructionDetachChildren) {
    auto p = std::make_shared<Object3D>();
    std::vector<Ptr> kids;
    std::vector<int64_t> order;
    for (int i = 0; i < 3; ++i) {
        kids.push_back(std::make_shared<Object3D>());
        kids.back()->addEventListener("removed", [&order](Event& e) {
            // The event's target is the child being removed, so the ids logged show the order in
            // which clear works through the list.
            order.push_back(static_cast<Object3D*>(e.target)->id);
        });
        p->add(kids.back());
    }
    p->clear();
    EXPECT_EQ(order, (std::vector<int64_t>{kids[0]->id, kids[1]->id, kids[2]->id}));
    for (const Ptr& k : kids) {
        EXPECT_EQ(k->parent(), nullptr);
    }

    p->add(kids[0]);
    // p is the sole owner, so this destroys the parent while kids still holds the child. A parent
    // pointer left in place would dangle.
    p.reset();
    EXPECT_EQ(kids[0]->parent(), nullptr) << "a dying parent clears its children's parent pointers";
}

TEST(Object3D, WatchedNodesCountTheirDeathsOnAnyThread) {
    // The counter covers the whole process and other tests may have raised it, so each check is
    // made relative to this starting value.
    const uint64_t start = Object3D::watchedDeaths();
    // Unwatched nodes, and the copies and children of a watched one, count nothing.
    auto watched = std::make_shared<Mesh>();
    watched->add(std::make_shared<Object3D>());
    watched->watchDeath();
    watched->watchDeath();
    auto plain = std::make_shared<Object3D>();
    // The recursive clone copies the child as well; its later death shows that neither being
    // watched nor the count passes on to copies.
    Ptr copy = watched->clone(true);
    plain.reset();
    copy.reset();
    EXPECT_EQ(Object3D::watchedDeaths(), start);
    watched.reset();
    EXPECT_EQ(Object3D::watchedDeaths(), start + 1) << "one death however often watched";

    // The last owner let go on another thread.
    auto far = std::make_shared<Group>();
    far->watchDeath();
    // The move hands the only owner to the thread's lambda, which is mutable so that it can reset
    // it. Joining first makes sure the death has happened before the counter is read.
    std::thread([held = std::move(far)]() mutable { held.reset(); }).join();
    EXPECT_EQ(Object3D::watchedDeaths(), start + 2);
}

TEST(Object3D, TraversalsVisitInPreOrderAndSkipInvisibleSubtrees) {
    auto scene = std::make_shared<Scene>();
    auto group = std::make_shared<Group>();
    auto inGroup = std::make_shared<Object3D>();
    auto sibling = std::make_shared<Object3D>();
    scene->add(group).add(sibling);
    group->add(inGroup);
    // Only the group is hidden. inGroup keeps its own visible flag, yet the visible walk must skip
    // it, because a hidden node cuts off its whole subtree.
    group->visible = false;

    std::vector<Object3D*> all, shown;
    scene->traverse([&](Object3D& o) { all.push_back(&o); });
    scene->traverseVisible([&](Object3D& o) { shown.push_back(&o); });
    EXPECT_EQ(all,
              (std::vector<Object3D*>{scene.get(), group.get(), inGroup.get(), sibling.get()}));
    EXPECT_EQ(shown, (std::vector<Object3D*>{scene.get(), sibling.get()}));

    // A callback that detaches nodes while walking neither crashes nor touches freed nodes.
    group.reset();
    // With the local owners dropped, the tree alone keeps these nodes alive, so clearing the scene
    // during the walk really does release them.
    inGroup.reset();
    sibling.reset();
    int visits = 0;
    scene->traverse([&](Object3D& o) {
        ++visits;
        // The scene is visited first and left alone. The visit to the group then clears the scene,
        // dropping group and sibling. The walk goes on to inGroup below the held group, but
        // sibling is no longer reached, which gives three visits.
        if (&o != scene.get()) {
            scene->clear();
        }
    });
    EXPECT_EQ(visits, 3) << "scene, the detached group (kept alive while visited) and its child";
    EXPECT_TRUE(scene->children().empty());
}

// Elements are stored column by column, so the translation sits at indices 12 to 14. The tolerance
// absorbs rounding, such as the cosine of a quarter turn not being exactly zero.
void expectMatrixNear(const Matrix4& m, const std::array<double, 16>& expected) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(m.elements[i], expected[i], 1e-6) << "element " << i;
    }
}

TEST(Object3D, WorldMatricesOfAThreeLevelTreeAreTheProducts) {
    auto root = std::make_shared<Object3D>();
    auto mid = std::make_shared<Object3D>();
    auto leaf = std::make_shared<Object3D>();
    root->add(mid);
    mid->add(leaf);
    root->position().set(1, 0, 0);
    mid->rotation().setZ(pi / 2);
    mid->scale().set(2, 2, 2);
    leaf->position().set(0, 3, 0);
    leaf->rotation().setX(pi / 2);

    root->updateMatrixWorld();
    // mid: turned a quarter about z and scaled by 2, then moved by (1, 0, 0). Columns: x -> (0, 2,
    // 0), y -> (-2, 0, 0), z -> (0, 0, 2).
    expectMatrixNear(mid->matrixWorld, {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0, 1});
    // leaf: local x stays, y -> z, z -> -y; then mid's world: x -> (0, 2, 0), y -> (0, 0, 2),
    // z -> (2, 0, 0); origin at mid's image of (0, 3, 0): (1 - 6, 0, 0).
    expectMatrixNear(leaf->matrixWorld, {0, 2, 0, 0, 0, 0, 2, 0, 2, 0, 0, 0, -5, 0, 0, 1});
    EXPECT_FALSE(leaf->matrixWorldNeedsUpdate);
}

TEST(Object3D, UpdateMatrixWorldKeepsAFrozenRootButUpdatesChildren) {
    auto root = std::make_shared<Object3D>();
    auto child = std::make_shared<Object3D>();
    root->add(child);
    root->matrixAutoUpdate = false;
    root->matrixWorld.makeTranslation(5, 0, 0);
    // This local matrix is a decoy: if the update rebuilt the root's world matrix from it, the
    // translation would be (9, 9, 9) instead of the frozen (5, 0, 0). The child's (0, 1, 0) then
    // lands at (5, 1, 0).
    root->matrix.makeTranslation(9, 9, 9);
    child->position().set(0, 1, 0);
    root->updateMatrixWorld();
    expectMatrixNear(root->matrixWorld, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1});
    expectMatrixNear(child->matrixWorld, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 1, 0, 1});
}

TEST(Object3D, UpdateWorldMatrixWithParentsTouchesOnlyTheChain) {
    auto root = std::make_shared<Object3D>();
    auto mid = std::make_shared<Object3D>();
    auto leaf = std::make_shared<Object3D>();
    auto sibling = std::make_shared<Object3D>();
    auto below = std::make_shared<Object3D>();
    root->add(mid).add(sibling);
    mid->add(leaf);
    leaf->add(below);
    root->position().set(1, 0, 0);
    mid->position().set(0, 2, 0);
    leaf->position().set(0, 0, 3);
    sibling->position().set(7, 7, 7);
    below->position().set(7, 7, 7);
    // The first argument brings the ancestors up to date, the second leaves the children alone.
    // The three offsets add up to (1, 2, 3), while sibling and below keep identity matrices
    // despite their positions.
    leaf->updateWorldMatrix(true, false);
    expectMatrixNear(leaf->matrixWorld, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
    EXPECT_EQ(sibling->matrixWorld, Matrix4());
    EXPECT_EQ(below->matrixWorld, Matrix4());
}

TEST(Object3D, LookAtUnderATurnedParentAimsMinusZAtThePoint) {
    auto parent = std::make_shared<Object3D>();
    auto node = std::make_shared<Object3D>();
    parent->add(node);
    parent->rotation().setY(pi / 2);
    parent->position().set(1, 2, 3);
    node->position().set(0, 1, 0);
    const Vector3 point(4, -2, 9);
    node->lookAt(point);
    // The world matrix is read directly below, so it has to be rebuilt from the turn that lookAt
    // has just set, parents included.
    node->updateWorldMatrix(true, false);

    Vector3 eye;
    eye.setFromMatrixPosition(node->matrixWorld);
    Vector3 aim(point);
    // The parent's turn about y leaves (0, 1, 0) in place, so the eye is at (1, 3, 3) and the aim
    // is (3, -5, 6) before normalizing. Ignoring the parent's rotation would point the node
    // elsewhere.
    aim.sub(eye).normalize();
    const auto& e = node->matrixWorld.elements;
    // Elements 8 to 10 hold the node's z axis in world space; negating them gives the direction it
    // faces.
    Vector3 minusZ(-e[8], -e[9], -e[10]);
    minusZ.normalize();
    EXPECT_NEAR(minusZ.x, aim.x, 1e-6);
    EXPECT_NEAR(minusZ.y, aim.y, 1e-6);
    EXPECT_NEAR(minusZ.z, aim.z, 1e-6);
}

TEST(Object3D, RotationAndQuaternionStayInStep) {
    Object3D n;
    n.rotation().setY(0.5);
    Quaternion expected;
    expected.setFromEuler(Euler(0, 0.5, 0));
    EXPECT_EQ(n.quaternion(), expected);

    Quaternion q;
    q.setFromAxisAngle(Vector3(1, 0, 0), 0.25);
    // Writing the quaternion in place must update the angles too, so the sync runs in both
    // directions.
    n.quaternion().copy(q);
    EXPECT_NEAR(n.rotation().x(), 0.25, 1e-7);
    EXPECT_NEAR(n.rotation().y(), 0, 1e-7);

    Quaternion r;
    r.setFromAxisAngle(Vector3(0, 0, 1), 0.75);
    n.setProperty("quaternion", kit::Value::of(r));
    EXPECT_NEAR(n.rotation().z(), 0.75, 1e-7);
    // The earlier quarter radian about x is gone: the property write replaces the rotation and
    // does not add to it.
    EXPECT_NEAR(n.rotation().x(), 0, 1e-7);

    // setRotationFromEuler re-derives the angles in the rotation's own order.
    n.rotation().setOrder("YXZ");
    n.setRotationFromEuler(Euler(0.1, 0.2, 0.3, "XYZ"));
    Quaternion fromEuler;
    fromEuler.setFromEuler(Euler(0.1, 0.2, 0.3, "XYZ"));
    // The quaternion comes straight from the given angles and matches exactly. The node's own
    // angles are the same turn expressed in YXZ order, so they are checked below by converting
    // them back, within a tolerance.
    EXPECT_EQ(n.quaternion(), fromEuler);
    EXPECT_EQ(n.rotation().order(), "YXZ");
    Quaternion back;
    back.setFromEuler(n.rotation());
    EXPECT_NEAR(back.x(), fromEuler.x(), 1e-9);
    EXPECT_NEAR(back.w(), fromEuler.w(), 1e-9);
}

TEST(Object3D, HeldQuaternionOutlivesItsNodeSafely) {
    kit::Value held;
    {
        auto n = std::make_shared<Object3D>();
        // The value shares ownership of the quaternion, which therefore survives when the node is
        // destroyed at the end of this block.
        held = n->getProperty("quaternion");
    }
    held.as<Quaternion>()->setX(0.5); // the node's callback is gone (sanitizers check)
    EXPECT_EQ(held.as<Quaternion>()->x(), 0.5);
}

TEST(Object3D, TransformsMoveAlongTheNodesOwnAxes) {
    Object3D n;
    n.rotateOnAxis(Vector3(0, 1, 0), pi / 2);
    // After a quarter turn about y the node's z axis points along world x, so moving 2 along it
    // gives x = 2. Its x axis then points along world -z, which is why translateX(1) below gives z
    // = -1.
    n.translateZ(2);
    EXPECT_NEAR(n.position().x, 2, 1e-9);
    EXPECT_NEAR(n.position().z, 0, 1e-9);
    n.translateX(1);
    EXPECT_NEAR(n.position().z, -1, 1e-9);

    Object3D m;
    m.position().set(1, 0, 0);
    Matrix4 t;
    t.makeTranslation(0, 5, 0);
    // No matrix update is called first, so applyMatrix4 has to take the current position into
    // account: (1, 0, 0) shifted by (0, 5, 0).
    m.applyMatrix4(t);
    EXPECT_EQ(m.position(), Vector3(1, 5, 0));
}

TEST(Object3D, SharedPositionMovesBothNodes) {
    Object3D a, b;
    // The pointer is shared, not the value copied, so a later write through either node shows in
    // both.
    b.setPosition(a.positionPtr());
    a.position().set(3, 2, 1);
    EXPECT_EQ(b.position(), Vector3(3, 2, 1));
}

TEST(Object3D, NodesTakeTheDefaultUpOfTheirMakingAndCopiesCarryTheirOwn) {
    // A copy is kept because DefaultUp returns a reference to the one shared vector. It is
    // restored before the checks so that nodes made later, here or in other tests, get the usual
    // up.
    const Vector3 saved = Object3D::DefaultUp();
    auto before = std::make_shared<Object3D>();
    Object3D::DefaultUp().set(0, 0, 1);
    auto during = std::make_shared<Object3D>();
    Object3D::DefaultUp().copy(saved);
    EXPECT_EQ(before->upDirection(), Vector3(0, 1, 0));
    EXPECT_EQ(during->upDirection(), Vector3(0, 0, 1));
    // Copies carry the source's up whichever of the two holds its own.
    auto plain = std::make_shared<Object3D>();
    plain->copy(*during);
    EXPECT_EQ(plain->up(), Vector3(0, 0, 1));
    during->copy(*before);
    EXPECT_EQ(during->upDirection(), Vector3(0, 1, 0));
}

TEST(Object3D, CopiesOfANodeJustTurnedByItsRotationTakeTheTurn) {
    // The written rotation leaves the quaternion to be derived: a copy must derive it before it
    // reads any of its components.
    const Euler turn(0.1, 0.2, 0.3, "ZXY");
    Quaternion expected;
    expected.setFromEuler(turn);
    auto turned = std::make_shared<Object3D>();
    turned->rotation() = turn;
    auto copy = std::make_shared<Object3D>();
    // The quaternion of turned must not be read before this copy: a read would derive it and hide
    // the case being tested.
    copy->copy(*turned);
    EXPECT_EQ(copy->quaternion(), expected);
    EXPECT_EQ(copy->rotation().order(), "ZXY");
    EXPECT_NEAR(copy->rotation().y(), 0.2, 1e-7);
    const Euler other(0.3, 0.2, 0.1, "YXZ");
    expected.setFromEuler(other);
    turned->rotation() = other;
    EXPECT_EQ(turned->quaternion().clone(), expected);
    // Two writes with no read between them: the clone must reflect the second one, not a value
    // left from the first.
    turned->rotation() = turn;
    turned->rotation() = other;
    EXPECT_EQ(turned->clone()->quaternion(), expected);
}

TEST(Object3D, CloneDeepCopiesUserDataAndLeavesExtraEmpty) {
    auto src = std::make_shared<Object3D>();
    src->name = "src";
    src->userData().set("nested", kit::Map{{"k", 1}});
    src->extra().set("engine", 5);
    src->position().set(1, 2, 3);
    src->layers.mask = 6;
    auto copy = src->clone();
    EXPECT_EQ(copy->name, "src");
    EXPECT_EQ(copy->position(), Vector3(1, 2, 3));
    EXPECT_EQ(copy->layers.mask, 6);
    EXPECT_TRUE(copy->extra().empty());
    // Different pointers show that the clone got its own position, unlike nodes that share one
    // through setPosition.
    EXPECT_NE(copy->positionPtr(), src->positionPtr());
    // Writing to the nested map of the copy would show up in the source if only the outer map had
    // been duplicated.
    copy->userData().find("nested")->asMap().set("k", 2);
    EXPECT_EQ(src->userData().find("nested")->asMap().find("k")->asInt(), 1);
}

TEST(Object3D, CopyFailsWithoutChangeOnValuesJsonCannotHold) {
    Object3D src, dst;
    src.name = "new";
    src.userData().set("v", kit::Value::of(Vector3(1, 2, 3)));
    dst.name = "old";
    EXPECT_THROW(dst.copy(src), kit::TypeError);
    // The name is unchanged although the copy threw, so the user data must be converted before any
    // field of the target is written.
    EXPECT_EQ(dst.name, "old");
}

TEST(Object3D, CloneFailsOnEveryValueJsonCannotHold) {
    const struct {
        const char* name;
        kit::Value value;
    } cases[] = {
            {"math value", kit::Value::of(Vector3(1, 2, 3))},
            {"NaN", kit::Value(std::nan(""))},
            {"infinity", kit::Value(-INFINITY)},
            {"node deep in a list",
             kit::Value(kit::List{1, kit::Map{{"n", kit::Value(std::make_shared<Object3D>())}}})},
            {"text that is not UTF-8", kit::Value("\xff\xfe")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto src = std::make_shared<Object3D>();
        src->userData().set("ok", 1);
        // The bad value sits beside a valid entry, and in one case two containers deep, so the
        // check has to cover all entries and descend into lists and maps.
        src->userData().set("bad", c.value);
        EXPECT_THROW(src->clone(), kit::TypeError);
    }
}

TEST(Object3D, CopyClonesChildrenOnlyWhenRecursive) {
    auto src = std::make_shared<Object3D>();
    src->add(std::make_shared<Object3D>()).add(std::make_shared<Object3D>());
    Object3D flat;
    flat.copy(*src, false);
    EXPECT_TRUE(flat.children().empty());

    // Called without an argument, clone copies the children as well, and each cloned child must
    // point to the new parent, not to the source.
    auto deep = src->clone();
    ASSERT_EQ(deep->children().size(), 2u);
    for (const Ptr& c : deep->children()) {
        EXPECT_EQ(c->parent(), deep.get());
    }
    EXPECT_NE(deep->children()[0], src->children()[0]);

    // Copying a node onto itself adds clones of the children it had, once.
    src->copy(*src);
    // Two children become four. The copy has to work from the children present at its start;
    // looping over the list while appending to it would not end.
    EXPECT_EQ(src->children().size(), 4u);
}

TEST(Object3D, PropertiesByNameAndTheirErrors) {
    Object3D n;
    n.name = "a";
    EXPECT_EQ(n.getProperty("name").asString(), "a");
    // An unknown name yields null here, whereas "rotation" below throws, so callers cannot treat
    // the two cases alike.
    EXPECT_TRUE(n.getProperty("opacity").isNull());
    EXPECT_EQ(n.getProperty("position").get<Vector3>(), n.positionPtr());
    EXPECT_EQ(n.getProperty("visible").asBool(), true);
    try {
        n.getProperty("rotation");
        // Reached only if nothing was thrown. FAIL returns from the test and throws nothing, so
        // the handler below does not swallow it.
        FAIL();
    } catch (const kit::Error& e) {
        EXPECT_STREQ(e.what(),
                     "Object3D.getProperty type: Object3D propertyName: rotation is not support ");
    }
    try {
        n.setProperty("scale", 1);
        FAIL();
    } catch (const kit::Error& e) {
        EXPECT_STREQ(e.what(),
                     "Object3D.setProperty type: Object3D propertyName: scale is not support ");
    }
    try {
        n.getValue("bindMatrixInverse");
        FAIL();
    } catch (const kit::Error& e) {
        EXPECT_STREQ(
                e.what(),
                "Object3D.getValue type: Object3D name: bindMatrixInverse is not support .... ");
    }
    // This name gives a null pointer on a plain node, while bindMatrixInverse is rejected with an
    // error.
    EXPECT_EQ(n.getValue("bindMatrix"), nullptr);
    // A supported name with a value of the wrong type raises TypeError, distinct from the error
    // text for unsupported names.
    EXPECT_THROW(n.setProperty("visible", "yes"), kit::TypeError);
    EXPECT_THROW(n.setProperty("quaternion", 1), kit::TypeError);
    n.setProperty("visible", false).setProperty("id", 77);
    EXPECT_FALSE(n.visible);
    EXPECT_EQ(n.id, 77);
}

// A kind that builds its own children in its constructor, as a cube camera does.
struct Rig : Object3D {
    // During construction no shared pointer to the rig exists yet, so add must manage with the
    // plain address for the child's parent.
    Rig() {
        for (int i = 0; i < 3; ++i) {
            add(std::make_shared<Object3D>());
        }
    }
};

TEST(Object3D, ConstructorsMayAddChildren) {
    auto rig = std::make_shared<Rig>();
    ASSERT_EQ(rig->children().size(), 3u);
    for (const Ptr& c : rig->children()) {
        EXPECT_EQ(c->parent(), rig.get());
    }
    auto scene = std::make_shared<Scene>();
    scene->add(rig);
    scene->updateMatrixWorld();
    EXPECT_EQ(rig->children()[0]->matrixWorld, Matrix4());
}

TEST(Object3D, OrderChangeRederivesTheQuaternionAndInfluencesAreShared) {
    Object3D n;
    n.rotation().setX(0.3);
    n.rotation().setY(0.4);
    // The angles stay at 0.3, 0.4 and 0 but now describe a different rotation, so the quaternion
    // has to be derived again.
    n.rotation().setOrder("ZYX");
    Quaternion expected;
    expected.setFromEuler(Euler(0.3, 0.4, 0, "ZYX"));
    EXPECT_EQ(n.quaternion(), expected);

    n.morphTargetInfluences() = std::make_shared<std::vector<double>>(2, 0.0);
    // The property hands out the vector itself, so the write is visible through the node without
    // setting anything back.
    n.getProperty("morphTargetInfluences").as<std::vector<double>>()->at(1) = 0.5;
    EXPECT_EQ((*n.morphTargetInfluences())[1], 0.5);
}

// Each change settles in one step: the side that was written keeps exactly what was written. A
// loop back through the other side would round the written values.
TEST(Object3D, RotationSyncNeverWritesBackToTheChangedSide) {
    const struct {
        double x, y, z;
        const char* order;
    } cases[] = {{0.1, 0.2, 0.3, "XYZ"}, {1.3, -0.7, 2.9, "ZXY"}, {-2.2, 1.1, 0.4, "YZX"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        Object3D n;
        n.rotation() = Euler(c.x, c.y, c.z, c.order); // one change, one callback
        // These comparisons are exact on purpose: a trip through the quaternion and back would
        // change the last digits and fail.
        EXPECT_EQ(n.rotation().x(), c.x);
        EXPECT_EQ(n.rotation().y(), c.y);
        EXPECT_EQ(n.rotation().z(), c.z);
        Quaternion expected;
        expected.setFromEuler(Euler(c.x, c.y, c.z, c.order));
        EXPECT_EQ(n.quaternion(), expected);

        Quaternion q;
        q.setFromAxisAngle(Vector3(c.x, c.y, c.z).normalize(), c.z);
        n.quaternion().copy(q);
        EXPECT_EQ(n.quaternion(), q) << "the quaternion is not re-derived from the angles";
        EXPECT_EQ(n.rotation().order(), c.order);
        Quaternion back;
        back.setFromEuler(n.rotation());
        // A quaternion and its negative describe the same rotation, so the two may differ in sign.
        // For unit quaternions of equal rotation the dot product is 1 or -1, hence the absolute
        // value below.
        const double dot =
                back.x() * q.x() + back.y() * q.y() + back.z() * q.z() + back.w() * q.w();
        EXPECT_NEAR(std::abs(dot), 1, 1e-12);
    }
}

TEST(Object3D, IsMeshHoldsForMeshKindsOnly) {
    const struct {
        Ptr node;
        bool mesh;
    } cases[] = {
            {std::make_shared<Object3D>(), false},   {std::make_shared<Group>(), false},
            {std::make_shared<Bone>(), false},       {std::make_shared<Mesh>(), true},
            {std::make_shared<SkinnedMesh>(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node->type);
        EXPECT_EQ(c.node->isMesh(), c.mesh);
    }
}

TEST(Layers, EnableDisableAndTest) {
    Layers l;
    // A new mask has channel 0 set, value 1, and channel 3 adds 8, giving 9. Disabling channel 0
    // below leaves 8.
    EXPECT_EQ(l.enable(3), 9);
    EXPECT_EQ(l.enable(64), 9) << "a channel above 63 changes nothing";
    EXPECT_EQ(l.disable(0), 8);
    // Channel 63 is the sign bit, so the mask turns negative; the expected value is written
    // unsigned and cast.
    EXPECT_EQ(l.enable(63), static_cast<int64_t>(0x8000000000000008ULL));
    EXPECT_THROW(l.enable(-1), kit::ArgumentError);
    EXPECT_EQ(l.disableAll(), 0);
    // Two masks match when they have a bit in common: 2 and 3 share bit 1, 2 and 4 share none, and
    // two empty masks do not match.
    const struct {
        int64_t a, b;
        bool shared;
    } cases[] = {{2, 3, true}, {2, 4, false}, {0, 0, false}};
    for (const auto& c : cases) {
        Layers x, y;
        x.mask = c.a;
        y.mask = c.b;
        EXPECT_EQ(x.test(y), c.shared) << c.a << " " << c.b;
    }
}

TEST(Fog, ColourFromIntegerOrSharedColor) {
    Fog a(0xff0000, 1, 10);
    EXPECT_EQ(a.getColor(), Color(1.0, 0.0, 0.0));
    auto c = std::make_shared<Color>(0.5, 0.5, 0.5);
    Fog b(c, 2, 20);
    // The pointer itself is compared: the fog keeps the caller's colour object, and its clone
    // below does too, so changing that colour affects both fogs.
    EXPECT_EQ(b.color, c);
    auto clone = b.clone();
    EXPECT_EQ(clone->color, c);
    EXPECT_EQ(clone->near, 2);
    EXPECT_EQ(clone->far, 20);
    try {
        // Text is refused even when it is a colour name. The expected message includes its leading
        // and trailing spaces.
        Fog bad(kit::Value("red"), 0, 1);
        FAIL();
    } catch (const kit::TypeError& e) {
        EXPECT_STREQ(e.what(), " Fog color type: String is not support ... ");
    }
}

} // namespace
} // namespace lib3d
