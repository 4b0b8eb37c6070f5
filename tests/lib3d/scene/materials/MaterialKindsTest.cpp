/*
 * Checks the concrete material kinds: their defaults, their special setters, and what copy and
 * clone share or duplicate. Much of the state is read through the Material base, so a field that a
 * kind does not use shows up as absent or at a neutral value. Copying follows rules that differ by
 * kind, and the tests separate them by comparing pointers as well as values. The version counter
 * ties the setters to the copies: it rises when alphaTest, clearcoat or transmission crosses zero,
 * including when a copy writes them.
 */
#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/materials/LineBasicMaterial.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/MeshDepthMaterial.h"
#include "lib3d/materials/MeshDistanceMaterial.h"
#include "lib3d/materials/MeshPhongMaterial.h"
#include "lib3d/materials/MeshPhysicalMaterial.h"
#include "lib3d/materials/MeshStandardMaterial.h"
#include "lib3d/materials/PointsMaterial.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/materials/SpriteMaterial.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/textures/Texture.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <typeinfo>

namespace lib3d {
namespace {

using kit::Value;

// The null check comes first because the lines after it dereference the pointer. ASSERT_TRUE
// leaves only this helper, so the calling test continues after a failure.
void expectColour(const std::shared_ptr<math::Color>& c, double r, double g, double b) {
    ASSERT_TRUE(c);
    EXPECT_DOUBLE_EQ(c->r, r);
    EXPECT_DOUBLE_EQ(c->g, g);
    EXPECT_DOUBLE_EQ(c->b, b);
}

// Table-driven: the loop at the end checks what the kinds have in common, and each row's check
// covers its own fields. A new kind needs a row here with its factory, type name and fog default.
TEST(MaterialKinds, DefaultsOfEachKind) {
    struct Case {
        // A factory rather than a finished object, so a material is built inside the loop, under
        // the trace that names its kind.
        std::function<std::shared_ptr<Material>()> make;
        const char* type;
        bool fog;
        std::function<void(const Material&)> check;
    };
    const Case cases[] = {
            {[] { return std::make_shared<MeshBasicMaterial>(); }, "MeshBasicMaterial", true,
             [](const Material& m) {
                 EXPECT_EQ(m.lightMapIntensity, 1.0);
                 EXPECT_EQ(m.aoMapIntensity, 1.0);
                 EXPECT_EQ(m.combine, MultiplyCombine);
                 EXPECT_EQ(m.reflectivity(), 1.0);
                 EXPECT_EQ(m.refractionRatio, 0.98);
                 EXPECT_EQ(m.wireframeLinewidth, 1.0);
                 EXPECT_EQ(m.wireframeLinecap, "round");
                 EXPECT_EQ(m.wireframeLinejoin, "round");
                 EXPECT_FALSE(m.emissive);
             }},
            {[] { return std::make_shared<MeshStandardMaterial>(); }, "MeshStandardMaterial", true,
             [](const Material& m) {
                 // The STANDARD define is a key with an empty value; its presence is the signal.
                 // The physical kind below adds PHYSICAL and keeps STANDARD.
                 EXPECT_TRUE(m.defines == (kit::Map{{"STANDARD", ""}}));
                 EXPECT_EQ(m.roughness, 1.0);
                 EXPECT_EQ(m.metalness, 0.0);
                 expectColour(m.emissive, 0, 0, 0);
                 EXPECT_EQ(m.bumpScale, 1.0);
                 EXPECT_EQ(m.normalMapType, TangentSpaceNormalMap);
                 ASSERT_TRUE(m.normalScale);
                 EXPECT_EQ(m.normalScale->x, 1.0);
                 EXPECT_EQ(m.displacementScale, 1.0);
                 EXPECT_EQ(m.displacementBias, 0.0);
                 EXPECT_EQ(m.envMapIntensity, 1.0);
                 EXPECT_EQ(m.aoMapIntensity, 1.0);
                 // Clearcoat normal scale and ior are absent here and present on the physical
                 // kind, which extends this one.
                 EXPECT_FALSE(m.clearcoatNormalScale);
                 EXPECT_FALSE(m.ior);
             }},
            {[] { return std::make_shared<MeshPhysicalMaterial>(); }, "MeshPhysicalMaterial", true,
             [](const Material& m) {
                 EXPECT_TRUE(m.defines == (kit::Map{{"STANDARD", ""}, {"PHYSICAL", ""}}));
                 EXPECT_EQ(m.clearcoatRoughness, 0.0);
                 ASSERT_TRUE(m.clearcoatNormalScale);
                 EXPECT_EQ(m.clearcoatNormalScale->y, 1.0);
                 EXPECT_EQ(m.thickness, 0.0);
                 expectColour(m.attenuationColor, 1, 1, 1);
                 EXPECT_EQ(m.attenuationDistance, 0.0);
                 EXPECT_EQ(m.specularIntensity, 1.0);
                 expectColour(m.specularColor, 1, 1, 1);
                 EXPECT_EQ(m.ior, 1.5);
                 // Sheen colour starts absent while the sheen amount starts at 0, so readers must
                 // test the pointer before using it.
                 EXPECT_FALSE(m.sheenColor);
                 EXPECT_EQ(m.sheen, 0.0);
                 EXPECT_EQ(m.transmission(), 0.0);
             }},
            {[] { return std::make_shared<MeshPhongMaterial>(); }, "MeshPhongMaterial", true,
             [](const Material& m) {
                 ASSERT_TRUE(m.specular());
                 EXPECT_EQ(m.specular()->getHex(), 0x111111);
                 // 0x11 is 17, and 17 / 255 is about 0.0667; the tolerance of 0.0005 accepts that
                 // as well as a stored 0.067.
                 EXPECT_NEAR(m.specular()->r, 0.067, 0.0005);
                 EXPECT_EQ(m.shininess, 30.0);
                 expectColour(m.emissive, 0, 0, 0);
                 EXPECT_EQ(m.normalScale->y, 1.0);
                 EXPECT_EQ(m.combine, MultiplyCombine);
                 EXPECT_EQ(m.reflectivity(), 1.0);
                 EXPECT_EQ(m.refractionRatio, 0.98);
                 EXPECT_EQ(m.displacementScale, 1.0);
             }},
            {[] { return std::make_shared<MeshDepthMaterial>(); }, "MeshDepthMaterial", false,
             [](const Material& m) {
                 EXPECT_EQ(m.depthPacking, BasicDepthPacking);
                 EXPECT_EQ(m.displacementScale, 1.0);
                 EXPECT_EQ(m.wireframeLinewidth, 1.0);
             }},
            {[] { return std::make_shared<MeshDistanceMaterial>(); }, "MeshDistanceMaterial", false,
             [](const Material& m) {
                 // The reference position and the near and far distances live on the concrete kind
                 // and not on Material, hence the cast. The reference form throws on a wrong type
                 // instead of yielding null.
                 const auto& d = dynamic_cast<const MeshDistanceMaterial&>(m);
                 EXPECT_EQ(d.referencePosition.x, 0.0);
                 EXPECT_EQ(d.nearDistance, 1.0);
                 EXPECT_EQ(d.farDistance, 1000.0);
                 EXPECT_EQ(d.displacementBias, 0.0);
             }},
            {[] { return std::make_shared<LineBasicMaterial>(); }, "LineBasicMaterial", true,
             [](const Material& m) {
                 EXPECT_EQ(m.linewidth, 1.0);
                 EXPECT_EQ(m.linecap, "round");
                 EXPECT_EQ(m.linejoin, "round");
             }},
            {[] { return std::make_shared<PointsMaterial>(); }, "PointsMaterial", true,
             [](const Material& m) {
                 EXPECT_EQ(m.size, 1.0);
                 EXPECT_TRUE(m.sizeAttenuation);
             }},
            {[] { return std::make_shared<SpriteMaterial>(); }, "SpriteMaterial", true,
             [](const Material& m) { EXPECT_TRUE(m.transparent); }},
            {[] { return std::make_shared<ShaderMaterial>(); }, "ShaderMaterial", false,
             [](const Material& m) {
                 // The length is checked apart from the text, so a stray space or line ending
                 // shows up as a plain number. The source includes its tab and its final newline.
                 EXPECT_EQ(m.vertexShader->size(), 91u);
                 EXPECT_EQ(*m.vertexShader, "void main() {\n\tgl_Position = projectionMatrix * "
                                            "modelViewMatrix * vec4( position, 1.0 );\n}\n");
                 EXPECT_EQ(m.fragmentShader->size(), 60u);
                 EXPECT_EQ(*m.fragmentShader,
                           "void main() {\n\tgl_FragColor = vec4( 1.0, 0.0, 0.0, 1.0 );\n}\n");
                 // The map exists but is empty, which is not the same as having no defines at all.
                 EXPECT_TRUE(m.defines && m.defines->empty());
                 EXPECT_TRUE(m.uniforms.empty());
                 EXPECT_TRUE(m.extensions == (kit::Map{{"derivatives", false},
                                                       {"fragDepth", false},
                                                       {"drawBuffers", false},
                                                       {"shaderTextureLOD", false}}));
                 // Fallback values by attribute name: three components for a colour, two for each
                 // uv set.
                 EXPECT_TRUE(m.attributeDefaults == (kit::Map{{"color", kit::List{1, 1, 1}},
                                                              {"uv", kit::List{0, 0}},
                                                              {"uv2", kit::List{0, 0}}}));
                 EXPECT_EQ(m.lights, false);
                 EXPECT_EQ(m.clipping, false);
                 EXPECT_EQ(m.uniformsDirty, false);
                 EXPECT_EQ(m.linewidth, 1.0);
             }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto m = c.make();
        EXPECT_EQ(m->type, c.type);
        EXPECT_EQ(m->fog, c.fog);
        EXPECT_EQ(m->blending, NormalBlending);
        EXPECT_EQ(m->side, FrontSide);
        EXPECT_EQ(m->opacity, 1.0);
        // Construction must not count as a change, so a new material starts at version 0.
        EXPECT_EQ(m->version, 0);
        EXPECT_EQ(m->emissiveIntensity, 1.0);
        expectColour(m->color, 1, 1, 1);
        EXPECT_FALSE(m->map);
        c.check(*m);
    }
}

TEST(MaterialKinds, KindsAreDistinctRunTimeTypes) {
    // Held through the base pointer so that typeid looks at the dynamic type. A physical material
    // passes a cast to standard, so code that must tell the two apart cannot rely on dynamic_cast
    // alone.
    std::shared_ptr<Material> physical = std::make_shared<MeshPhysicalMaterial>();
    EXPECT_TRUE(dynamic_cast<MeshStandardMaterial*>(physical.get()));
    EXPECT_NE(typeid(*physical), typeid(MeshStandardMaterial));
}

// Setting vertexColors logs a line, which makes the number of passes visible: two identical lines
// mean the parameter map was applied twice. Setters reached from the constructor must therefore
// tolerate being repeated.
TEST(MaterialKinds, PhysicalAppliesItsParametersTwice) {
    kit::ConsoleCapture console;
    auto m = std::make_shared<MeshPhysicalMaterial>(
            kit::Map{{"vertexColors", true}, {"clearcoatRoughness", 0.3}});
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{"set vertexColors: true ", "set vertexColors: true "}));
    EXPECT_EQ(m->clearcoatRoughness, 0.3);
}

// On the physical kind reflectivity is computed from ior and not stored. The numbers fit 2.5 *
// (ior - 1) / (ior + 1), clamped to 0..1: an ior of 1.5 gives 2.5 * 0.5 / 2.5 = 0.5.
TEST(MaterialKinds, PhysicalReflectivityFollowsIor) {
    auto m = std::make_shared<MeshPhysicalMaterial>();
    EXPECT_DOUBLE_EQ(*m->reflectivity(), 0.5);
    m->setReflectivity(1.0);
    // The inverse, (1 + 0.4 * r) / (1 - 0.4 * r), gives 1.4 / 0.6 = 7 / 3 for a reflectivity of 1.
    EXPECT_DOUBLE_EQ(*m->ior, 7.0 / 3.0);
    EXPECT_DOUBLE_EQ(*m->reflectivity(), 1.0);
    m->ior = 100.0;
    // Unclamped, an ior of 100 would give about 2.45. The ior itself keeps its value; only the
    // reading is limited.
    EXPECT_EQ(*m->reflectivity(), 1.0) << "clamped";
    m->setValue("reflectivity", 0);
    EXPECT_DOUBLE_EQ(*m->ior, 1.0);
    // An absent reflectivity has no ior to map to, so it is refused and the earlier ior stays.
    EXPECT_THROW(m->setValue("reflectivity", Value()), kit::TypeError);
    EXPECT_DOUBLE_EQ(*m->ior, 1.0);

    // Given as a parameter, reflectivity wins over the default ior.
    auto p = std::make_shared<MeshPhysicalMaterial>(kit::Map{{"reflectivity", 1}});
    EXPECT_DOUBLE_EQ(*p->ior, 7.0 / 3.0);

    // The other kinds store it, absent included.
    auto basic = std::make_shared<MeshBasicMaterial>();
    basic->setValue("reflectivity", Value());
    EXPECT_FALSE(basic->reflectivity());
}

// Two things happen on this key: a console line says where attributes belong, and the generic
// error for unsupported keys still stops construction. The accepted name beside it causes no
// output.
TEST(MaterialKinds, ShaderMaterialRejectsAttributesWithAHint) {
    kit::ConsoleCapture console;
    try {
        std::make_shared<ShaderMaterial>(kit::Map{{"name", "n"}, {"attributes", kit::Map{}}});
        ADD_FAILURE() << "no error";
    } catch (const kit::ArgumentError& e) {
        EXPECT_STREQ(e.what(), "Material.setValues key: attributes newValue: {} is not support");
    }
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_EQ(console.lines()[0], "LIB3D.ShaderMaterial: attributes should now be defined in "
                                  "LIB3D.BufferGeometry instead.");
}

TEST(MaterialKindCopies, WhichColoursAreNewObjects) {
    // Standard: the receiver takes new colour objects. Basic, Phong, Line, Points: it keeps its
    // own.
    auto standardSource = std::make_shared<MeshStandardMaterial>();
    standardSource->color->setRGB(0.1, 0.2, 0.3);
    auto standard = std::make_shared<MeshStandardMaterial>();
    // The pointers are taken before the copy, so the checks can tell a replaced object from one
    // that was written into.
    auto ownColour = standard->color;
    auto ownEmissive = standard->emissive;
    standard->copy(*standardSource);
    EXPECT_NE(standard->color, ownColour);
    // The new colour is not the source's object either, so later changes to one material do not
    // reach the other.
    EXPECT_NE(standard->color, standardSource->color);
    EXPECT_NE(standard->emissive, ownEmissive);
    EXPECT_NE(standard->emissive, standardSource->emissive);
    expectColour(standard->color, 0.1, 0.2, 0.3);
    EXPECT_NE(standard->normalScale, standardSource->normalScale);

    struct Case {
        const char* name;
        std::shared_ptr<Material> source;
        std::shared_ptr<Material> target;
    };
    const Case cases[] = {
            {"basic", std::make_shared<MeshBasicMaterial>(), std::make_shared<MeshBasicMaterial>()},
            {"phong", std::make_shared<MeshPhongMaterial>(), std::make_shared<MeshPhongMaterial>()},
            {"line", std::make_shared<LineBasicMaterial>(), std::make_shared<LineBasicMaterial>()},
            {"points", std::make_shared<PointsMaterial>(), std::make_shared<PointsMaterial>()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.source->color->setRGB(0.1, 0.2, 0.3);
        auto own = c.target->color;
        c.target->copy(*c.source);
        // These kinds write the value into the colour they already own, so a pointer held from
        // before the copy stays current.
        EXPECT_EQ(c.target->color, own);
        expectColour(c.target->color, 0.1, 0.2, 0.3);
    }

    // Phong treats its specular and emissive colours like its main colour: the objects stay and
    // their values change.
    auto phongSource = std::make_shared<MeshPhongMaterial>();
    phongSource->setSpecular(std::make_shared<math::Color>(0.5, 0.5, 0.5));
    phongSource->emissive->setRGB(0.2, 0, 0);
    auto phong = std::make_shared<MeshPhongMaterial>();
    auto ownSpecular = phong->specular();
    auto ownEmissivePhong = phong->emissive;
    phong->copy(*phongSource);
    EXPECT_EQ(phong->specular(), ownSpecular);
    expectColour(phong->specular(), 0.5, 0.5, 0.5);
    EXPECT_EQ(phong->emissive, ownEmissivePhong);
    expectColour(phong->emissive, 0.2, 0, 0);
}

// An environment map lives in a uniforms record, and copying creates that record even when the
// source has no map. Code that looks up envMap after a copy finds an entry and must then check
// whether its value is absent.
TEST(MaterialKindCopies, BasicCopyCarriesAnEnvMapRecord) {
    auto source = std::make_shared<MeshBasicMaterial>();
    auto target = std::make_shared<MeshBasicMaterial>();
    target->copy(*source);
    ASSERT_TRUE(target->uniforms.find("envMap"));
    EXPECT_TRUE((*target->uniforms.find("envMap"))->value.isAbsent());

    auto env = std::make_shared<CubeTexture>();
    source->setEnvMap(env);
    target->copy(*source);
    EXPECT_EQ(target->envMap(), env);
    // The texture is shared but the record around it is not, so replacing the map on one material
    // leaves the other alone.
    EXPECT_NE(*target->uniforms.find("envMap"), *source->uniforms.find("envMap"));
}

TEST(MaterialKindCopies, ClonesHaveOwnIdentityAndSharedTextures) {
    auto map = std::make_shared<Texture>();
    auto points = std::make_shared<PointsMaterial>(kit::Map{{"map", Value(map)}, {"size", 4}});
    // Goes through the setter because the version counter depends on it; the clone below starts at
    // an alpha test of 0 and crosses to 0.5 once.
    points->setAlphaTest(0.5);
    auto clone = points->clone();
    EXPECT_EQ(typeid(*clone), typeid(PointsMaterial));
    EXPECT_EQ(clone->map, map);
    EXPECT_EQ(clone->size, 4.0);
    // Identity is never copied: the clone gets an id and uuid of its own, while the texture above
    // stays shared.
    EXPECT_NE(clone->id, points->id);
    EXPECT_NE(clone->uuid, points->uuid);
    EXPECT_EQ(clone->version, 1) << "one crossing of alphaTest";

    const std::shared_ptr<Material> kinds[] = {
            std::make_shared<MeshBasicMaterial>(),    std::make_shared<MeshStandardMaterial>(),
            std::make_shared<MeshPhysicalMaterial>(), std::make_shared<MeshPhongMaterial>(),
            std::make_shared<MeshDepthMaterial>(),    std::make_shared<MeshDistanceMaterial>(),
            std::make_shared<LineBasicMaterial>(),    std::make_shared<ShaderMaterial>()};
    for (const auto& m : kinds) {
        SCOPED_TRACE(m->type);
        auto c = m->clone();
        // Clone has to be overridden in each kind; one that inherited it would produce its
        // parent's type and fail here.
        EXPECT_EQ(typeid(*c), typeid(*m));
        EXPECT_EQ(c->type, m->type);
        // With untouched defaults nothing crosses zero during the copy, so the counter stays at 0.
        EXPECT_EQ(c->version, 0);
    }
}

// Sets the physical fields to values other than their defaults, so one left out of the copy would
// show as a default in the clone.
TEST(MaterialKindCopies, PhysicalCloneKeepsPhysicalFields) {
    auto m = std::make_shared<MeshPhysicalMaterial>();
    m->sheen = 0.5;
    m->sheenColor = std::make_shared<math::Color>(0.1, 0.2, 0.3);
    // Clearcoat and transmission are changed through setters since a move away from zero raises
    // the version; sheen and ior are plain fields.
    m->setClearcoat(1);
    m->setTransmission(0.5);
    m->ior = 1.2;
    m->attenuationColor->setRGB(0.5, 0.5, 0.5);
    auto clone = std::dynamic_pointer_cast<MeshPhysicalMaterial>(m->clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->sheen, 0.5);
    EXPECT_NE(clone->sheenColor, m->sheenColor);
    expectColour(clone->sheenColor, 0.1, 0.2, 0.3);
    EXPECT_EQ(clone->clearcoat(), 1.0);
    EXPECT_EQ(clone->transmission(), 0.5);
    // The clone starts with both at 0: clearcoat goes to 1 and transmission to 0.5, which makes
    // two steps.
    EXPECT_EQ(clone->version, 2) << "clearcoat and transmission crossed zero";
    EXPECT_EQ(clone->ior, 1.2);
    EXPECT_NE(clone->attenuationColor, m->attenuationColor);
    expectColour(clone->attenuationColor, 0.5, 0.5, 0.5);
    EXPECT_TRUE(clone->defines == (kit::Map{{"STANDARD", ""}, {"PHYSICAL", ""}}));

    // A source without sheen colour leaves the receiver without one.
    auto plain = std::make_shared<MeshPhysicalMaterial>();
    // Reuses the clone because it already has a sheen colour; the copy has to remove it, not
    // merely skip the missing one.
    clone->copy(*plain);
    EXPECT_FALSE(clone->sheenColor);
}

TEST(MaterialKindCopies, LineAndPointsCopiesTakeAnyKindAndKeepWhatTheSourceLacks) {
    // The loaders copy mesh materials into line and point materials; a mesh material has no line
    // width or point size, and the receiver keeps its own rather than becoming undrawable.
    auto standard = std::make_shared<MeshStandardMaterial>();
    standard->color->setRGB(0.1, 0.2, 0.3);
    standard->opacity = 0.5;

    // A size of 4 differs from the default of 1, so the check below can tell a kept value from a
    // reset one.
    auto points = std::make_shared<PointsMaterial>(kit::Map{{"size", 4}});
    points->copy(*standard);
    EXPECT_EQ(points->size, 4.0);
    EXPECT_EQ(points->opacity, 0.5);
    expectColour(points->color, 0.1, 0.2, 0.3);
    // Points start with size attenuation on and the mesh source has it off, so copying from a mesh
    // turns it off. The loaders' converted points are affected by this.
    EXPECT_FALSE(points->sizeAttenuation) << "a flag every material has is copied";

    auto line = std::make_shared<LineBasicMaterial>(kit::Map{{"linewidth", 3}});
    line->copy(*standard);
    EXPECT_EQ(line->linewidth, 3.0);
    EXPECT_EQ(line->linecap, "round");
    EXPECT_EQ(line->linejoin, "round");
    expectColour(line->color, 0.1, 0.2, 0.3);

    // A source of the same kind gives its own settings.
    auto thin = std::make_shared<LineBasicMaterial>(
            kit::Map{{"linewidth", 2}, {"linecap", "butt"}, {"linejoin", "miter"}});
    // The caps and joins here differ from the default round, so the checks prove they were taken
    // from the source.
    line->copy(*thin);
    EXPECT_EQ(line->linewidth, 2.0);
    EXPECT_EQ(line->linecap, "butt");
    EXPECT_EQ(line->linejoin, "miter");
    auto big = std::make_shared<PointsMaterial>(kit::Map{{"size", 9}});
    points->copy(*big);
    EXPECT_EQ(points->size, 9.0);
    EXPECT_TRUE(points->sizeAttenuation);
}

// Physical and distance materials have fields a standard material cannot supply, so their copy
// demands a source of the same kind, in contrast to lines and points.
TEST(MaterialKindCopies, KindsWithOwnFieldsNeedASourceOfTheirKind) {
    auto physical = std::make_shared<MeshPhysicalMaterial>();
    auto standard = std::make_shared<MeshStandardMaterial>();
    standard->name = "s";
    EXPECT_THROW(physical->copy(*standard), kit::TypeError);
    // The kind is checked before anything is written: the source's name did not arrive, so a
    // refused copy leaves the receiver as it was.
    EXPECT_EQ(physical->name, "");
    auto distance = std::make_shared<MeshDistanceMaterial>();
    EXPECT_THROW(distance->copy(*standard), kit::TypeError);

    auto d1 = std::make_shared<MeshDistanceMaterial>();
    d1->referencePosition.set(1, 2, 3);
    d1->farDistance = 50;
    distance->copy(*d1);
    EXPECT_EQ(distance->referencePosition.z, 3.0);
    EXPECT_EQ(distance->farDistance, 50.0);
}

// Uses one uniform for each way a value can be handled: a number, a vector, a plain texture, a
// data texture and a list. The record objects must be new in the clone, whatever happens to the
// value inside them.
TEST(MaterialKindCopies, ShaderCloneOwnsIndependentRecords) {
    auto plain = std::make_shared<Texture>();
    auto data = std::make_shared<DataTexture>();
    auto vec = std::make_shared<math::Vector3>(1, 2, 3);
    auto m = std::make_shared<ShaderMaterial>(
            kit::Map{{"uniforms", kit::Map{{"time", kit::Map{{"value", 1.0}}},
                                           {"dir", kit::Map{{"value", Value(vec)}}},
                                           {"tex", kit::Map{{"value", Value(plain)}}},
                                           {"data", kit::Map{{"value", Value(data)}}},
                                           {"list", kit::Map{{"value", kit::List{1, 2}}}}}},
                     {"defines", kit::Map{{"USE_X", "1"}}},
                     {"vertexShader", "v"},
                     {"fragmentShader", "f"}});
    // Set after construction, so the check further down shows that the clone takes the current
    // extensions and not the defaults.
    m->extensions->set("derivatives", true);
    auto clone = m->clone();

    for (const auto& [name, record] : m->uniforms) {
        SCOPED_TRACE(name);
        EXPECT_NE(*clone->uniforms.find(name), record);
    }
    (*clone->uniforms.find("time"))->value = 5.0;
    EXPECT_TRUE((*m->uniforms.find("time"))->value == Value(1.0));

    auto dir = (*clone->uniforms.find("dir"))->value.get<math::Vector3>();
    ASSERT_TRUE(dir);
    // A vector value is duplicated along with its record; sharing it would let an in-place change
    // on one material move the other.
    EXPECT_NE(dir, vec);
    EXPECT_EQ(dir->z, 3.0);
    auto tex = (*clone->uniforms.find("tex"))->value.get<Texture>();
    // A plain texture is cloned as an object but keeps the same source, so the image data is not
    // duplicated.
    EXPECT_NE(tex, plain);
    EXPECT_EQ(tex->source, plain->source);
    // A data texture is the exception: both materials refer to the very same object, so a change
    // to it shows in both.
    EXPECT_EQ((*clone->uniforms.find("data"))->value.get<Texture>(), data);

    EXPECT_EQ(*clone->vertexShader, "v");
    EXPECT_EQ(*clone->fragmentShader, "f");
    EXPECT_TRUE(clone->defines == (kit::Map{{"USE_X", "1"}}));
    // Adding a define to the original after cloning must not reach the clone, which still holds
    // its single entry.
    m->defines->set("USE_Y", "1");
    EXPECT_EQ(clone->defines->size(), 1u);
    EXPECT_TRUE(clone->extensions->find("derivatives")->asBool());
    // No version was given, and the clone keeps it absent rather than filling one in.
    EXPECT_FALSE(clone->glslVersion);
}

} // namespace
} // namespace lib3d
