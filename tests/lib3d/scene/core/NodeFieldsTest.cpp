#include "kit/Errors.h"
#include "lib3d/core/CompactValue.h"
#include "lib3d/core/IdText.h"
#include "lib3d/core/NameText.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/math/MathUtils.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Uuid.h"

#include <array>
#include <cctype>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace lib3d {
namespace {

// The id's two words, to check that a read leaves them as they were.
std::array<unsigned char, sizeof(IdText)> wordsOf(const IdText& id) {
    std::array<unsigned char, sizeof(IdText)> words;
    std::memcpy(words.data(), &id, sizeof id);
    return words;
}

// Every text reads back exactly as written, whichever form holds it; reads leave the holder as it
// was; copies and moves keep the text; ids compare as their texts do.
TEST(IdText, ReadsBackAnyTextAndComparesAsText) {
    const std::vector<std::string> texts = {
            "",
            "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0",
            "00000000-0000-0000-0000-000000000000",
            "0f1e2d3c-4b5a-4968-0000-000000000000", // last eight bytes zero
            "00000000-0000-0000-0000-000000000001",
            "0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0", // upper case stays as written
            "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1fg", // not hexadecimal
            "0f1e2d3c44b5a-4968-8776-a5b4c3d2e1f0", // a dash missing
            "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f",  // short
            "bone",
            std::string("with\0nul", 8),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        IdText id;
        id = text;
        const auto words = wordsOf(id);
        EXPECT_EQ(id.str(), text);
        EXPECT_EQ(id.size(), text.size());
        EXPECT_EQ(id.length(), text.size());
        EXPECT_EQ(id.empty(), text.empty());
        EXPECT_TRUE(id == text);
        EXPECT_TRUE(id == std::string_view(text));
        EXPECT_EQ(std::string(id), text);
        EXPECT_EQ("<" + id + ">", "<" + text + ">");
        std::ostringstream printed;
        printed << id;
        EXPECT_EQ(printed.str(), text);
        EXPECT_EQ(wordsOf(id), words) << "a read changed the holder";
        const IdText copy = id;
        EXPECT_TRUE(copy == id);
        EXPECT_EQ(copy.str(), text);
        // Given its own text, whichever way that text is held.
        IdText self = copy;
        self = self.str();
        EXPECT_EQ(self.str(), text);
        self = static_cast<const IdText&>(self);
        EXPECT_EQ(self.str(), text);
        IdText moved = std::move(self);
        EXPECT_EQ(moved.str(), text);
        EXPECT_TRUE(self.empty()); // NOLINT(bugprone-use-after-move): a moved-from id is empty
        for (const std::string& other : texts) {
            EXPECT_EQ(id == other, text == other) << other;
            EXPECT_EQ(id == IdText(other), text == other) << other;
        }
    }
}

// A made id is the next version-4 text of the sequence generateUUID draws from; the same text
// assigned by hand is the same id, and its upper-case spelling another.
TEST(IdText, GeneratedIdsAreVersion4TextsFromTheSharedSequence) {
    math::UuidUtil::seedGlobal(7);
    const std::string first = math::MathUtils::generateUUID();
    const std::string second = math::MathUtils::generateUUID();
    math::UuidUtil::seedGlobal(7);
    const IdText a = IdText::generate();
    const IdText b = IdText::generate();
    EXPECT_EQ(a.str(), first);
    EXPECT_EQ(b.str(), second);
    EXPECT_EQ(a.size(), 36u);
    EXPECT_EQ(a.str()[14], '4');
    EXPECT_FALSE(a == b);
    const IdText handSet(first);
    EXPECT_TRUE(handSet == a);
    EXPECT_TRUE(a == handSet);
    std::string upper = first;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_FALSE(IdText(upper) == a);
    EXPECT_FALSE(a == upper);
}

// A name reads back as written whichever way it was given, copies stay apart, and it compares and
// orders as its text.
TEST(NameText, ReadsBackAsTextAndCopiesApart) {
    const std::vector<std::string> texts = {"", "Cube", std::string("with\0nul", 8),
                                            std::string(100, 'x')};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        for (int way = 0; way < 4; ++way) {
            NameText name = "before";
            switch (way) {
                case 0:
                    name = text;
                    break;
                case 1:
                    name = std::string_view(text);
                    break;
                case 2:
                    name = std::string(text);
                    break;
                case 3:
                    name = NameText(text);
                    break;
            }
            EXPECT_EQ(name.str(), text);
            EXPECT_EQ(std::string_view(name), text);
            EXPECT_EQ(std::string(name.c_str(), name.size()), text);
            EXPECT_EQ(name.empty(), text.empty());
            EXPECT_TRUE(name == text);
            EXPECT_EQ("<" + name + ">", "<" + text + ">");
            NameText copy = name;
            copy = "other";
            EXPECT_EQ(name.str(), text);
            copy = name;
            EXPECT_TRUE(copy == name);
            // Given a view of its own text.
            copy = std::string_view(copy);
            EXPECT_EQ(copy.str(), text);
            for (const std::string& other : texts) {
                EXPECT_EQ(name == NameText(other), text == other) << other;
                EXPECT_EQ(name < NameText(other), text < other) << other;
            }
        }
    }
}

// The held value reads as the kit::Value it stands for: an object is shared with the value it came
// from, anything else is the holder's own, copied with it.
TEST(CompactValue, ReadsAsTheValueAndCopiesAsTheValueWould) {
    auto object = std::make_shared<kit::SharedList>(kit::List{kit::Value(1)});
    const std::vector<kit::Value> values = {kit::Value(), kit::Value(object),
                                            kit::Value(kit::List{kit::Value(object), kit::Value()}),
                                            kit::Value(2.5), kit::Value::of(math::Matrix3())};
    for (const kit::Value& value : values) {
        SCOPED_TRACE(value.typeName());
        CompactValue held = value;
        EXPECT_TRUE(held.value() == value);
        EXPECT_EQ(held.kind(), value.kind());
        EXPECT_EQ(held.isAbsent(), value.isAbsent());
        EXPECT_EQ(held.isObject(), value.isObject());
        EXPECT_EQ(held.isList(), value.isList());
        EXPECT_EQ(held.identity(), value.identity());
        EXPECT_EQ(held.object(), value.object());
        EXPECT_EQ(held.sharedList(), value.sharedList());
        EXPECT_EQ(held.get<kit::SharedList>(), value.get<kit::SharedList>());
        EXPECT_EQ(held.get<kit::Object>(), value.get<kit::Object>());
        EXPECT_EQ(held.get<math::Matrix3>(), value.get<math::Matrix3>());
        if (value.isList()) {
            EXPECT_EQ(held.asList().size(), value.asList().size());
        } else {
            try {
                (void)value.asList();
                FAIL();
            } catch (const kit::TypeError& expected) {
                try {
                    (void)std::as_const(held).asList();
                    ADD_FAILURE();
                } catch (const kit::TypeError& error) {
                    EXPECT_STREQ(error.what(), expected.what());
                }
            }
        }
    }
    // A list is the holder's own; the shared list is shared.
    CompactValue list = kit::Value(kit::List{kit::Value(1)});
    CompactValue copy = list;
    copy.asList().push_back(kit::Value(2));
    EXPECT_EQ(list.asList().size(), 1u);
    EXPECT_EQ(copy.asList().size(), 2u);
    CompactValue shared = kit::Value(object);
    CompactValue sharedCopy = shared;
    sharedCopy.asList().push_back(kit::Value(2));
    EXPECT_EQ(shared.asList().size(), 2u);
    EXPECT_EQ(object->items.size(), 2u);
    EXPECT_THROW((void)shared.as<math::Matrix3>(), kit::TypeError);
    EXPECT_EQ(shared.as<kit::SharedList>(), object);
}

TEST(Object3D, UuidIsWritableText) {
    Object3D node;
    const std::string made = node.uuid;
    EXPECT_EQ(made.size(), 36u);
    node.uuid = "my-node";
    EXPECT_EQ(node.uuid, std::string("my-node"));
    EXPECT_NE(node.describe().find("uuid: my-node}"), std::string::npos);
    node.uuid = made;
    EXPECT_EQ(node.uuid.str(), made);
}

// A drawn node keeps its draw matrices in a small record; whatever later needs the full one (the
// Euler rotation, the up vector, a shared position) takes them over, and a quaternion written in
// between still reaches the rotation.
TEST(Object3D, DrawMatricesSurviveTheFullRecord) {
    struct Case {
        const char* what;
        std::function<void(Object3D&)> touch;
    };
    const Case cases[] = {
            {"rotation", [](Object3D& n) { n.rotation(); }},
            {"up", [](Object3D& n) { n.upDirection().set(0, 0, 1); }},
            {"shared position",
             [](Object3D& n) { n.setPosition(std::make_shared<Vector3>(1, 2, 3)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto node = std::make_shared<Object3D>();
        node->modelViewMatrix().elements[13] = 7;
        node->normalMatrix().elements[4] = 3;
        node->quaternion().setFromAxisAngle(Vector3(0, 1, 0), 0.5);
        c.touch(*node);
        const Object3D& view = *node;
        EXPECT_EQ(view.modelViewMatrix().elements[13], 7);
        EXPECT_EQ(view.normalMatrix().elements[4], 3);
        // The angles come back through a single-precision rotation matrix.
        EXPECT_NEAR(node->rotation().y(), 0.5, 1e-6);
        node->modelViewMatrix().elements[13] = 8;
        EXPECT_EQ(view.modelViewMatrix().elements[13], 8);
    }
}

// The renderer's matrices read as identity until first written; const reads make nothing.
TEST(Object3D, OutOfLineFieldsReadAsTheirDefaults) {
    Object3D node;
    const Object3D& view = node;
    EXPECT_EQ(view.modelViewMatrix(), Matrix4());
    EXPECT_EQ(view.normalMatrix(), Matrix3());
    node.modelViewMatrix().elements[12] = 5;
    node.normalMatrix().elements[0] = 2;
    EXPECT_EQ(view.modelViewMatrix().elements[12], 5);
    EXPECT_EQ(view.normalMatrix().elements[0], 2);

    EXPECT_FALSE(node.morphTargetDictionary());
    node.morphTargetDictionary() = kit::Map{{"open", kit::Value(int64_t{0})}};
    ASSERT_TRUE(node.morphTargetDictionary());
    EXPECT_EQ(node.morphTargetDictionary()->find("open")->asInt(), 0);
    node.morphTargetDictionary() = std::nullopt;
    EXPECT_FALSE(node.morphTargetDictionary());

    EXPECT_FALSE(node.onBeforeRender());
    EXPECT_THROW(node.onBeforeRender()(BeforeRenderArgs{}), std::bad_function_call);
    node.onBeforeRender() = std::function<void(const BeforeRenderArgs&)>();
    EXPECT_FALSE(node.onBeforeRender());
    int calls = 0;
    node.onBeforeRender() = [&](const BeforeRenderArgs& args) { calls += args.mesh == &node; };
    ASSERT_TRUE(node.onBeforeRender());
    node.onBeforeRender()(BeforeRenderArgs{.mesh = &node});
    EXPECT_EQ(calls, 1);
    node.onBeforeRender() = [&](const BeforeRenderArgs&) { calls += 10; };
    node.onBeforeRender()(BeforeRenderArgs{});
    EXPECT_EQ(calls, 11);
}

// The rarely set fields share one record per node: what one node sets, another does not see, and
// copy() takes the user data (also when the source has none) but never extra.
TEST(Object3D, RarelySetFieldsAreEachNodesOwn) {
    Object3D a;
    Object3D b;
    const Object3D& fresh = b;
    a.userData().set("k", 1);
    a.extra().set("e", 2);
    a.morphTargetInfluences() = std::make_shared<std::vector<double>>(2, 0.5);
    a.morphTargetDictionary() = kit::Map{{"open", kit::Value(int64_t{0})}};
    a.onBeforeRender() = [](const BeforeRenderArgs&) {};
    EXPECT_TRUE(fresh.userData().empty());
    EXPECT_TRUE(fresh.extra().empty());
    EXPECT_FALSE(fresh.morphTargetInfluences());
    EXPECT_FALSE(fresh.morphTargetDictionary());
    EXPECT_FALSE(fresh.onBeforeRender());

    b.copy(a);
    ASSERT_NE(fresh.userData().find("k"), nullptr);
    EXPECT_EQ(fresh.userData().find("k")->asInt(), 1);
    EXPECT_TRUE(fresh.extra().empty());
    Object3D plain;
    b.copy(plain);
    EXPECT_TRUE(fresh.userData().empty());
    EXPECT_EQ(a.userData().size(), 1u);
    EXPECT_EQ(a.morphTargetInfluences()->size(), 2u);
}

} // namespace
} // namespace lib3d
