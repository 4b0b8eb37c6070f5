/*
 * Checks how a material takes values by key, by property name and through its own setters, and how
 * it copies, clones, disposes and keeps its version. The first test walks the material's own key
 * table and uses three helpers per key: a reader that turns the field into a comparable Value, a
 * sample that must be accepted, and a near miss that must be rejected. The later tests pin what
 * that walk cannot show: exact error texts, log lines, the sharing of handed-in objects, the order
 * in which keys are applied and the version steps. Each test builds its own materials, so no
 * material state passes between them.
 */
#include "lib3d/materials/Material.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/MeshPhysicalMaterial.h"
#include "lib3d/materials/SpriteMaterial.h"
#include "lib3d/textures/Texture.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace lib3d {
namespace {

using kit::Value;
using Type = Material::ParameterType;

// Field readers as Values: numbers by value, shared objects by identity.
template <class T>
Value asValue(const T& v) {
    return Value(v);
}
// For an optional field, overload resolution prefers this template to the general one because it
// is more specialised. An empty optional becomes an absent Value, which is what the first test
// looks for after a field is cleared.
template <class T>
Value asValue(const std::optional<T>& v) {
    return v ? Value(*v) : Value();
}
// A plain function wins over both templates, so the plane list comes here. The planes are wrapped
// by pointer into a fresh list, so the list read back can be compared with a sample list holding
// the same planes.
Value asValue(const std::optional<std::vector<std::shared_ptr<math::Plane>>>& v) {
    if (!v) {
        return {};
    }
    kit::List out;
    for (const auto& p : *v) {
        out.push_back(Value(p));
    }
    return out;
}
// Reduces the uniforms to their names in iteration order. Records made from a plain map are new
// objects that the caller holds no pointer to, so names are what a sample can be compared with.
Value asValue(const Uniforms& u) {
    kit::List names;
    for (const auto& [name, record] : u) {
        names.push_back(name);
    }
    return names;
}

using Reader = std::function<Value(const Material&)>;
// Builds one table entry from a public field. Stringizing the argument makes the key text and the
// member the same token, so the two cannot drift apart.
#define R(f)                                                                                       \
    {                                                                                              \
#f, [](const Material& m) { return asValue(m.f); }                                         \
    }
// Same entry for a value that is read through a getter, hence the call parentheses after the
// member.
#define RG(f)                                                                                      \
    {                                                                                              \
#f, [](const Material& m) { return asValue(m.f()); }                                       \
    }
// The table is built on the first call and kept for the rest of the run. A name listed twice would
// collapse to one entry, since the map drops the second. A new parameter key needs an entry here,
// with R for a field and RG for a getter, or the first test reports it.
const std::map<std::string, Reader>& readers() {
    static const std::map<std::string, Reader> table = {
            R(clipIntersection),
            R(clipShadows),
            R(colorWrite),
            R(depthTest),
            R(depthWrite),
            R(dithering),
            R(flatShading),
            R(fog),
            R(polygonOffset),
            R(premultipliedAlpha),
            R(sizeAttenuation),
            R(stencilWrite),
            R(toneMapped),
            R(transparent),
            R(vertexColors),
            R(visible),
            R(wireframe),
            R(clipping),
            R(lights),
            R(blendDst),
            R(blendEquation),
            R(blending),
            R(blendSrc),
            R(side),
            R(stencilFail),
            R(stencilFunc),
            R(stencilRef),
            R(stencilZFail),
            R(stencilZPass),
            R(blendDstAlpha),
            R(blendSrcAlpha),
            R(depthPacking),
            R(shadowSide),
            RG(alphaTest),
            RG(clearcoat),
            R(metalness),
            R(opacity),
            R(polygonOffsetFactor),
            R(polygonOffsetUnits),
            R(roughness),
            R(sheen),
            R(sheenRoughness),
            RG(transmission),
            R(bumpScale),
            R(clearcoatRoughness),
            R(dashSize),
            R(gapSize),
            R(linewidth),
            R(refractionRatio),
            R(scale),
            R(shininess),
            R(size),
            R(wireframeLinewidth),
            R(aoMapIntensity),
            R(ior),
            RG(reflectivity),
            R(alphaMap),
            R(aoMap),
            R(emissiveMap),
            R(map),
            R(matcap),
            R(metalnessMap),
            R(normalMap),
            R(roughnessMap),
            RG(specularMap),
            R(bumpMap),
            R(clearcoatMap),
            R(clearcoatRoughnessMap),
            R(clearcoatNormalMap),
            R(sheenColorMap),
            R(sheenRoughnessMap),
            R(transmissionMap),
            R(name),
            R(fragmentShader),
            R(linecap),
            R(linejoin),
            R(vertexShader),
            R(uniforms),
            R(defines),
            R(clippingPlanes),
            R(normalScale),
            R(clearcoatNormalScale),
            R(color),
            R(emissive),
            RG(specular),
            R(sheenColor),
            R(thickness),
            R(attenuationDistance),
            R(attenuationColor),
            R(specularIntensity),
            R(specularColor),
    };
    return table;
}
#undef R
#undef RG

// Tells which types can be cleared by writing an absent value; for the others the first test
// expects a TypeError. Reflectivity belongs to the first group although its name does not say so.
// A type added later falls into the default and counts as rejecting absent until it is listed.
bool acceptsAbsent(Type t) {
    switch (t) {
        case Type::BoolOrAbsent:
        case Type::IntOrAbsent:
        case Type::NumberOrAbsent:
        case Type::Reflectivity:
        case Type::TextureOrAbsent:
        case Type::TextOrAbsent:
        case Type::MapOrAbsent:
        case Type::PlaneListOrAbsent:
        case Type::Vector2OrAbsent:
            return true;
        default:
            return false;
    }
}

// A value of the key's type that differs from what the material holds, and what reading it back
// gives.
std::pair<Value, Value> goodValue(Type t, const Value& current) {
    switch (t) {
        case Type::Bool:
        case Type::BoolOrAbsent: {
            // Flipping the held flag guarantees a difference whatever the default is: false gives
            // true, true gives false, and an absent flag gives true.
            const bool b = current.isBool() ? !current.asBool() : true;
            return {b, b};
        }
        case Type::Int:
        case Type::IntOrAbsent:
            // Fixed samples, here and for numbers and text, work as long as no key of that type
            // has the sample as its default. A key that defaults to 7 would fail the check that
            // the field changed.
            return {7, 7};
        case Type::Number:
        case Type::NumberOrAbsent:
        case Type::Reflectivity:
            return {0.25, 0.25};
        case Type::TextureOrAbsent: {
            // One texture object sits in both halves of the pair, so the read-back has to be the
            // very object that was written.
            Value tex(std::make_shared<Texture>());
            return {tex, tex};
        }
        case Type::Text:
        case Type::TextOrAbsent:
            return {"abc", "abc"};
        case Type::Uniforms:
            // The one case where the two halves differ: a map of records is written, and the
            // reader gives back the list of names, here just "u".
            return {kit::Map{{"u", kit::Map{{"value", 1}}}}, kit::List{"u"}};
        case Type::MapOrAbsent:
            return {kit::Map{{"A", "1"}}, kit::Map{{"A", "1"}}};
        case Type::PlaneListOrAbsent: {
            // Both lists hold the same plane object, though the lists themselves are separate.
            Value plane = Value::of(math::Plane());
            return {kit::List{plane}, kit::List{plane}};
        }
        case Type::Vector2OrAbsent: {
            Value v = Value::of(math::Vector2(2, 3));
            return {v, v};
        }
        case Type::Colour: {
            Value c = Value::of(math::Color(0.1, 0.2, 0.3));
            return {c, c};
        }
    }
    // Reached only for a type that none of the cases lists; the result is then a pair of default
    // Values.
    return {};
}

// Picks a value close to the accepted type, so that a loose conversion would show: 1 for a flag,
// 1.5 for an integer, the text "0.5" for a number, a Vector3 for a Vector2.
Value badValue(Type t) {
    switch (t) {
        case Type::Bool:
        case Type::BoolOrAbsent:
            return 1;
        case Type::Int:
        case Type::IntOrAbsent:
            return 1.5;
        case Type::Number:
        case Type::NumberOrAbsent:
        case Type::Reflectivity:
            return "0.5";
        case Type::TextureOrAbsent:
            return Value::of(math::Color());
        case Type::Text:
        case Type::TextOrAbsent:
            return 5;
        case Type::Uniforms:
            // The outer map has the right shape; the fault is one level down, where 5 stands in
            // place of a record.
            return kit::Map{{"u", 5}};
        case Type::MapOrAbsent:
            return kit::List{};
        case Type::PlaneListOrAbsent:
            // One good plane followed by a number: a single wrong element must reject the whole
            // list, without storing the planes before it.
            return kit::List{Value::of(math::Plane()), 1};
        case Type::Vector2OrAbsent:
            return Value::of(math::Vector3());
        case Type::Colour:
            // A real number, because an integer is a valid way to write a colour key.
            return 0.5;
    }
    return {};
}

// For each key: a wrong value must throw and leave the field alone, a right value must read back,
// and an absent value must either clear the field or throw. The console is captured because
// writing a key can log, but its lines are not examined here.
TEST(MaterialParameters, EveryKeyAcceptsItsTypeAndRejectsAnother) {
    kit::ConsoleCapture console;
    for (const auto& key : Material::parameterKeys()) {
        const std::string name(key.name);
        SCOPED_TRACE(name);
        auto it = readers().find(name);
        // A missing reader is recorded as a failure and the loop goes on, so one run names all the
        // keys that lack one.
        if (it == readers().end()) {
            ADD_FAILURE() << "no reader for key " << name;
            continue;
        }
        const Reader& read = it->second;

        auto m = std::make_shared<Material>();
        const Value before = read(*m);
        // The wrong value goes in first, while the field still has its default, so the comparison
        // with the earlier reading shows whether anything was stored before the throw.
        EXPECT_THROW(m->setValue(name, badValue(key.type)), kit::TypeError);
        EXPECT_TRUE(read(*m) == before) << "a rejected value changed the field";

        auto [good, expected] = goodValue(key.type, before);
        m->setValue(name, good);
        EXPECT_TRUE(read(*m) == expected);
        // Guards the sample itself. If it equalled the default, a write that did nothing would
        // still pass the line above.
        EXPECT_FALSE(read(*m) == before);

        // A second material starts from the defaults again, which the good value has just
        // overwritten on the first.
        auto fresh = std::make_shared<Material>();
        if (acceptsAbsent(key.type)) {
            // Something must be stored before the absent write. Many fields may start out absent,
            // and clearing those would prove nothing.
            fresh->setValue(name, good);
            fresh->setValue(name, Value());
            EXPECT_TRUE(read(*fresh).isAbsent());
        } else {
            const Value held = read(*fresh);
            EXPECT_THROW(fresh->setValue(name, Value()), kit::TypeError);
            EXPECT_TRUE(read(*fresh) == held);
        }
    }
    // The loop has shown that each key has a reader, so equal counts also rule out a reader
    // without a key.
    EXPECT_EQ(readers().size(), Material::parameterKeys().size()) << "a reader names no key";
}

// Conversion goes one way. Integer 0 is stored as 0.0 in a number field, while 1.0 is refused for
// an integer field although it is a whole number. The last write has the right type but 2 to the
// power 40 does not fit the field, so it raises a RangeError and not a TypeError.
TEST(MaterialParameters, NumbersTakeIntegersButIntegersRejectReals) {
    auto m = std::make_shared<Material>();
    m->setValue("opacity", 0);
    EXPECT_EQ(m->opacity, 0.0);
    EXPECT_THROW(m->setValue("side", 1.0), kit::TypeError);
    EXPECT_EQ(m->side, FrontSide);
    EXPECT_THROW(m->setValue("side", int64_t{1} << 40), kit::RangeError);
}

TEST(MaterialParameters, ColourKeysShareAColourAndMakeOneFromAnInteger) {
    for (const char* key :
         {"color", "emissive", "specular", "sheenColor", "attenuationColor", "specularColor"}) {
        SCOPED_TRACE(key);
        auto m = std::make_shared<Material>();
        auto red = std::make_shared<math::Color>(1.0, 0.0, 0.0);
        m->setValue(key, Value(red));
        Value held = readers().at(key)(*m);
        // Pointer comparison: the material holds the caller's colour object itself.
        EXPECT_EQ(held.get<math::Color>(), red);

        // 16711680 is 0xFF0000: the red byte is 255 and the other two are 0, which gives the
        // components 1.0, 0.0 and 0.0.
        m->setValue(key, 16711680);
        auto made = readers().at(key)(*m).get<math::Color>();
        ASSERT_TRUE(made);
        // The integer must produce a new colour. Writing it into the held one would change an
        // object that the caller still owns a pointer to.
        EXPECT_NE(made, red);
        EXPECT_EQ(made->r, 1.0);
        EXPECT_EQ(made->g, 0.0);
        EXPECT_EQ(made->b, 0.0);
    }
    auto m = std::make_shared<Material>();
    auto c = std::make_shared<math::Color>(0.0, 0.0, 0.0);
    m->setValues(kit::Map{{"color", Value(c)}});
    // Changing the caller's colour after the call shows through the material, so setValues shares
    // it just as setValue does.
    c->r = 0.5;
    EXPECT_EQ(m->color->r, 0.5);
}

// Compares whole messages, since callers may show them. The prefix is "Material.setValues" even
// though the call is setValue on a MeshBasicMaterial, and the value is printed bare: 0.5, 1, x
// without quotes, true.
TEST(MaterialParameters, UnknownKeyAndShadingTextsAreExact) {
    struct Case {
        kit::Value value;
        std::string text;
    };
    auto m = std::make_shared<MeshBasicMaterial>();
    const Case cases[] = {
            {0.5, "Material.setValues key: rotation newValue: 0.5 is not support"},
            {1, "Material.setValues key: rotation newValue: 1 is not support"},
            {"x", "Material.setValues key: rotation newValue: x is not support"},
            {true, "Material.setValues key: rotation newValue: true is not support"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            m->setValue("rotation", c.value);
            // Reached only if the call returns normally. The try block is used in place of
            // EXPECT_THROW because the message has to be examined as well as the type.
            ADD_FAILURE() << "no error";
        } catch (const kit::ArgumentError& e) {
            // The expected text is a std::string, so EXPECT_EQ compares characters here and not
            // two pointers.
            EXPECT_EQ(e.what(), c.text);
        }
    }
    // The "shading" text names the kind, also when the key comes in a constructor's map (the
    // physical kind applies its map first while the standard part of it is being built).
    const std::pair<std::function<void()>, const char*> shading[] = {
            {[&] { m->setValue("shading", 1); }, "MeshBasicMaterial"},
            {[] { std::make_shared<Material>()->setValue("shading", true); }, "Material"},
            {[] {
                 std::make_shared<MeshPhysicalMaterial>(kit::Map{{"shading", 1}});
             },
             "MeshPhysicalMaterial"},
            {[] {
                 std::make_shared<SpriteMaterial>(kit::Map{{"shading", 1}});
             },
             "SpriteMaterial"},
    };
    for (const auto& [run, kind] : shading) {
        SCOPED_TRACE(kind);
        try {
            run();
            ADD_FAILURE() << "no error";
        } catch (const kit::ArgumentError& e) {
            EXPECT_EQ(e.what(), "LIB3D." + std::string(kind) +
                                        ": .shading has been removed. Use the boolean "
                                        ".flatShading instead.");
        }
    }
}

// Keys are applied in the order they were put into the map, and nothing is rolled back. Opacity is
// written, the second key throws, and transparent is not reached. Insertion order matters: sorted
// by name, "envMap" would come before "opacity" and opacity would keep its default. A caller that
// catches the error holds a partly updated material.
TEST(MaterialParameters, KeysBeforeAFailingKeyStayApplied) {
    for (const char* failing : {"envMap", "rotation"}) {
        SCOPED_TRACE(failing);
        auto m = std::make_shared<Material>();
        kit::Map params{{"opacity", 0.5},
                        {failing, Value(std::make_shared<Texture>())},
                        {"transparent", true}};
        EXPECT_THROW(m->setValues(params), kit::ArgumentError);
        EXPECT_EQ(m->opacity, 0.5);
        EXPECT_FALSE(m->transparent);
    }
}

// Within a map, an absent value is logged and passed over, and the keys after it still apply. This
// differs from setValue, where an absent value either clears the field or throws.
TEST(MaterialParameters, AbsentValuesAreSkippedWithALine) {
    kit::ConsoleCapture console;
    auto m = std::make_shared<Material>();
    m->setValues(kit::Map{{"opacity", Value()}, {"visible", false}});
    EXPECT_EQ(m->opacity, 1.0);
    EXPECT_FALSE(m->visible);
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_EQ(console.lines()[0], "LIB3D.Material setValues: opacity parameter is null.");

    // An absent value in place of the whole map does nothing and adds no line, so the count stays
    // at one.
    m->setValues(Value());
    EXPECT_EQ(console.lines().size(), 1u);
}

TEST(MaterialParameters, VertexColorsLogsAndInstancedStoresNothing) {
    kit::ConsoleCapture console;
    auto m = std::make_shared<Material>();
    m->setValues(kit::Map{{"vertexColors", true}, {"instanced", true}});
    EXPECT_TRUE(m->vertexColors);
    ASSERT_EQ(console.lines().size(), 1u);
    // The trailing space is part of the expected line.
    EXPECT_EQ(console.lines()[0], "set vertexColors: true ");
    // Accepting "instanced" does not mean ignoring its type: an integer is refused as for other
    // flags.
    EXPECT_THROW(m->setValue("instanced", 1), kit::TypeError);
}

TEST(MaterialParameters, HandedInObjectsAreStoredNotCopied) {
    auto m = std::make_shared<Material>();
    auto plane = std::make_shared<math::Plane>();
    auto scale = std::make_shared<math::Vector2>(1, 1);
    m->setValues(
            kit::Map{{"clippingPlanes", kit::List{Value(plane)}}, {"normalScale", Value(scale)}});
    // The writes go through the test's own pointers after the call. Seeing 4 and 9 on the material
    // means it holds these very objects, so a caller that reuses a plane or vector changes each
    // material that was given it.
    plane->constant = 4;
    scale->x = 9;
    EXPECT_EQ((*m->clippingPlanes)[0]->constant, 4.0);
    EXPECT_EQ(m->normalScale->x, 9.0);

    // Records handed in as Uniform objects are shared; plain maps become records.
    auto record = Uniform::of(1.0);
    m->setValue("uniforms", kit::Map{{"a", Value(record)}, {"b", kit::Map{{"value", 2}}}});
    EXPECT_EQ(*m->uniforms.find("a"), record);
    EXPECT_TRUE((*m->uniforms.find("b"))->value == Value(2));
}

TEST(MaterialState, DefaultsAndIdentity) {
    auto a = std::make_shared<Material>();
    auto b = std::make_shared<Material>();
    // The difference is 1 only while no other material is built between these two.
    EXPECT_EQ(b->id - a->id, 1);
    EXPECT_NE(a->uuid, b->uuid);
    EXPECT_EQ(a->type, "Material");
    EXPECT_EQ(a->blending, NormalBlending);
    EXPECT_EQ(a->side, FrontSide);
    EXPECT_EQ(a->opacity, 1.0);
    EXPECT_FALSE(a->fog);
    // One sum checks for white: with components of at most 1, it reaches 3.0 only when all three
    // are 1.
    EXPECT_EQ(a->color->r + a->color->g + a->color->b, 3.0);
    EXPECT_EQ(a->roughness, 1.0);
    EXPECT_EQ(a->metalness, 0.0);
    EXPECT_EQ(a->sheen, 0.0);
    EXPECT_EQ(a->sheenRoughness, 1.0);
    EXPECT_EQ(a->transmission(), 0.0);
    EXPECT_EQ(a->emissiveIntensity, 1.0);
    EXPECT_EQ(a->version, 0);
    EXPECT_TRUE(a->uniforms.empty());
    EXPECT_TRUE(a->extra.empty());
    EXPECT_EQ(a->depthFunc, LessEqualDepth);
    EXPECT_EQ(a->blendSrc, SrcAlphaFactor);
    EXPECT_EQ(a->blendDst, OneMinusSrcAlphaFactor);
    EXPECT_EQ(a->blendEquation, AddEquation);
    EXPECT_EQ(a->stencilFunc, AlwaysStencilFunc);
    EXPECT_EQ(a->stencilFail, KeepStencilOp);
    EXPECT_EQ(a->stencilZFail, KeepStencilOp);
    EXPECT_EQ(a->stencilZPass, KeepStencilOp);
    EXPECT_EQ(a->shaderID(), "Material");
}

// Version counts the changes between "above zero" and "not above zero", not the writes. The same
// steps run through the setter and through setValue, so the path by key must follow the rule too.
TEST(MaterialState, CrossingRuleStepsVersionOnlyAcrossZero) {
    using Setter = void (Material::*)(double);
    struct Field {
        const char* name;
        Setter set;
    };
    const Field fields[] = {{"alphaTest", &Material::setAlphaTest},
                            {"clearcoat", &Material::setClearcoat},
                            {"transmission", &Material::setTransmission}};
    // value written, version expected after it
    const std::pair<double, int64_t> steps[] = {{0.5, 1}, {0.7, 1}, {0, 2}, {-1, 2}, {2, 3}};
    // Starting from 0: writing 0.5 crosses and gives 1, 0.7 stays above, 0 crosses back and gives
    // 2, -1 stays at or below zero, and 2 crosses again and gives 3.
    for (const auto& f : fields) {
        SCOPED_TRACE(f.name);
        auto direct = std::make_shared<Material>();
        auto byKey = std::make_shared<Material>();
        for (const auto& [value, version] : steps) {
            (direct.get()->*f.set)(value);
            byKey->setValue(f.name, value);
            EXPECT_EQ(direct->version, version);
            EXPECT_EQ(byKey->version, version);
        }
    }
}

// Even false counts as a request, so two calls give version 2.
TEST(MaterialState, NeedsUpdateStepsVersionWhateverIsWritten) {
    auto m = std::make_shared<Material>();
    m->setNeedsUpdate(false);
    m->setNeedsUpdate(true);
    EXPECT_EQ(m->version, 2);
}

TEST(MaterialState, GetAndSetPropertyByName) {
    auto m = std::make_shared<Material>();
    // "vertexParameters" is a second readable name for the colour; the writing half of this test
    // shows that it cannot be set.
    EXPECT_EQ(m->getProperty("vertexParameters").get<math::Color>(), m->color);
    EXPECT_EQ(m->getProperty("color").get<math::Color>(), m->color);
    // A known property without a value reads as absent, whereas an unknown name such as "map"
    // below throws.
    EXPECT_TRUE(m->getProperty("emissive").isAbsent());
    EXPECT_TRUE(m->getProperty("side") == Value(0));

    m->setProperty("opacity", 0.5);
    EXPECT_EQ(m->opacity, 0.5);
    // Writing opacity by name leaves the version alone.
    EXPECT_EQ(m->version, 0);
    auto c = std::make_shared<math::Color>(0.0, 1.0, 0.0);
    m->setProperty("color", Value(c));
    EXPECT_EQ(m->color, c);
    // An absent colour is refused and the previous one stays, while "emissive" two lines on
    // accepts absent.
    EXPECT_THROW(m->setProperty("color", Value()), kit::TypeError);
    EXPECT_EQ(m->color, c);
    m->setProperty("emissive", Value());
    m->setProperty("side", DoubleSide);
    EXPECT_EQ(m->side, DoubleSide);

    try {
        m->getProperty("map");
        ADD_FAILURE() << "no error";
    } catch (const kit::ArgumentError& e) {
        EXPECT_STREQ(e.what(),
                     "Material.getProperty type: Material propertyName: map is not support ");
    }
    try {
        m->setProperty("vertexParameters", Value(c));
        ADD_FAILURE() << "no error";
    } catch (const kit::ArgumentError& e) {
        EXPECT_STREQ(e.what(), "Material.setProperty type: Material propertyName: vertexParameters "
                               "is not support ");
    }
}

// The base copy carries the common state but leaves out what belongs to a kind, such as fog and
// colour. The source gets values unlike the defaults, so a field that was wrongly copied or
// wrongly skipped shows up.
TEST(MaterialCopy, CopiesCommonPropertiesAndDeepCopiesPlanesAndUserData) {
    auto source = std::make_shared<Material>();
    source->name = "src";
    source->side = BackSide;
    source->opacity = 0.25;
    source->stencilRef = 3;
    source->setAlphaTest(0.5);
    source->clippingPlanes = std::vector{std::make_shared<math::Plane>(math::Vector3(0, 1, 0), 2)};
    source->userData = kit::Map{{"list", kit::List{1, 2}}};
    source->fog = true;
    source->color->setRGB(0, 0, 0);

    auto target = std::make_shared<Material>();
    const int64_t id = target->id;
    const std::string uuid = target->uuid;
    target->copy(*source);

    EXPECT_EQ(target->name, "src");
    EXPECT_EQ(target->side, BackSide);
    EXPECT_EQ(target->opacity, 0.25);
    EXPECT_EQ(target->stencilRef, 3);
    EXPECT_EQ(target->alphaTest(), 0.5);
    // One step fits the alpha test going from 0 to 0.5, a single crossing of zero.
    EXPECT_EQ(target->version, 1);
    // Identity stays with the target; only the contents come from the source.
    EXPECT_EQ(target->id, id);
    EXPECT_EQ(target->uuid, uuid);
    EXPECT_FALSE(target->fog) << "fog is a kind property";
    EXPECT_EQ(target->color->r, 1.0) << "colour is a kind property";

    ASSERT_TRUE(target->clippingPlanes);
    auto& copied = (*target->clippingPlanes)[0];
    EXPECT_NE(copied, (*source->clippingPlanes)[0]);
    (*source->clippingPlanes)[0]->constant = 10;
    // The source plane was moved to 10 after the copy, yet this one still reads 2, so the planes
    // themselves were duplicated and not just the list.
    EXPECT_EQ(copied->constant, 2.0);
    EXPECT_EQ(copied->normal.y, 1.0);

    // Growing a nested list on the source must not show on the target, which a copy of the outer
    // map alone would not ensure.
    source->userData["list"].asList().push_back(3);
    EXPECT_EQ(target->userData.find("list")->asList().size(), 2u);
}

// A texture inside the user data makes the copy fail. The source has a name so that a half-done
// copy would reveal itself as "src"; an empty name shows that the failure comes before the name is
// copied.
TEST(MaterialCopy, UserDataThatJsonCannotHoldFailsAndChangesNothing) {
    auto source = std::make_shared<Material>();
    source->name = "src";
    source->userData = kit::Map{{"texture", Value(std::make_shared<Texture>())}};
    auto target = std::make_shared<Material>();
    EXPECT_THROW(target->copy(*source), kit::TypeError);
    EXPECT_EQ(target->name, "");
}

// Both kinds refuse to clone. The text carries the kind's own type name and ends in a space.
TEST(MaterialLifecycle, CloneOfKindsWithoutOneFails) {
    auto base = std::make_shared<Material>();
    auto sprite = std::make_shared<SpriteMaterial>();
    try {
        base->clone();
        ADD_FAILURE() << "no error";
    } catch (const kit::UnsupportedError& e) {
        EXPECT_STREQ(e.what(), "Material.clone Material need implement.... ");
    }
    try {
        sprite->clone();
        ADD_FAILURE() << "no error";
    } catch (const kit::UnsupportedError& e) {
        EXPECT_STREQ(e.what(), "Material.clone SpriteMaterial need implement.... ");
    }
}

// Dispose sends its event on each call, not just the first, and fields can still be written in
// between. Listeners find the material as the event's target.
TEST(MaterialLifecycle, DisposeFiresAndKeepsTheMaterialUsable) {
    auto m = std::make_shared<Material>();
    int fired = 0;
    Material* target = nullptr;
    m->addEventListener("dispose", Listener([&](Event& e) {
                            ++fired;
                            target = dynamic_cast<Material*>(e.target);
                        }));
    m->dispose();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(target, m.get());
    m->opacity = 0.5;
    m->dispose();
    EXPECT_EQ(fired, 2);
}

// Without a hook there is no key. With one, the key follows the hook object and not what it does:
// sharing one object gives equal keys, while two hooks with identical empty bodies give different
// ones.
TEST(MaterialLifecycle, ProgramCacheKeyFollowsTheHook) {
    auto a = std::make_shared<Material>();
    auto b = std::make_shared<Material>();
    EXPECT_FALSE(a->customProgramCacheKey());
    auto hook = std::make_shared<CompileHook>([](kit::Object&, kit::Object&) {});
    a->compileHook = hook;
    b->compileHook = hook;
    EXPECT_EQ(a->customProgramCacheKey(), b->customProgramCacheKey());
    b->compileHook = std::make_shared<CompileHook>([](kit::Object&, kit::Object&) {});
    EXPECT_NE(a->customProgramCacheKey(), b->customProgramCacheKey());
}

TEST(MaterialLifecycle, EnvMapLivesInTheUniforms) {
    auto m = std::make_shared<Material>();
    EXPECT_EQ(m->envMap(), nullptr);
    auto tex = std::make_shared<Texture>();
    m->setEnvMap(tex);
    EXPECT_EQ(m->envMap(), tex);
    // Holding the old record keeps it alive, so its address cannot be reused and the pointer
    // comparison below is reliable.
    auto record = *m->uniforms.find("envMap");
    // Writing null does not remove the entry: the name stays, with a new record that has no
    // texture.
    m->setEnvMap(nullptr);
    EXPECT_NE(*m->uniforms.find("envMap"), record) << "a write replaces the record";
    EXPECT_EQ(m->envMap(), nullptr);
    // The uniforms can be written directly, past the setter, so the getter has to check the type
    // of what it finds.
    m->uniforms.set("envMap", Uniform::of(3));
    EXPECT_THROW(m->envMap(), kit::TypeError);
}

} // namespace
} // namespace lib3d
