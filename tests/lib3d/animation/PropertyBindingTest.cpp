/*
 * Checks how a track name such as "Face.material.opacity" is split, resolved to a node and
 * property, and then used to move numbers between a flat buffer and that target. The matcher is
 * held against a regular expression used as reference, first on chosen names and then on random
 * ones; parseTrackName and findNode are tested on top of it. A binding resolves its target on bind
 * or on the first getValue or setValue, and afterwards reports a binding type and a versioning
 * that say how values move and what gets marked as changed. The last test covers the composite,
 * which passes calls on to a group of bindings.
 */
#include "lib3d/animation/PropertyBinding.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/animation/detail/TrackNameMatcher.h"
#include "lib3d/math/Euler.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/objects/Skeleton.h"
#include "lib3d/objects/SkinnedMesh.h"
#include "support/Rig.h"

#include <gtest/gtest.h>
#include <random>
#include <regex>

namespace lib3d {
namespace {

using testing::Rig;

// The track-name pattern as text, for the reference engine.
const char* const kPattern =
        "^((?:[^\\[\\]\\.:\\/]+[\\/:])*)([^\\[\\]:\\/]+)?(?:\\.([^\\[\\]\\.:\\/]+)"
        "(?:\\[(.+)\\])?)?\\.([^\\[\\]\\.:\\/]+)(?:\\[(.+)\\])?$";

// Both matchers agree on whether the name matches and on every group.
void expectSameAsRegex(const std::string& name) {
    // Static, so the pattern is compiled once although the random test calls this function
    // thousands of times.
    static const std::regex pattern(kPattern, std::regex::ECMAScript);
    std::smatch m;
    // regex_match needs the whole name to match, not just a part of it.
    const bool matched = std::regex_match(name, m, pattern);
    const auto groups = lib3d::detail::matchTrackName(name);
    // An ASSERT leaves this helper but not the test that called it, so a caller that wants to stop
    // has to look for failures itself.
    ASSERT_EQ(groups.has_value(), matched) << "name: " << name;
    if (!matched) {
        return;
    }
    // In the order of the pattern: directory prefix, node name, object name, object index,
    // property name, property index.
    for (size_t g = 1; g <= 6; ++g) {
        const auto& mine = groups->group[g];
        // A group that took no part differs from one that matched empty text. The directory group,
        // for example, takes part even when a name has no directories, and is then empty.
        ASSERT_EQ(mine.has_value(), m[g].matched) << "name: " << name << " group " << g;
        if (mine) {
            EXPECT_EQ(std::string(*mine), m[g].str()) << "name: " << name << " group " << g;
        }
    }
}

TEST(TrackName, MatcherAgreesWithTheRegularExpression) {
    // Chosen around the places where a hand-written matcher can go wrong. Empty brackets fail,
    // since an index needs at least one character. A closing bracket inside an index is allowed,
    // because the index runs to the last bracket that still lets the rest match. A line break is
    // accepted in a name but not inside an index, where the dot of the pattern excludes it.
    const std::vector<std::string> names = {
            "Hips.quaternion",
            ".position",
            "Rig:Hips.quaternion",
            "Rig/Hips.quaternion",
            "Armature.bones[hip].position",
            "Face.morphTargetInfluences[smile]",
            "node.materials[2].color",
            "a.b.c",
            "position",
            "",
            ".",
            "..",
            "a.",
            ".a.",
            "a..b",
            "A.b.c.d",
            "x[1][2].y",
            "x.y[1][2]",
            "x.y[]",
            "x.y[a",
            "x.y]",
            "x.o[1].p[2]",
            "x.o[1].p[2",
            "x.o[1]p.q",
            "a/b/c.d",
            "a:b/c:d.e[f/g:h]",
            "/a.b",
            "a//b.c",
            ":a.b",
            "a/.b",
            "a.b/c",
            "a.b:c.d",
            "Mesh.material.opacity",
            "x.material[0].opacity",
            "a b.c",
            "a\nb.c",
            "a.b[x\ny]",
            "a.b[x\r]",
            "a.o[x\n].p",
            "a.o[1].p[\n]",
            "\xc3\xa9l\xc3\xa8ve.position",
            "x.o[a].p[b].q",
            "x.o[a.p[b].q]",
            "x.o[a].p].q",
            "x.[a].p",
            "x.o[].p",
            "x.o[a]]].p",
            "x.o[a].p[b]]",
            ".o[i].p",
            "a.b.c[d]",
            "a.b[c].d[e]",
            "...",
            "a.b.",
            "a:.b",
            "a:b.",
            "[.b",
            "a[.b",
            "a].b",
            "a.b[c].",
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        expectSameAsRegex(name);
    }
}

TEST(TrackName, MatcherAgreesOnShortRandomNames) {
    // Names from the characters that matter to the pattern, and a few ordinary ones.
    const std::string alphabet = "..[]]:/ab\n";
    // A fixed seed gives the same names on each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 random(2302);
    std::uniform_int_distribution<size_t> length(0, 12);
    // The dot and the closing bracket stand twice in the alphabet, which makes each twice as
    // likely as the other characters and gives more names that come close to matching.
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    for (int i = 0; i < 20000; ++i) {
        std::string name;
        for (size_t k = length(random); k > 0; --k) {
            name += alphabet[pick(random)];
        }
        expectSameAsRegex(name);
        // Stops at the first name that differs; otherwise one mistake in the matcher could print
        // thousands of failures.
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

TEST(TrackName, ParsedPaths) {
    struct Case {
        const char* name;
        // An empty optional means that the part is absent. A row without a property stands for a
        // name that must be refused, as a name that parses has to have one.
        std::optional<std::string> node, object, objectIndex, property, propertyIndex;
    };
    const std::optional<std::string> none;
    // A prefix ending in a colon or slash is dropped: "Rig:Hips" gives the node Hips. A middle
    // part becomes the object when it is one such as material or bones; in "a.b.c" the b is not,
    // so it stays in the node name, which gives "a.b" and "c". Node names with dots depend on
    // this. In "y[1][2]" the index runs from the first bracket to the last and is "1][2".
    const std::vector<Case> cases = {
            {"Hips.quaternion", "Hips", none, none, "quaternion", none},
            {".position", none, none, none, "position", none},
            {"Rig:Hips.quaternion", "Hips", none, none, "quaternion", none},
            {"Rig/Hips.quaternion", "Hips", none, none, "quaternion", none},
            {"Armature.bones[hip].position", "Armature", "bones", "hip", "position", none},
            {"Face.morphTargetInfluences[smile]", "Face", none, none, "morphTargetInfluences",
             "smile"},
            {"node.materials[2].color", "node", "materials", "2", "color", none},
            {"a.b.c", "a.b", none, none, "c", none},
            {"Mesh.material.opacity", "Mesh", "material", none, "opacity", none},
            {"x[1][2].y", none, none, none, none, none}, // does not parse, see below
            {"A.b.c.y[1][2]", "A.b.c", none, none, "y", "1][2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.property) {
            EXPECT_THROW(PropertyBinding::parseTrackName(c.name), kit::FormatError);
            continue;
        }
        const ParsedPath p = PropertyBinding::parseTrackName(c.name);
        EXPECT_EQ(p.nodeName, c.node);
        EXPECT_EQ(p.objectName, c.object);
        EXPECT_EQ(p.objectIndex, c.objectIndex);
        EXPECT_EQ(p.propertyName, c.property);
        EXPECT_EQ(p.propertyIndex, c.propertyIndex);
    }
    for (const char* bad : {"position", ""}) {
        try {
            PropertyBinding::parseTrackName(bad);
            FAIL() << bad;
        } catch (const kit::FormatError& e) {
            // The message ends with the refused name, so for the empty name it ends right after
            // the colon and space.
            EXPECT_EQ(std::string(e.what()),
                      std::string("PropertyBinding: Cannot parse trackName: ") + bad);
        }
    }
}

TEST(TrackName, HugeNodeNamesParse) {
    // A node name of 100,000 characters (a file may hold one) parses without recursion.
    const std::string node(100000, 'n');
    const ParsedPath p = PropertyBinding::parseTrackName(node + ".quaternion");
    EXPECT_EQ(p.nodeName->size(), node.size());
    EXPECT_EQ(p.propertyName, "quaternion");
    // Many dots and brackets stay linear too.
    std::string dotted;
    // 50,000 dots are as many places to split the name. The split has to fall at the last one,
    // which leaves "b" as the property.
    for (int i = 0; i < 50000; ++i) {
        dotted += "a.";
    }
    EXPECT_EQ(PropertyBinding::parseTrackName(dotted + "b").propertyName, "b");
    // The last of the 100,000 brackets closes the index, and the 99,999 before it are its text.
    EXPECT_EQ(PropertyBinding::parseTrackName("a.b[" + std::string(100000, ']'))
                      .propertyIndex->size(),
              99999u);
    // With ".c" behind it the same bracket text belongs to b as the object, so it turns up as the
    // object index and not the property index.
    EXPECT_EQ(PropertyBinding::parseTrackName("a.b[" + std::string(100000, ']') + ".c")
                      .objectIndex->size(),
              99999u);
}

TEST(PropertyBinding, SanitizeNodeName) {
    struct Case {
        std::string in, out;
    };
    // Whitespace becomes an underscore, one for each character and without merging, so a run of
    // four gives four. The characters that separate parts of a track name (brackets, dot, colon,
    // slash) are removed: "Left Arm.001" becomes "Left_Arm001". Whitespace beyond ASCII is
    // recognised by its whole UTF-8 sequence. Some literals are split in two because a following b
    // would be read as another hex digit.
    const std::vector<Case> cases = {
            {"Left Arm.001", "Left_Arm001"},
            {"a[b]/c:d", "abcd"},
            {"a\tb", "a_b"},
            {"a\r\n\v\fb", "a____b"},
            {"a\xc2\xa0"
             "b",
             "a_b"}, // no-break space
            {"a\xe2\x80\x83"
             "b\xe3\x80\x80",
             "a_b_"}, // em space, ideographic space
            {"\xe2\x80\xa8\xe2\x80\xa9\xef\xbb\xbf", "___"},
            {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"}, // letters stay
            {"\xe2\x80", "\xe2\x80"},                   // a cut sequence is no whitespace
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(PropertyBinding::sanitizeNodeName(c.in), c.out);
    }
}

TEST(PropertyBinding, FindNode) {
    Rig rig;
    // The empty name and a single dot both stand for the root, as do its own name and its uuid.
    EXPECT_EQ(PropertyBinding::findNode(rig.root, ""), rig.root);
    EXPECT_EQ(PropertyBinding::findNode(rig.root, "."), rig.root);
    EXPECT_EQ(PropertyBinding::findNode(rig.root, "Rig"), rig.root);
    EXPECT_EQ(PropertyBinding::findNode(rig.root, rig.root->uuid.str()), rig.root);
    EXPECT_EQ(PropertyBinding::findNode(rig.root, "Head"), rig.head);
    EXPECT_EQ(PropertyBinding::findNode(rig.root, rig.spine->uuid.str()), rig.spine);
    EXPECT_EQ(PropertyBinding::findNode(rig.root, "Nobody"), nullptr);

    // A bone of the root's skeleton wins over any descendant of that name.
    auto outsideBone = std::make_shared<Bone>();
    outsideBone->name = "Head";
    auto skinnedRoot = std::make_shared<SkinnedMesh>();
    // Puts the rig below the skinned mesh, so there are two candidates named Head: the rig's node,
    // which is a descendant, and the bone, which is in the skeleton but not in the tree.
    skinnedRoot->add(rig.root);
    skinnedRoot->skeleton = std::make_shared<Skeleton>(Skeleton::BoneList{outsideBone}, nullptr);
    EXPECT_EQ(PropertyBinding::findNode(skinnedRoot, "Head"), outsideBone);

    // Pre-order: the first child's whole subtree before the second child.
    auto root = std::make_shared<Object3D>();
    auto first = std::make_shared<Object3D>();
    auto deep = std::make_shared<Object3D>();
    auto second = std::make_shared<Object3D>();
    deep->name = "twin";
    second->name = "twin";
    root->add(first);
    first->add(deep);
    root->add(second);
    // A search level by level would find second first, since deep lies one level further down.
    EXPECT_EQ(PropertyBinding::findNode(root, "twin"), deep);

    // A very deep chain is searched without recursion (built from the bottom up, so that each add
    // has no ancestors to check).
    auto bottom = std::make_shared<Object3D>();
    bottom->name = "bottom";
    auto top = bottom;
    for (int i = 0; i < 100000; ++i) {
        auto up = std::make_shared<Object3D>();
        up->add(top);
        top = up;
    }
    // The match is the very last of 100,001 nodes, so the whole chain has to be walked.
    EXPECT_EQ(PropertyBinding::findNode(top, "bottom"), bottom);
    while (!top->children().empty()) { // unlink iteratively: destructors would recurse
        auto child = top->children()[0];
        // Each round takes out the node below top and hangs that node's child on top instead. The
        // removed node has no children left when it is released, so its destructor has nothing to
        // descend into, and the chain gets shorter by one.
        top->remove(child);
        if (!child->children().empty()) {
            auto grandChild = child->children()[0];
            child->remove(grandChild);
            top->add(grandChild);
        }
    }
}

TEST(PropertyBinding, BindingTypesAndVersionings) {
    Rig rig;
    // A plain node without material or geometry, to show that a simple flag still gets the
    // versioning of a node.
    auto lamp = std::make_shared<Object3D>();
    lamp->name = "Lamp";
    rig.root->add(lamp);

    struct Case {
        const char* path;
        int type;
        int versioning;
    };
    // The two codes are independent. The type follows the property: a quaternion, vector or colour
    // is copied through its array functions, a morph list as a whole or by one element, and a
    // number or flag directly. The versioning follows the object that owns the property: a
    // material needs an update of itself, a node needs its world matrix marked, even for visible.
    const std::vector<Case> cases = {
            {"Hips.quaternion", PropertyBinding::HasFromToArray,
             PropertyBinding::MatrixWorldNeedsUpdate},
            {"Spine.position", PropertyBinding::HasFromToArray,
             PropertyBinding::MatrixWorldNeedsUpdate},
            {"Face.morphTargetInfluences", PropertyBinding::EntireArray,
             PropertyBinding::MatrixWorldNeedsUpdate},
            {"Face.morphTargetInfluences[blink]", PropertyBinding::ArrayElement,
             PropertyBinding::MatrixWorldNeedsUpdate},
            {"Face.material.opacity", PropertyBinding::Direct, PropertyBinding::NeedsUpdate},
            {"Face.material.color", PropertyBinding::HasFromToArray, PropertyBinding::NeedsUpdate},
            {"Lamp.visible", PropertyBinding::Direct, PropertyBinding::MatrixWorldNeedsUpdate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        PropertyBinding binding(rig.root, c.path);
        // Bound explicitly, because both codes are wanted before a value has moved.
        binding.bind();
        EXPECT_EQ(binding.bindingType(), c.type);
        EXPECT_EQ(binding.versioning(), c.versioning);
    }
    // These numbers index the getter and setter tables, so changing a code means changing the
    // tables with it.
    EXPECT_EQ(PropertyBinding::bindingTypeCodes().at("HasFromToArray"), 3);
    EXPECT_EQ(PropertyBinding::versioningCodes().at("MatrixWorldNeedsUpdate"), 2);
}

TEST(PropertyBinding, MovesValuesAndMarksTheTarget) {
    Rig rig;
    // One buffer serves all the bindings below at differing offsets, so a call that ignored its
    // offset would read or write the wrong slots.
    std::vector<double> buffer(16, 0);

    // A quaternion: set from buffer[4..7], read into buffer[12..15].
    PropertyBinding hips(rig.root, "Hips.quaternion");
    const auto turn = testing::turnY(0.5);
    std::copy(turn.begin(), turn.end(), buffer.begin() + 4);
    hips.setValue(buffer, 4); // the first use binds and writes
    // Exact equality: the four numbers are copied and not normalised or recomputed.
    EXPECT_EQ(rig.hips->quaternion(), Quaternion(turn[0], turn[1], turn[2], turn[3]));
    EXPECT_NEAR(rig.hips->rotation().y(), 0.5, 1e-6) << "the Euler rotation follows";
    EXPECT_TRUE(rig.hips->matrixWorldNeedsUpdate);
    hips.getValue(buffer, 12);
    // The round trip has to give back the same four numbers, now in the last quarter of the
    // buffer.
    EXPECT_EQ(std::vector<double>(buffer.begin() + 12, buffer.end()), turn);

    // The morph influences: the same list written in place.
    PropertyBinding face(rig.root, "Face.morphTargetInfluences");
    // A raw pointer to the list, kept to show that setValue fills this list and does not put
    // another in its place.
    auto* influences = rig.face->morphTargetInfluences().get();
    buffer[3] = 0.25;
    buffer[4] = 0.5;
    buffer[5] = 0.75;
    face.setValue(buffer, 3);
    EXPECT_EQ(rig.face->morphTargetInfluences().get(), influences);
    EXPECT_EQ(*influences, (std::vector<double>{0.25, 0.5, 0.75}));

    // One element by the morph target's name.
    PropertyBinding blink(rig.root, "Face.morphTargetInfluences[blink]");
    buffer[0] = 1;
    blink.setValue(buffer, 0);
    // The name blink stands for element 1, so 0.5 becomes 1 and the two neighbours keep their
    // values.
    EXPECT_EQ(*influences, (std::vector<double>{0.25, 1, 0.75}));

    // The material's opacity through its by-name operations; each write steps its version.
    PropertyBinding opacity(rig.root, "Face.material.opacity");
    // Taken before the write, since what counts is the step of one and not the number itself.
    const int64_t version = rig.material->version;
    buffer[2] = 0.4;
    opacity.setValue(buffer, 2);
    EXPECT_EQ(rig.material->opacity, 0.4);
    EXPECT_EQ(rig.material->version, version + 1);
    // Changed directly and not through the binding, to show that getValue reads the material as it
    // is now and not the 0.4 written last.
    rig.material->opacity = 0.9;
    opacity.getValue(buffer, 7);
    EXPECT_EQ(buffer[7], 0.9);

    // A flag through a number.
    PropertyBinding visible(rig.root, "Hips.visible");
    // Zero becomes false, and reading the flag back gives the number 0 again.
    buffer[1] = 0;
    visible.setValue(buffer, 1);
    EXPECT_FALSE(rig.hips->visible);
    visible.getValue(buffer, 9);
    EXPECT_EQ(buffer[9], 0);
}

TEST(PropertyBinding, MissingTargetsPrintOnceAndStayUnavailable) {
    Rig rig;
    auto box = std::make_shared<Object3D>();
    box->name = "Box";
    rig.root->add(box);
    auto bare = std::make_shared<Object3D>(); // influences without a geometry
    bare->name = "Bare";
    // The list lets the lookup get past the influences themselves, so that it fails at the missing
    // geometry, which it needs to resolve an index.
    bare->morphTargetInfluences() = std::make_shared<std::vector<double>>(2);
    rig.root->add(bare);
    struct Case {
        const char* path;
        std::string line;
    };
    // Each path fails at another stage of the binding: the property, the material, its materials
    // array, the skeleton, the object, the geometry, or the name of a morph target. The texts are
    // compared exactly, double spaces included.
    const std::vector<Case> cases = {
            {"Box.opacity",
             "LIB3D.PropertyBinding: Trying to update property for track: Box opacity  but it "
             "wasn't found. Instance of 'Object3D'"},
            {"Box.materials[0].opacity",
             "LIB3D.PropertyBinding: Can not bind to material as node does not have a material. "
             "Instance of 'PropertyBinding'"},
            {"Face.materials[0].opacity",
             "LIB3D.PropertyBinding: Can not bind to material.materials as node.material does not "
             "have a materials array. Instance of 'PropertyBinding'"},
            {"Box.bones[hip].position",
             "LIB3D.PropertyBinding: Can not bind to bones as node does not have a skeleton. "
             "Instance of 'PropertyBinding'"},
            {"Box.material.opacity",
             "LIB3D.PropertyBinding: Can not bind to objectName of node null. Instance of "
             "'PropertyBinding'"},
            {"Bare.morphTargetInfluences[0]",
             "LIB3D.PropertyBinding: Can not bind to morphTargetInfluences because node does not "
             "have a geometry. Instance of 'PropertyBinding'"},
            {"Face.morphTargetInfluences[wink]",
             "LIB3D.PropertyBinding: Can not bind to element wink of morphTargetInfluences as it "
             "is not an element of a list. Instance of 'PropertyBinding'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        kit::ConsoleCapture console;
        PropertyBinding binding(rig.root, c.path);
        std::vector<double> buffer{0.5, 0.5, 0.5, 0.5};
        // Three calls but one line expected: the first finds the target missing and prints, and
        // the later ones must do nothing without trying again.
        binding.getValue(buffer, 0);
        binding.setValue(buffer, 0);
        binding.getValue(buffer, 0);
        EXPECT_EQ(console.lines(), std::vector<std::string>{c.line});
        // A failed read leaves the caller's numbers alone and does not write zeros over them.
        EXPECT_EQ(buffer, (std::vector<double>{0.5, 0.5, 0.5, 0.5}));
        // Without a target there is no binding type; the optional stays empty.
        EXPECT_FALSE(binding.bindingType().has_value());
    }
    // A property that the node does not know at all is the node's error.
    PropertyBinding unknown(rig.root, "Box.nonsense");
    std::vector<double> buffer(1);
    // Thrown from the first getValue, since that call is what binds. Box.opacity above, by
    // contrast, prints a line and goes on.
    EXPECT_THROW(unknown.getValue(buffer, 0), kit::ArgumentError);
    // A node name that matches nothing binds on the root.
    PropertyBinding onRoot(rig.root, "Nobody.position");
    // Falling back to the root means that a mistyped node name moves the root and prints nothing
    // by itself.
    EXPECT_EQ(onRoot.node.lock(), rig.root);
}

TEST(PropertyBinding, BonesByName) {
    Rig rig;
    auto skin = std::make_shared<SkinnedMesh>();
    skin->name = "Skin";
    rig.root->add(skin);
    // The bones belong to the rig's own hierarchy and not to Skin. The path finds them through the
    // skeleton's list, so the name in brackets is looked up there.
    skin->skeleton =
            std::make_shared<Skeleton>(Skeleton::BoneList{rig.hips, rig.spine, rig.head}, nullptr);
    PropertyBinding spine(rig.root, "Skin.bones[Spine].position");
    std::vector<double> buffer{1, 2, 3};
    spine.setValue(buffer, 0);
    EXPECT_EQ(rig.spine->position(), Vector3(1, 2, 3));
}

TEST(PropertyBinding, MovesAtMostTheBuffer) {
    Rig rig;
    // An influence list longer than the region handed over: only what fits moves.
    PropertyBinding face(rig.root, "Face.morphTargetInfluences");
    std::vector<double> one{0.5};
    // One number is available for three influences, so the first is set and the others stay 0.
    face.setValue(one, 0);
    EXPECT_EQ(*rig.face->morphTargetInfluences(), (std::vector<double>{0.5, 0, 0}));
    std::vector<double> read(2, -1);
    // Offset 1 leaves one slot in a buffer of two. It gets the first influence, and the -1 before
    // it stays.
    face.getValue(read, 1);
    EXPECT_EQ(read, (std::vector<double>{-1, 0.5}));
    // A vector that does not fit is not moved at all.
    PropertyBinding position(rig.root, "Hips.position");
    std::vector<double> two{7, 8};
    // Two numbers for three components: a half-written vector would mix old and new, so the
    // position stays as it was.
    position.setValue(two, 0);
    EXPECT_EQ(rig.hips->position(), Vector3(0, 0, 0));
}

TEST(PropertyBinding, TablesAndComposite) {
    Rig rig;
    PropertyBinding binding(rig.root, "Hips.position");
    // Code 3 is HasFromToArray, whose getter copies through the target's array function.
    EXPECT_EQ(binding.getterByBindingType(3), &PropertyBinding::getValue_toArray);
    try {
        // The getter table ends at 3. Its lookup throws for a code beyond that, while the setter
        // lookup below returns null for the same code, so callers have to handle the two
        // differently.
        binding.getterByBindingType(4);
        FAIL();
    } catch (const kit::ArgumentError& e) {
        EXPECT_STREQ(e.what(), "PropertyBinding.getterByBindingType idx: 4 is not support ");
    }
    // Type 1 is the entire array and versioning 2 marks the world matrix, which is the pair that a
    // morph influence list on a mesh has.
    EXPECT_EQ(binding.setterByBindingTypeAndVersioning(1, 2),
              PropertyBinding::setValue_array_setMatrixWorldNeedsUpdate);
    EXPECT_EQ(binding.setterByBindingTypeAndVersioning(4, 0), nullptr);

    // A minimal group that records what the composite asks for and hands out the bindings set by
    // the test.
    struct Group : PropertyBinding::Composite::TargetGroup {
        std::vector<std::shared_ptr<PropertyBinding>> bindings;
        std::string subscribed;
        // Gets the full path together with its parsed form. The list is returned by reference, so
        // it has to stay alive while the composite uses it.
        std::vector<std::shared_ptr<PropertyBinding>>&
        subscribe_(std::string_view path, const ParsedPath& parsed) override {
            subscribed = std::string(path) + " " + *parsed.propertyName;
            return bindings;
        }
        // Says how many bindings at the front of the list belong to cached objects. With 1, the
        // composite starts at the second.
        size_t nCachedObjects_() const override { return 1; }
    } group;
    Rig other;
    // Two separate rigs with equal node names, so it can be seen which of the bindings received
    // the value.
    group.bindings = {std::make_shared<PropertyBinding>(rig.root, "Hips.position"),
                      std::make_shared<PropertyBinding>(other.root, "Hips.position")};
    PropertyBinding::Composite composite(group, "Hips.position");
    EXPECT_EQ(group.subscribed, "Hips.position position");
    std::vector<double> buffer{1, 2, 3};
    composite.setValue(buffer, 0);
    EXPECT_EQ(rig.hips->position(), Vector3(0, 0, 0)) << "cached objects are left alone";
    EXPECT_EQ(other.hips->position(), Vector3(1, 2, 3));
    // The name has no dot and does not parse. The error has to come before the group is asked,
    // because subscribe_ here dereferences the property name.
    EXPECT_THROW(PropertyBinding::Composite(group, "bad"), kit::FormatError);
}

} // namespace
} // namespace lib3d
