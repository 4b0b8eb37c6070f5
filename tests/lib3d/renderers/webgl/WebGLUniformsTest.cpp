// The uniform tree and its setters on the real context: reflection of linked programs, the name
// parser on its own, and the GL calls each setter makes (or keeps back) as the recording wrapper
// logs them.
#include "lib3d/renderers/webgl/WebGLUniforms.h"

#include "kit/Errors.h"
#include "lib3d/lights/Light.h"
#include "lib3d/math/Color.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Vector2.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/math/Vector4.h"
#include "lib3d/objects/SkinnedMesh.h"
#include "lib3d/renderers/support/RawProgram.h"
#include "lib3d/renderers/support/RenderHarness.h"
#include "lib3d/renderers/webgl/WebGLCapabilities.h"
#include "lib3d/renderers/webgl/WebGLExtensions.h"
#include "lib3d/renderers/webgl/WebGLInfo.h"
#include "lib3d/renderers/webgl/WebGLLights.h"
#include "lib3d/renderers/webgl/WebGLProperties.h"
#include "lib3d/renderers/webgl/WebGLState.h"
#include "lib3d/renderers/webgl/WebGLTextures.h"
#include "lib3d/renderers/webgl/WebGLUniformSetters.h"
#include "lib3d/renderers/webgl/WebGLUtils.h"
#include "lib3d/textures/Texture.h"

#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace lib3d::test {
namespace {

using kit::Value;
using C = zgl::OpenGL30Constant;
using Names = std::vector<std::string>;

// Every vertex gets the same position, because the tests only need a program that links. They read
// its uniforms and watch the calls made on it, and draw nothing.
const char* kVertex = "#version 410\nvoid main() { gl_Position = vec4(0.0); }\n";

// The sum has to be a vec4 expression that reads each uniform a test looks for. The linker may
// drop a uniform that does not contribute to the output, and the tree then has no node for it.
std::string fragment(const std::string& declarations, const std::string& sum) {
    return "#version 410\n" + declarations + "\nout vec4 colour;\nvoid main() { colour = " + sum +
           "; }\n";
}

// Ids can be strings or integers, so both go through the text form. The order of the sequence is
// kept, which lets a comparison of the result check order as well as content.
Names idsOf(const UniformSeq& seq) {
    Names out;
    for (const auto& node : seq) {
        out.push_back(uniformIdText(node->id));
    }
    return out;
}

// The cast gives null for a node of another kind as well as for a missing one, so a single null
// check on the result tests both presence and type.
template <class Node>
Node* child(const WebGLUniform& container, const UniformId& id) {
    return dynamic_cast<Node*>(container.find(id));
}

// --- The leaf cache on its own ---

// A float array that covers the cache is kept as floats (the per-draw matrices); every question
// gets the answer the widened entries would give, whichever way the values came in.
TEST(UniformCacheTest, FloatArraysAnswerAsWidenedEntries) {
    using Floats = std::vector<float>;
    using Doubles = std::vector<double>;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    UniformCache cache;
    // The helpers name the element type of the span, so each question goes to the float or the
    // double overload on purpose. The temporary vector lives until the call returns.
    const auto holdsFloats = [&](const Floats& values) {
        return cache.holdsAll(std::span<const float>(values));
    };
    const auto holdsDoubles = [&](const Doubles& values) {
        return cache.holdsAll(std::span<const double>(values));
    };

    cache.setAll(std::span<const float>(Floats{1, -0.0F, 0.1F, 4}));
    // Index 1 holds -0 and index 2 holds 0.1F. These are the two values where a comparison by
    // bits, or by rounding to float, would answer differently from a comparison of the widened
    // doubles.
    EXPECT_EQ(cache.size(), 4u);
    EXPECT_TRUE(holdsFloats({1, 0, 0.1F, 4})) << "-0 equals 0";
    EXPECT_TRUE(holdsDoubles({1, 0, static_cast<double>(0.1F), 4}));
    EXPECT_FALSE(holdsDoubles({1, 0, 0.1, 4})) << "0.1f widens to another double than 0.1";
    EXPECT_FALSE(holdsFloats({1, 0, 0.1F})) << "a shorter array";
    EXPECT_FALSE(holdsFloats({1, 0, 0.1F, 5}));
    EXPECT_TRUE(cache.holds(3, 4.0));
    // Index 4 lies one past the end. A missing entry does not count as 0.0, which is why a first
    // upload of zero is not mistaken for a repeated one.
    EXPECT_FALSE(cache.holds(4, 0.0));
    EXPECT_FALSE(cache.holdsBool(0, true)) << "a number, not a boolean";

    // A single entry's write widens the floats in place.
    cache.setBool(5, true);
    // Writing index 5 into a cache of four entries grows it to six. The gap at index 4 then
    // answers as 0.0, although the same question failed before the write.
    EXPECT_EQ(cache.size(), 6u);
    EXPECT_TRUE(cache.holds(2, static_cast<double>(0.1F)));
    EXPECT_TRUE(cache.holds(4, 0.0));
    EXPECT_TRUE(cache.holdsBool(5, true));
    // The numbers match up to index 4, so the answer hangs on index 5 alone, where the cache holds
    // true and the question asks for 1.
    EXPECT_FALSE(holdsFloats({1, 0, 0.1F, 4, 0, 1})) << "a boolean is never a number";

    // Shorter than the cache: the entries past its end stay.
    cache.setAll(std::span<const float>(Floats{7, 8}));
    // Only indices 0 and 1 are overwritten, with 7 and 8. Indices 2 to 5 stay as they were, so the
    // size remains 6 and the boolean at index 5 survives.
    EXPECT_EQ(cache.size(), 6u);
    EXPECT_TRUE(cache.holds(1, 8.0));
    EXPECT_TRUE(cache.holdsBool(5, true));

    // NaN equals nothing, kept as a float or not.
    UniformCache matrix;
    matrix.setAll(std::span<const float>(Floats{nan, 1}));
    // The second element matches, but the NaN at index 0 is enough to fail the whole comparison. A
    // setter that relies on this answer therefore sends an array with a NaN in it again each time.
    EXPECT_FALSE(matrix.holdsAll(std::span<const float>(Floats{nan, 1})));
    EXPECT_FALSE(matrix.holds(0, std::numeric_limits<double>::quiet_NaN()));
    matrix.setAll(std::span<const double>(Doubles{2, 3}));
    // 2 and 3 are exact in both types, so an array stored as doubles matches the floats, and below
    // an array stored as floats matches the doubles.
    EXPECT_TRUE(matrix.holdsAll(std::span<const float>(Floats{2, 3})));
    matrix.setAll(std::span<const float>(Floats{2, 3}));
    EXPECT_TRUE(matrix.holdsAll(std::span<const double>(Doubles{2, 3})));
    // Three values are asked of a cache of two entries. The extra 0 is not matched against a
    // missing entry, so the answer is false.
    EXPECT_FALSE(matrix.holdsAll(std::span<const double>(Doubles{2, 3, 0})));

    // Longer than a matrix (an array of them): entries as ever.
    UniformCache array;
    // 48 floats are three matrices of 16. The last element is the one that differs, so a
    // comparison that stopped after the first matrix would not pass the checks below.
    Floats three(48, 0.5F);
    three[47] = 2;
    array.setAll(std::span<const float>(three));
    EXPECT_EQ(array.size(), 48u);
    EXPECT_TRUE(array.holdsAll(std::span<const float>(three)));
    EXPECT_TRUE(array.holds(47, 2.0));
    three[47] = 3;
    // Only the local vector was changed to 3. The cache still has its own 2 at index 47, so the
    // two no longer match.
    EXPECT_FALSE(array.holdsAll(std::span<const float>(three)));
}

// --- The name parser on its own ---

TEST(UniformNameParser, PathsBecomeLeavesArraysAndStructures) {
    WebGLUniform root;
    // All names come with the same type, size and location, so the name alone decides the shape of
    // the tree. The empty name and the bare brackets match no path and must add no node.
    for (const char* name : {"diffuse", "morphTargetInfluences[0]",
                             "directionalLights[0].direction", "directionalLights[0].color",
                             "directionalLights[1].direction", "a[12]", "m[0].x", "", "[]"}) {
        parseUniform(zgl::ActiveInfo{name, 1, 5126}, 7, root);
    }
    // Nine names give five root ids: the three directionalLights paths share one node, the last
    // two names give none, and a trailing [0] is cut from the id of an array leaf.
    EXPECT_EQ(idsOf(root.seq),
              (Names{"diffuse", "morphTargetInfluences", "directionalLights", "a", "m"}));
    EXPECT_NE(child<SingleUniform>(root, std::string("diffuse")), nullptr);
    auto* array = child<PureArrayUniform>(root, std::string("morphTargetInfluences"));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->size, 1);
    EXPECT_EQ(array->location, 7);

    auto* lights = child<StructuredUniform>(root, std::string("directionalLights"));
    ASSERT_NE(lights, nullptr);
    EXPECT_EQ(lights->seq.size(), 2u);
    auto* first = child<StructuredUniform>(*lights, int64_t{0});
    ASSERT_NE(first, nullptr) << "element ids are integers";
    // Two separate names begin with directionalLights[0]. The second has to find the element the
    // first one made and add to it, otherwise color would be missing here or would replace
    // direction.
    EXPECT_EQ(idsOf(first->seq), (Names{"direction", "color"}));
    EXPECT_NE(child<StructuredUniform>(*lights, int64_t{1}), nullptr);

    // A name ending in [12] is a structure holding a leaf with the integer id 12.
    auto* a = child<StructuredUniform>(root, std::string("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_NE(child<SingleUniform>(*a, int64_t{12}), nullptr);
    // m[0] alone would be an array leaf; m[0].x makes m a structure.
    auto* m = child<StructuredUniform>(root, std::string("m"));
    ASSERT_NE(m, nullptr);
    EXPECT_NE(child<StructuredUniform>(*m, int64_t{0}), nullptr);
}

TEST(UniformNameParser, TypesWithoutSettersFailNamingTheUniform) {
    WebGLUniform root;
    try {
        parseUniform(zgl::ActiveInfo{"odd", 1, 1234}, 0, root);
        // This line is reached only when no exception was thrown. Without it the try block would
        // pass silently.
        ADD_FAILURE() << "no error";
    } catch (const kit::StateError& e) {
        // The whole text is compared, including the two spaces at its end.
        EXPECT_EQ(std::string(e.what()),
                  "getSingularSetter id: odd name: odd size: 1 type: 1234  ");
    }
    // The [0] suffix sends this name to the array leaf, which has to refuse the unknown type in
    // the same way as the single leaf above.
    EXPECT_THROW(parseUniform(zgl::ActiveInfo{"odd[0]", 2, 1234}, 0, root), kit::StateError);
    // Neither failure leaves a node behind, so a tree does not end up with a leaf that has no
    // setter.
    EXPECT_TRUE(root.seq.empty());
}

// --- Reflection on linked programs ---

class WebGLUniformsTest : public RenderTest {
protected:
    // The order follows the constructors: capabilities need the extensions, the state needs the
    // capabilities, and textures take all of them and so come last. The base class set-up goes
    // first because everything here is built on the context.
    void SetUp() override {
        RenderTest::SetUp();
        auto extensions = std::make_shared<WebGLExtensions>(gl);
        capabilities = std::make_shared<WebGLCapabilities>(gl, extensions, kit::Map{});
        state = std::make_shared<WebGLState>(gl, capabilities);
        properties = std::make_shared<WebGLProperties>();
        textures = std::make_shared<WebGLTextures>(
                gl, extensions, state, properties, capabilities,
                std::make_shared<WebGLUtils>(gl, extensions, capabilities),
                std::make_shared<WebGLInfo>(gl));
    }
    // The program is taken out of use and the textures are released before the base class tears
    // down. Left to the member's destructor, the textures would go only after that.
    void TearDown() override {
        realContext()->useProgram(0);
        textures.reset();
        RenderTest::TearDown();
    }

    // A linked program in use and its tree, with the log cleared.
    std::unique_ptr<WebGLUniforms> reflect(const RawProgram& program) {
        // The tree is built first, so the queries made during reflection are gone from the log
        // once it is cleared. The program has to be in use because the GL uniform calls act on the
        // current program.
        auto uniforms = std::make_unique<WebGLUniforms>(gl, program.program());
        gl->useProgram(program.program());
        gl->clear();
        return uniforms;
    }

    // The result of the lookup is used unchecked, so the name must be one of the root's ids.
    // Members of a structure are reached through child instead.
    int32_t locationOf(const WebGLUniforms& uniforms, const std::string& name) {
        return uniforms.find(name)->location;
    }

    std::shared_ptr<WebGLCapabilities> capabilities;
    // Kept as a member because the sampler test also moves the active unit through it directly.
    std::shared_ptr<WebGLState> state;
    std::shared_ptr<WebGLProperties> properties;
    // Sampler setters take their texture units from this object, so uploads that may meet a
    // sampler are given it.
    std::shared_ptr<WebGLTextures> textures;
};

TEST_F(WebGLUniformsTest, ReflectionMirrorsStructArraysAndPlainArrays) {
    RawProgram program(gl, kVertex,
                       fragment("struct DirectionalLight { vec3 direction; vec3 color; };\n"
                                "uniform DirectionalLight directionalLights[2];\n"
                                "uniform float weights[8];\n"
                                "uniform mat4 modelMatrix;\n",
                                "vec4(directionalLights[0].direction + directionalLights[1].color"
                                " + directionalLights[0].color + directionalLights[1].direction,"
                                " weights[0] + weights[2]) + modelMatrix[0]"));
    auto uniforms = reflect(program);

    auto* lights = child<StructuredUniform>(*uniforms, std::string("directionalLights"));
    ASSERT_NE(lights, nullptr);
    // A structure has no location in GL, only its leaves do, so its own field reads 0.
    EXPECT_EQ(lights->location, 0);
    for (int64_t i : {0, 1}) {
        SCOPED_TRACE(i);
        auto* element = child<StructuredUniform>(*lights, i);
        ASSERT_NE(element, nullptr);
        auto* direction = child<SingleUniform>(*element, std::string("direction"));
        ASSERT_NE(direction, nullptr);
        EXPECT_EQ(direction->activeInfo.type, 35665u);
        // The leaf's location must be the one GL gives for the full path. For i = 1 that is
        // directionalLights[1].direction, even though the leaf's own id is just direction.
        EXPECT_EQ(direction->location,
                  gl->getUniformLocation(program.program(),
                                         "directionalLights[" + std::to_string(i) + "].direction"));
        EXPECT_NE(child<SingleUniform>(*element, std::string("color")), nullptr);
    }

    // The array leaf takes the size GL reports, which may be trimmed below the declared 8.
    auto* weights = child<PureArrayUniform>(*uniforms, std::string("weights"));
    ASSERT_NE(weights, nullptr);
    ASSERT_TRUE(weights->size.has_value());
    EXPECT_EQ(*weights->size, weights->activeInfo.size);
    // The shader reads weights[0] and weights[2]. The highest index used is 2, so at least 3
    // elements must be active, while a driver is free to report all 8.
    EXPECT_GE(*weights->size, 3);
    EXPECT_LE(*weights->size, 8);
    // The reflected info keeps the name as GL reports it. Only the id used for lookups loses the
    // brackets.
    EXPECT_EQ(weights->activeInfo.name, "weights[0]");

    // seqWithValue keeps the program's order and leaves out what the map lacks.
    Uniforms values;
    // The map is filled in an order of its own, with one name the program lacks and without
    // weights, which the program has. Selection goes by id alone, so the value of
    // directionalLights can be an empty list.
    values.set("modelMatrix", Uniform::of(Value::of(math::Matrix4())));
    values.set("unused", Uniform::of(1.0));
    values.set("directionalLights", Uniform::of(kit::List{}));
    // GL does not promise an order for active uniforms, so the expected names are read from the
    // tree and not written out by hand.
    Names programOrder;
    for (const auto& node : uniforms->seq) {
        const std::string id = uniformIdText(node->id);
        if (id != "weights") {
            programOrder.push_back(id);
        }
    }
    EXPECT_EQ(idsOf(WebGLUniforms::seqWithValue(uniforms->seq, values)), programOrder);
}

TEST_F(WebGLUniformsTest, AnEmptyProgramGivesAnEmptyTree) {
    RawProgram program(gl, kVertex, fragment("", "vec4(1.0)"));
    auto uniforms = reflect(program);
    EXPECT_TRUE(uniforms->seq.empty());
    // A name the program does not have is passed over quietly. Callers can offer a value without
    // first asking whether the shader uses it.
    uniforms->setValue(*gl, "anything", Value(1.0));
    auto object = std::make_shared<Object3D>();
    uniforms->setOptional(*gl, *object, "bindMatrix");
    EXPECT_TRUE(gl->calls().empty());
}

TEST_F(WebGLUniformsTest, OptionalValuesComeFromTheObject) {
    RawProgram program(gl, kVertex,
                       fragment("uniform mat4 bindMatrix;\nuniform mat4 bindMatrixInverse;",
                                "bindMatrix[0] + bindMatrixInverse[0]"));
    auto uniforms = reflect(program);
    auto mesh = std::make_shared<SkinnedMesh>();
    mesh->bindMatrix->elements[12] = 2;
    // The uniform's name is also the name of the property read from the object. Each matrix has
    // its own leaf and cache, so both calls upload.
    uniforms->setOptional(*gl, *mesh, "bindMatrix");
    uniforms->setOptional(*gl, *mesh, "bindMatrixInverse");
    EXPECT_EQ(gl->count("uniformMatrix4fv"), 2);
    mesh->bindMatrixInverse = nullptr;
    gl->clear();
    uniforms->setOptional(*gl, *mesh, "bindMatrixInverse");
    EXPECT_TRUE(gl->calls().empty()) << "a null value uploads nothing";
}

TEST_F(WebGLUniformsTest, UploadSkipsRecordsMarkedNotToUpdate) {
    RawProgram program(
            gl, kVertex,
            fragment("uniform float a;\nuniform float b;\nuniform float c;", "vec4(a + b + c)"));
    auto uniforms = reflect(program);
    Uniforms values;
    values.set("a", Uniform::of(1.0));
    // Only an explicit false holds a record back. Record a is made without a flag and c has it set
    // to true, so two of the three uniforms are sent.
    values.set("b", Uniform::fromRecord(kit::Map{{"value", 2.0}, {"needsUpdate", false}}));
    values.set("c", Uniform::fromRecord(kit::Map{{"value", 3.0}, {"needsUpdate", true}}));
    const UniformSeq seq = WebGLUniforms::seqWithValue(uniforms->seq, values);
    WebGLUniforms::upload(*gl, seq, values, textures.get());
    EXPECT_EQ(gl->count("uniform1f"), 2);
    EXPECT_EQ((*values.find("b"))->needsUpdate, std::optional<bool>(false)) << "the flag stays";
    // The sequence was chosen while c still had a record and still lists its leaf. Upload needs a
    // record for every node it is given, so a sequence must not outlive a removal from the map.
    values.erase("c");
    EXPECT_THROW(WebGLUniforms::upload(*gl, seq, values, textures.get()), kit::StateError);

    // Paired once with the records: a value changed afterwards goes with the next upload (the
    // caches hold the rest), and a name without a record throws as above.
    values.set("c", Uniform::of(3.0));
    const BoundUniforms bound = WebGLUniforms::bind(uniforms->seq, values);
    // b is part of the pairing too. The needsUpdate flag is looked at during upload, not when the
    // pairs are made.
    ASSERT_EQ(bound.size(), 3u);
    (*values.find("a"))->value = 4.0;
    gl->clear();
    WebGLUniforms::upload(*gl, bound, textures.get());
    const int32_t a = gl->getUniformLocation(program.program(), "a");
    // Exactly one call is expected: a went from 1 to 4, b is still marked not to update, and the
    // new record for c holds the 3.0 its leaf has already sent.
    EXPECT_EQ(gl->callsOf("uniform1f"),
              std::vector<std::string>{"uniform1f(" + std::to_string(a) + ", 4.0)"});
    // The key exists again but points to no record. That is treated like a missing name, not like
    // a value to skip.
    values.set("c", std::shared_ptr<Uniform>());
    EXPECT_THROW(
            WebGLUniforms::upload(*gl, WebGLUniforms::bind(uniforms->seq, values), textures.get()),
            kit::StateError);
}

// The memo of records found by name keeps its first entries in place and the rest in a list of
// their own: every record is found again, in any order, past the place where the two meet.
TEST(UniformRecordsTest, RecordsFoundByNameAreFoundAgainThroughTheMemo) {
    // Ten names are used so that the memo has to spill over from its in-place part into the list.
    // The assertion on the sizes below makes sure that it does.
    static constexpr const char* kNames[] = {"opacity",   "diffuse", "map",      "alphaMap",
                                             "fogNear",   "fogFar",  "fogColor", "roughness",
                                             "metalness", "envMap"};
    Uniforms map;
    for (const char* name : kNames) {
        map.set(name, Uniform::of(1.0));
    }
    UniformRecordMemo memo;
    const auto expectAll = [&](bool reversed) {
        // A new lookup object is made for each pass while the memo is shared, so what one pass
        // found can only reach the next one through the memo.
        UniformRecords records(map, &memo);
        for (size_t k = 0; k < std::size(kNames); ++k) {
            const char* name = kNames[reversed ? std::size(kNames) - 1 - k : k];
            // Addresses are compared, not values. All records hold 1.0, so a mix-up of two names
            // would not show in the values. In a reversed pass k = 0 asks for index 9, envMap.
            EXPECT_EQ(records.find(name), map.find(name)->get()) << name;
        }
        EXPECT_EQ(records.find("absent"), nullptr);
    };
    expectAll(false);
    EXPECT_EQ(memo.size(), std::size(kNames)) << "an absent name is not remembered";
    // The entries kept in place are the first found, in the order found.
    const auto inPlace = memo.inPlace();
    ASSERT_FALSE(inPlace.empty());
    // Both parts must be in use, otherwise the passes below would never cross from one to the
    // other.
    ASSERT_LT(inPlace.size(), memo.size());
    for (size_t k = 0; k < inPlace.size(); ++k) {
        // The first pass asked in the order of the names, so entry k of the in-place part must
        // belong to name k.
        EXPECT_EQ(inPlace[k].second, map.find(kNames[k])->get()) << kNames[k];
    }
    expectAll(false);
    expectAll(true);
    // Two more passes over a filled memo add no duplicates, whichever order they ask in.
    EXPECT_EQ(memo.size(), std::size(kNames));
    // The owner clears the memo when the map's entries change.
    map.set("metalness", Uniform::of(2.0));
    // The memo still pairs metalness with its earlier record. Without clearing it, the next lookup
    // could return a record the map no longer holds.
    memo.clear();
    EXPECT_TRUE(memo.inPlace().empty());
    expectAll(true);
}

TEST_F(WebGLUniformsTest, ASpotLightWithoutDistanceUploadsThroughTheFloatSetter) {
    RawProgram program(
            gl, kVertex,
            fragment("struct SpotLight { vec3 position; vec3 direction; vec3 color; float distance;"
                     " float decay; float coneCos; float penumbraCos; };\n"
                     "uniform SpotLight spotLights[1];\nuniform vec3 ambientLightColor;\n",
                     "vec4(spotLights[0].position + spotLights[0].direction + spotLights[0].color"
                     " + ambientLightColor, spotLights[0].distance + spotLights[0].decay"
                     " + spotLights[0].coneCos + spotLights[0].penumbraCos)"));
    auto uniforms = reflect(program);

    WebGLLights lights;
    auto spot = std::make_shared<SpotLight>(Value(0xffffff));
    // The light starts without a distance. The set-up of the lights has to turn this into the
    // number 0.0, because the float setter accepts no empty value.
    ASSERT_FALSE(spot->distance.has_value());
    std::vector<std::shared_ptr<Light>> list{spot};
    lights.setup(list);
    Uniforms values;
    values.set("spotLights", Uniform::of(Value(lights.state.spot)));
    values.set("ambientLightColor", Uniform::of(Value(lights.state.ambient)));
    const UniformSeq seq = WebGLUniforms::seqWithValue(uniforms->seq, values);
    ASSERT_EQ(seq.size(), 2u);
    WebGLUniforms::upload(*gl, seq, values, textures.get());
    // The shader's structure is nested in an array, so its full path is used to ask GL for the
    // location that the log will show.
    const int32_t distance = gl->getUniformLocation(program.program(), "spotLights[0].distance");
    bool sent = false;
    // The other float members go out through the same call, so the one for distance is picked out
    // by its location. It is sent although it is zero, because an unused cache is empty and not
    // filled with zeros.
    for (const std::string& call : gl->callsOf("uniform1f")) {
        sent = sent || call == "uniform1f(" + std::to_string(distance) + ", 0.0)";
    }
    EXPECT_TRUE(sent) << "distance 0 reached GL";
    EXPECT_EQ(gl->count("uniform3fv"), 1) << "the ambient list goes as one vec3";

    // The second upload finds every value in the caches.
    gl->clear();
    // Nothing in the light state changed between the two uploads, so each leaf compares equal and
    // holds its call back.
    WebGLUniforms::upload(*gl, seq, values, textures.get());
    EXPECT_TRUE(gl->calls().empty());
}

// --- Setters ---

class SetterTest : public WebGLUniformsTest {
protected:
    void SetUp() override {
        WebGLUniformsTest::SetUp();
        // Each uniform, and each element of each array, appears in the sum. Reading m4a[2] for
        // instance keeps all three matrices active, so the array tests see the declared sizes.
        program = std::make_unique<RawProgram>(
                gl, kVertex,
                fragment(
                        "uniform float f;\nuniform vec2 v2;\nuniform vec3 v3;\nuniform vec4 v4;\n"
                        "uniform int i1;\nuniform bool b1;\nuniform uint u1;\nuniform ivec2 iv2;\n"
                        "uniform ivec3 iv3;\nuniform uvec3 uv3;\nuniform mat2 m2;\nuniform mat3 "
                        "m3;\n"
                        "uniform mat4 m4;\nuniform mat4 m4a[3];\nuniform vec3 v3a[2];\n"
                        "uniform float fa[3];\nuniform int ia[2];\nuniform sampler2D s1;\n"
                        "uniform sampler2D s2;\nuniform sampler2D sa[2];\nuniform samplerCube sc;\n"
                        "uniform sampler2DArray s2a;\nuniform sampler3D s3;\n",
                        "vec4(f) + vec4(v2, 0.0, 0.0) + vec4(v3, 0.0) + v4"
                        " + vec4(float(i1) + float(b1) + float(u1))"
                        " + vec4(vec2(iv2), vec2(iv3.xy)) + vec4(vec3(uv3), 0.0)"
                        " + vec4(m2[0], m2[1]) + vec4(m3[0], 0.0) + m4[0]"
                        " + m4a[0][0] + m4a[1][0] + m4a[2][0] + vec4(v3a[0] + v3a[1], 0.0)"
                        " + vec4(fa[0] + fa[1] + fa[2]) + vec4(float(ia[0] + ia[1]))"
                        " + texture(s1, vec2(0.0)) + texture(s2, vec2(0.0))"
                        " + texture(sa[0], vec2(0.0)) + texture(sa[1], vec2(0.0))"
                        " + texture(sc, vec3(1.0)) + texture(s2a, vec3(0.0))"
                        " + texture(s3, vec3(0.0))"));
        uniforms = reflect(*program);
    }

    // The textures go along with every value. Plain setters have no need of them, but sampler
    // setters take their units from them.
    void set(const std::string& name, const Value& value) {
        uniforms->setValue(*gl, name, value, textures.get());
    }
    std::string loc(const std::string& name) { return std::to_string(locationOf(*uniforms, name)); }

    // Held as a member so that the program still exists while the tests set values on its
    // uniforms.
    std::unique_ptr<RawProgram> program;
    std::unique_ptr<WebGLUniforms> uniforms;
};

TEST_F(SetterTest, PlainSettersKeepBackUnchangedValues) {
    struct Step {
        const char* name;
        const char* uniform;
        Value value;
        const char* operation;
        // A running total, since the log is not cleared between steps. The steps therefore depend
        // on their order, and uniforms that share an operation share its count: b1 makes two
        // uniform1i calls, so the first one for i1 is the third.
        int64_t calls; // the operation's calls after this step
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto colour = Value::of(math::Color(0.25, 0.5, 0.75));
    // For f, 1 is sent, 1.0 equals it and is not, 2.5 is sent, and NaN is sent twice because it
    // never equals the cached entry. For b1, the number 1 after true goes again, as the cache
    // tells booleans from numbers. A colour given to v4 is cached with alpha 1, so the equal
    // vector4 stays back.
    const Step steps[] = {
            {"a number", "f", 1, "uniform1f", 1},
            {"the same number as a real", "f", 1.0, "uniform1f", 1},
            {"another number", "f", 2.5, "uniform1f", 2},
            {"NaN", "f", nan, "uniform1f", 3},
            {"NaN again", "f", nan, "uniform1f", 4},
            {"a vector2", "v2", Value::of(math::Vector2(1, 2)), "uniform2f", 1},
            {"an equal vector2", "v2", Value::of(math::Vector2(1, 2)), "uniform2f", 1},
            {"a colour to vec3", "v3", colour, "uniform3f", 1},
            {"an equal vector3", "v3", Value::of(math::Vector3(0.25, 0.5, 0.75)), "uniform3f", 1},
            {"a list of reals to vec3", "v3", kit::List{0.5, 0.5, 0.5}, "uniform3fv", 1},
            {"the same list", "v3", kit::List{0.5, 0.5, 0.5}, "uniform3fv", 1},
            {"a colour to vec4", "v4", colour, "uniform4f", 1},
            {"a vector4 of the colour with alpha 1", "v4",
             Value::of(math::Vector4(0.25, 0.5, 0.75, 1.0)), "uniform4f", 1},
            {"true", "b1", true, "uniform1i", 1},
            {"true again", "b1", true, "uniform1i", 1},
            {"1 after true", "b1", 1, "uniform1i", 2},
            {"an int", "i1", 3, "uniform1i", 3},
            {"a uint", "u1", 7, "uniform1ui", 1},
            {"the same uint", "u1", 7, "uniform1ui", 1},
            {"an ivec2 from a vector2", "iv2", Value::of(math::Vector2(4, 5)), "uniform2iv", 1},
            {"an ivec2 always goes", "iv2", Value::of(math::Vector2(4, 5)), "uniform2iv", 2},
            {"an ivec3 from integers", "iv3", kit::List{1, 2, 3}, "uniform3iv", 1},
            {"the same ivec3", "iv3", kit::List{1, 2, 3}, "uniform3iv", 1},
            {"a uvec3", "uv3", kit::List{1, 2, 3}, "uniform3uiv", 1},
            {"a mat2", "m2", kit::List{1.0, 0.0, 0.0, 1.0}, "uniformMatrix2fv", 1},
            {"the same mat2", "m2", kit::List{1.0, 0.0, 0.0, 1.0}, "uniformMatrix2fv", 1},
            {"a mat3", "m3", Value::of(math::Matrix3()), "uniformMatrix3fv", 1},
            {"an equal mat3", "m3", Value::of(math::Matrix3()), "uniformMatrix3fv", 1},
            {"a mat4", "m4", Value::of(math::Matrix4()), "uniformMatrix4fv", 1},
            {"an equal mat4", "m4", Value::of(math::Matrix4()), "uniformMatrix4fv", 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        set(s.uniform, s.value);
        // A step that should be held back shows as an unchanged total, so both a missing and a
        // surplus call fail here under the step's name.
        EXPECT_EQ(gl->count(s.operation), s.calls);
    }
    // The logged arguments are checked on the first call of each kind. The colour has three
    // components, and the fourth argument, 1.0, is added by the setter.
    EXPECT_EQ(gl->callsOf("uniform4f")[0], "uniform4f(" + loc("v4") + ", 0.25, 0.5, 0.75, 1.0)");
    EXPECT_EQ(gl->callsOf("uniform3f")[0], "uniform3f(" + loc("v3") + ", 0.25, 0.5, 0.75)");
    // The vector holds reals, but the call carries the integers 4 and 5, so the setter converts
    // before sending.
    EXPECT_EQ(gl->callsOf("uniform2iv")[0], "uniform2iv(" + loc("iv2") + ", 1, [4, 5])");
    EXPECT_EQ(gl->callsOf("uniform1ui")[0], "uniform1ui(" + loc("u1") + ", 7)");
}

// The renderer's per-draw matrices skip the value but not the cache: only a plain leaf of the
// matrix's own type takes them, a matrix the value path uploaded is not sent again (nor the
// reverse), and a NaN element is sent every time.
TEST_F(SetterTest, MatricesSetDirectlyShareTheLeafCache) {
    const auto node = [&](const char* name) { return uniforms->find(std::string(name)); };
    // The function hands back the leaf it was given, not a copy, so what is set through it changes
    // the cache the tree uses.
    EXPECT_EQ(matrixLeaf<math::Matrix4>(node("m4")), node("m4"));
    EXPECT_EQ(matrixLeaf<math::Matrix3>(node("m3")), node("m3"));
    for (const char* other : {"m3", "m4a", "v4", "f"}) {
        SCOPED_TRACE(other);
        // m4a has the right element type but is an array leaf, m3 is a matrix of another size, and
        // v4 and f are no matrices. Each must give null, so that the caller takes the value path.
        EXPECT_EQ(matrixLeaf<math::Matrix4>(node(other)), nullptr);
    }
    // Null is accepted, so the result of a lookup that found nothing can be passed straight in.
    EXPECT_EQ(matrixLeaf<math::Matrix4>(nullptr), nullptr);

    math::Matrix4 m;
    m.elements[12] = 3;
    set("m4", Value::of(m));
    setMatrix(*node("m4"), *gl, m);
    // The value path sent the matrix and filled the cache. The direct call then compares equal, so
    // the total stays at 1.
    EXPECT_EQ(gl->count("uniformMatrix4fv"), 1);
    m.elements[13] = 4;
    setMatrix(*node("m4"), *gl, m);
    set("m4", Value::of(m));
    // This time the direct call goes first and sends the change in element 13. The value path
    // finds it cached, so two calls add only one to the total.
    EXPECT_EQ(gl->count("uniformMatrix4fv"), 2);
    m.elements[0] = std::numeric_limits<float>::quiet_NaN();
    setMatrix(*node("m4"), *gl, m);
    setMatrix(*node("m4"), *gl, m);
    // Both calls with the NaN element go through, which takes the total from 2 to 4.
    EXPECT_EQ(gl->count("uniformMatrix4fv"), 4);

    // The same sharing for the smaller matrix, starting with the direct call on a cache that is
    // still empty.
    math::Matrix3 n;
    setMatrix(*node("m3"), *gl, n);
    set("m3", Value::of(n));
    EXPECT_EQ(gl->count("uniformMatrix3fv"), 1);
}

TEST_F(SetterTest, ValuesOfTheWrongKindFailBeforeAnyGlCall) {
    struct Bad {
        const char* uniform;
        Value value;
    };
    // The lists for v3 and iv3 mirror each other: a float vector refuses a list of integers, and
    // an integer vector refuses a list of reals. The others fail on the kind or the length, such
    // as two numbers for a vec4.
    const Bad bad[] = {
            {"f", true},
            {"v2", 1.0},
            {"v3", kit::List{1, 2, 3}},
            {"v3", Value::of(math::Vector4())},
            {"v4", kit::List{1.0, 2.0}},
            {"s1", 3},
            {"m4", Value::of(math::Matrix3())},
            {"iv3", kit::List{1.0, 2.0, 3.0}},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(std::string(b.uniform) + " <- " + kit::valueText(b.value));
        EXPECT_THROW(set(b.uniform, b.value), kit::Error);
    }
    EXPECT_TRUE(gl->calls().empty());
    // The cache was left alone: a good value afterwards still goes.
    set("f", 0.0);
    // Zero is a telling value here. It would be held back if the refused boolean had been cached
    // as a number, or if an empty cache counted as zero.
    EXPECT_EQ(gl->count("uniform1f"), 1);
}

TEST_F(SetterTest, SamplersTakeUnitsInOrderAndNullBindsTheEmptyTexture) {
    // Units are handed out in the order of the calls, starting from 0 after a reset, so the unit
    // numbers expected below depend on it.
    textures->resetTextureUnits();
    // A 1x1 texture with pixels gets a GL texture of its own on upload.
    auto pixels = std::make_shared<zgl::Uint8Array>(4);
    auto texture = std::make_shared<DataTexture>(pixels, 1, 1);
    texture->setNeedsUpdate(true);
    set("s1", Value());
    set("s2", Value(texture));
    EXPECT_EQ(gl->callsOf("uniform1i"),
              (Names{"uniform1i(" + loc("s1") + ", 0)", "uniform1i(" + loc("s2") + ", 1)"}));
    const Names binds = gl->callsOf("bindTexture");
    // At least two binds, not exactly two, since uploading a texture may bind more often than
    // once. The first entry belongs to the null value and the last one to the real texture.
    ASSERT_GE(binds.size(), 2u);
    // Null binds the empty texture, which never gets a GL texture: unit 0 shows what a texture
    // without one shows, unlike the uploaded texture's.
    const std::string emptyBind = binds.front();
    EXPECT_NE(binds.back(), emptyBind);
    textures->resetTextureUnits();
    // Another unit is made active, so the next call has to return to unit 0 by itself before it
    // binds.
    state->activeTexture(C::TEXTURE0 + 5);
    state->bindTexture(C::TEXTURE_2D, 0);
    gl->clear();
    set("s1", Value());
    EXPECT_EQ(gl->callsOf("bindTexture"), (Names{emptyBind}));
    // One shared object stands in for every null, and its version of 0 shows that it was not
    // marked for an upload.
    EXPECT_EQ(emptyTexture(), emptyTexture());
    EXPECT_EQ(emptyTexture()->version, 0);

    // Same units next draw: no uniform1i, but the binds happen again.
    textures->resetTextureUnits();
    gl->clear();
    set("s1", Value());
    set("s2", Value(texture));
    // After the reset s1 and s2 get units 0 and 1 again, which their leaves have cached. Without
    // the reset they would get other units, and the numbers would have to be sent again.
    EXPECT_EQ(gl->count("uniform1i"), 0);

    // Every kind of sampler takes its own empty texture for null.
    textures->resetTextureUnits();
    gl->clear();
    set("sc", Value());
    set("s2a", Value());
    set("s3", Value());
    // These three leaves have not been set before, so their caches are empty and each sends its
    // unit once.
    EXPECT_EQ(gl->count("uniform1i"), 3);
    EXPECT_NE(dynamic_cast<CubeTexture*>(emptyCubeTexture().get()), nullptr);
    EXPECT_NE(dynamic_cast<DataArrayTexture*>(emptyArrayTexture().get()), nullptr);
    EXPECT_NE(dynamic_cast<Data3DTexture*>(empty3dTexture().get()), nullptr);
}

TEST_F(SetterTest, SamplerArraysSendTheirUnitsOnEveryCall) {
    textures->resetTextureUnits();
    set("sa", kit::List{Value(), Value(std::make_shared<Texture>())});
    set("sa", kit::List{Value(), Value()});
    // The units are not reset between the two calls, so the first takes 0 and 1 and the second 2
    // and 3. A null element takes up a unit like any other.
    EXPECT_EQ(gl->callsOf("uniform1iv"), (Names{"uniform1iv(" + loc("sa") + ", [0, 1])",
                                                "uniform1iv(" + loc("sa") + ", [2, 3])"}));
    EXPECT_THROW(set("sa", kit::List{Value(), 5}), kit::TypeError);
    // The bad element is found before the units are sent, so the failed call adds nothing to the
    // count.
    EXPECT_EQ(gl->count("uniform1iv"), 2);
}

TEST_F(SetterTest, ArraySettersFlattenIntoReusedScratchArrays) {
    kit::List matrices{Value::of(math::Matrix4()), Value::of(math::Matrix4()),
                       Value::of(math::Matrix4())};
    set("m4a", matrices);
    set("m4a", matrices);
    EXPECT_EQ(gl->count("uniformMatrix4fv"), 2) << "arrays keep no cache";
    auto scratch = flatten(matrices, 3, 16);
    // Three matrices of 16 elements make 48.
    EXPECT_EQ(scratch->length(), 48);
    // Because the array is shared, its contents last only until the next call that flattens to the
    // same length. A caller that wants to keep them must copy them.
    EXPECT_EQ(flatten(matrices, 3, 16), scratch) << "one array per length";
    matrices[1].get<math::Matrix4>()->elements[5] = 9;
    // The scratch array is filled anew on each call, so a change inside a matrix shows up. Element
    // 5 of the second matrix lands at 16 + 5 = 21.
    EXPECT_EQ((*flatten(matrices, 3, 16))[16 + 5], 9.0);

    set("v3a", kit::List{Value::of(math::Vector3(1, 2, 3)), Value::of(math::Vector3(4, 5, 6))});
    // The vectors are laid end to end in list order, so two of three components give six numbers
    // in a single call.
    EXPECT_EQ(gl->callsOf("uniform3fv").back(),
              "uniform3fv(" + loc("v3a") + ", [1.0, 2.0, 3.0, 4.0, 5.0, 6.0])");
    set("fa", kit::List{1, 2.5, 3});
    // Integers mixed into the list reach a float array as reals: 1 and 3 are logged as 1.0 and
    // 3.0.
    EXPECT_EQ(gl->callsOf("uniform1fv").back(), "uniform1fv(" + loc("fa") + ", [1.0, 2.5, 3.0])");
    set("ia", kit::List{4, 5});
    EXPECT_EQ(gl->callsOf("uniform1iv").back(), "uniform1iv(" + loc("ia") + ", [4, 5])");

    // A number list goes whole into a new array; too short a list or a colour cannot be flattened.
    auto numbers = flatten(kit::List{1.0, 2.0, 3.0, 4.0}, 1, 4);
    // The first array is still held while the second is made, so different addresses prove that
    // they are two arrays and not the shared scratch one.
    EXPECT_NE(numbers, flatten(kit::List{1.0, 2.0, 3.0, 4.0}, 1, 4));
    // An empty list is refused even when zero elements are asked for.
    EXPECT_THROW(flatten(kit::List{}, 0, 3), kit::RangeError);
    // The list holds one vector where two are asked for. The missing one is an error and is not
    // filled with zeros.
    EXPECT_THROW(flatten(kit::List{Value::of(math::Vector3())}, 2, 3), kit::RangeError);
    EXPECT_THROW(flatten(kit::List{Value::of(math::Color())}, 1, 3), kit::TypeError);
    // The element has to fit the block size exactly: four components are not cut down to three.
    EXPECT_THROW(flatten(kit::List{Value::of(math::Vector4())}, 1, 3), kit::TypeError);
}

} // namespace
} // namespace lib3d::test
