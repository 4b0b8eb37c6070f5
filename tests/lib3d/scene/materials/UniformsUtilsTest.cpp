/*
 * Checks how uniform sets are cloned and merged, and how a record is built from a map. Cloning
 * makes new records in the same key order; what happens to each value depends on its type, being
 * duplicated, copied one level deep or shared with the source. Merging clones the records of
 * several sets into one. Most checks compare object identities, because equal contents would not
 * reveal an object that is still shared.
 */
#include "lib3d/materials/UniformsUtils.h"

#include "kit/Errors.h"
#include "lib3d/math/Color.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/math/Vector2.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/math/Vector4.h"
#include "lib3d/textures/Texture.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace lib3d {
namespace {

using kit::Value;

TEST(CloneUniforms, ClonesExactMathTypesAndPlainTexturesSharesTheRest) {
    auto texture = std::make_shared<Texture>();
    // Moves the version off its starting value, so the 0 expected on the clone further down means
    // that the count was not carried over.
    texture->setNeedsUpdate(true);
    texture->name = "t";
    struct Case {
        const char* name;
        Value value;
        bool cloned;
    };
    // The match is on the exact type. DataTexture, CubeTexture and DepthTexture are shared with
    // the source, while a plain Texture is cloned.
    const Case cases[] = {
            {"color", Value::of(math::Color(0.1, 0.2, 0.3)), true},
            {"m3", Value::of(math::Matrix3()), true},
            {"m4", Value::of(math::Matrix4()), true},
            {"v2", Value::of(math::Vector2(1, 2)), true},
            {"v3", Value::of(math::Vector3(1, 2, 3)), true},
            {"v4", Value::of(math::Vector4(1, 2, 3, 4)), true},
            {"q", Value::of(math::Quaternion(0, 0, 0, 1)), true},
            {"texture", Value(texture), true},
            {"data", Value(std::make_shared<DataTexture>()), false},
            {"cube", Value(std::make_shared<CubeTexture>()), false},
            {"depth", Value(std::make_shared<DepthTexture>()), false},
    };
    Uniforms source;
    for (const auto& c : cases) {
        // "type" is not a field of the record, so it lands in the extra keys, which the clone must
        // carry along with the flag.
        source.set(c.name, Uniform::fromRecord(kit::Map{
                                   {"value", c.value}, {"needsUpdate", true}, {"type", "t"}}));
    }
    const Uniforms copy = cloneUniforms(source);
    ASSERT_EQ(copy.keys(), source.keys());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& record = *copy.find(c.name);
        EXPECT_NE(record, *source.find(c.name));
        EXPECT_EQ(record->needsUpdate, std::optional<bool>(true));
        EXPECT_EQ(record->extra.keys(), (std::vector<std::string>{"type"}));
        // One line covers both outcomes: identities must differ for the cloned kinds and match for
        // the shared ones.
        EXPECT_EQ(record->value.identity() != c.value.identity(), c.cloned);
        EXPECT_EQ(record->value.typeName(), c.value.typeName());
    }
    auto cloned = (*copy.find("texture"))->value.get<Texture>();
    // The clone is a new texture object that still refers to the same source as the original.
    EXPECT_EQ(cloned->source, texture->source);
    EXPECT_EQ(cloned->version, 0);
    EXPECT_EQ(cloned->name, "t");
    auto colour = (*copy.find("color"))->value.get<math::Color>();
    EXPECT_EQ(colour->g, 0.2);
}

// The list is new but its elements are not: pushing onto the copy leaves the source at two
// elements, while the vector inside is the same object in both.
TEST(CloneUniforms, ListsAreCopiedShallowlyAndOtherValuesShared) {
    auto v = std::make_shared<math::Vector3>();
    Uniforms source;
    source.set("list", Uniform::of(kit::List{Value(v), 2}));
    source.set("number", Uniform::of(1.5));
    source.set("text", Uniform::of("x"));
    source.set("none", Uniform::of(Value()));
    Uniforms copy = cloneUniforms(source);
    (*copy.find("list"))->value.asList().push_back(3);
    EXPECT_EQ((*source.find("list"))->value.asList().size(), 2u);
    EXPECT_EQ((*copy.find("list"))->value.asList()[0].get<math::Vector3>(), v);
    EXPECT_TRUE((*copy.find("number"))->value == Value(1.5));
    EXPECT_TRUE((*copy.find("none"))->value.isAbsent());
}

TEST(CloneUniforms, ASharedListIsCopiedIntoANewSharedList) {
    auto list = std::make_shared<kit::SharedList>(kit::List{1.0, 2.0});
    Uniforms source;
    source.set("list", Uniform::of(Value(list)));
    const Uniforms copy = cloneUniforms(source);
    const Value& copied = (*copy.find("list"))->value;
    ASSERT_NE(copied.sharedList(), nullptr);
    EXPECT_NE(copied.sharedList(), list.get());
    copied.sharedList()->items.push_back(3.0);
    EXPECT_EQ(list->items.size(), 2u);
}

TEST(CloneUniforms, RecordsFromMapsKeepTheirFlagAndOtherKeys) {
    // A map without "value" gives a record holding null, and the unknown key is kept among the
    // extras.
    auto none = Uniform::fromRecord(kit::Map{{"properties", kit::Map{}}});
    EXPECT_TRUE(none->value.isNull());
    EXPECT_FALSE(none->needsUpdate.has_value()) << "absent differs from false";
    EXPECT_EQ(none->extra.keys(), (std::vector<std::string>{"properties"}));
    EXPECT_EQ(Uniform::fromRecord(kit::Map{{"needsUpdate", false}})->needsUpdate,
              std::optional<bool>(false));
    // An explicitly absent flag counts as not given, whereas 0 is refused as not being a boolean.
    EXPECT_FALSE(Uniform::fromRecord(kit::Map{{"needsUpdate", Value()}})->needsUpdate);
    EXPECT_THROW(Uniform::fromRecord(kit::Map{{"needsUpdate", 0}}), kit::TypeError);
}

// "opacity" occurs in both sets. It keeps its place from the first, ahead of "diffuse", but takes
// 0.5 from the second; "map", new in the second, goes last.
TEST(MergeUniforms, ALaterNameTakesTheFirstPlaceAndTheLastValue) {
    auto firstColour = std::make_shared<math::Color>(1, 0, 0);
    Uniforms a;
    a.set("opacity", Uniform::of(1.0));
    a.set("diffuse", Uniform::of(Value(firstColour)));
    Uniforms b;
    b.set("map", Uniform::of(Value()));
    b.set("opacity", Uniform::of(0.5));
    const Uniforms merged = mergeUniforms({a, b});
    EXPECT_EQ(merged.keys(), (std::vector<std::string>{"opacity", "diffuse", "map"}));
    EXPECT_TRUE((*merged.find("opacity"))->value == Value(0.5));
    EXPECT_NE(*merged.find("opacity"), *b.find("opacity")) << "records are clones";
    auto colour = (*merged.find("diffuse"))->value.get<math::Color>();
    ASSERT_NE(colour, nullptr);
    EXPECT_NE(colour, firstColour);
    // Changing the merged colour must leave the colour of the input set as it was.
    colour->r = 0;
    EXPECT_EQ(firstColour->r, 1.0);
    EXPECT_TRUE(mergeUniforms({}).empty());
}

// A name can be stored with a null record. Cloning reports it as an error, even after a good
// record, and does not skip it.
TEST(CloneUniforms, AMissingRecordIsATypeError) {
    Uniforms source;
    source.set("a", Uniform::of(1));
    source.set("b", nullptr);
    EXPECT_THROW(cloneUniforms(source), kit::TypeError);
}

} // namespace
} // namespace lib3d
