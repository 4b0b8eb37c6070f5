// The parser core: the dependency cache and its dispatch, the hook walks, the marks placed before
// loading, shared-object references, unique node names and the user-data operations.
#include "GltfFixture.h"
#include "kit/Console.h"
#include "kit/Json.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/loaders/gltf/GLTFRegistry.h"

#include <gtest/gtest.h>

namespace {

using namespace gltftest;
using lib3d::loaders::GLTFExtension;
using loadertest::errorText;

// Checks how the parser finds, caches and hands out the parts of a document, on tiny documents
// written as JSON text. Requests go through getDependency() or the fixture's dependency(), and
// plugins set on the parser can answer before it reads the document itself. Marking comes before
// loading, because the use counts it gathers decide later whether an object is shared or cloned.
// Caches, plugins and used names live on the parser, so tests and the cases of a table open
// parsers of their own. The user-data functions and the registry are tested without a parser.
const std::string kOneAccessor = R"({"asset":{"version":"2.0"},
    "buffers":[{"uri":"data:application/octet-stream;base64,AACAPwAAAEAAAEBA"}],
    "bufferViews":[{"buffer":0,"byteLength":12}],
    "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"SCALAR"}],
    "textures":[{}]})";

class GLTFParserTest : public GltfFixture {};

// Missing parts still have their keys in the result: the lists are empty and the scene is an
// absent value, so a caller can read them without first checking for the key.
TEST_F(GLTFParserTest, EmptyDocumentGivesEmptyListsAndNoScene) {
    const auto parser = parserOf(R"({"asset":{"version":"2.0"},"extras":{"a":1}})");
    const kit::Map result = valueOf(parser->parse());
    EXPECT_TRUE(result.find("scene")->isAbsent());
    for (const auto* key : {"scenes", "animations", "cameras"}) {
        EXPECT_TRUE(result.find(key)->asList().empty()) << key;
    }
    EXPECT_EQ(kit::valueText(*result.find("asset")), "{version: 2.0}");
    // The result carries the parser that made it, the same object and not a copy.
    EXPECT_EQ(result.find("parser")->as<GLTFParser>(), parser);
    // Extras at the top level of the document end up as user data of the whole result.
    EXPECT_EQ(kit::valueText(*result.find("userData")), "{a: 1}");
}

// Accessor 0 reads buffer view 0, which reads buffer 0, so one request fills three cache entries.
// The numbers fit together: three floats of 4 bytes are the 12 bytes of the view.
TEST_F(GLTFParserTest, DependencyCacheAnswersTheSameObject) {
    const auto parser = parserOf(kOneAccessor);
    const kit::Value first = dependency(*parser, "accessor", 0);
    const kit::Value second = dependency(*parser, "accessor", 0);
    ASSERT_TRUE(first.isObject());
    // Identity compares the objects themselves; equal contents loaded twice would not pass.
    EXPECT_EQ(first.identity(), second.identity());
    EXPECT_EQ(parser->cache.get("accessor:0").identity(), first.identity());
    EXPECT_FALSE(parser->cache.get("bufferView:0").isAbsent());
    EXPECT_FALSE(parser->cache.get("buffer:0").isAbsent());

    // The list of a kind is cached under the bare type.
    const kit::List all = valueOf(parser->getDependencies("accessor"));
    ASSERT_EQ(all.size(), 1u);
    // The list reuses the accessor that is already cached instead of loading it again.
    EXPECT_EQ(all[0].identity(), first.identity());
    EXPECT_TRUE(parser->cache.get("accessor").isList());

    // An unknown type and an index that does not exist fail with different messages. The document
    // has no scenes list at all, and that reads the same as an index past the end.
    EXPECT_EQ(dependencyError(*parser, "wheel", 0), "GLTFParser getDependency Unknown type: wheel");
    EXPECT_EQ(dependencyError(*parser, "accessor", 1),
              "LIB3D.GLTFLoader: accessor 1 does not exist");
    EXPECT_EQ(dependencyError(*parser, "scene", 0), "LIB3D.GLTFLoader: scene 0 does not exist");
}

// The cache holds finished values, not loads under way. The second request finds nothing yet and
// starts a load of its own, and the one that ends last overwrites the entry. A caller that needs
// one shared object has to wait for the first answer before asking again.
TEST_F(GLTFParserTest, OverlappingRequestsLoadTwiceAndTheLastStays) {
    const auto parser = parserOf(kOneAccessor);
    auto a = parser->getDependency("accessor", 0);
    auto b = parser->getDependency("accessor", 0);
    settle();
    ASSERT_TRUE(a.isReady() && b.isReady());
    EXPECT_NE(a.get().identity(), b.get().identity());
    EXPECT_EQ(parser->cache.get("accessor:0").identity(), b.get().identity());
}

// Plugins answer first in registration order for _invokeOne; the parser answers first for
// _invokeAll; empty hooks are skipped and an absent answer passes on.
TEST_F(GLTFParserTest, HookWalks) {
    const auto parser = parserOf(kOneAccessor);
    std::vector<std::string> asked;
    // Builds a plugin that notes each call in asked. Without an answer its texture hook gives an
    // empty value, which means that the next plugin is to be asked. The name and answer are
    // captured by copy because the hooks outlive this call.
    const auto plugin = [&](const std::string& name, std::optional<std::string> answer) {
        auto p = std::make_shared<GLTFExtension>(name);
        p->loadTexture = [&asked, name, answer](int64_t) {
            asked.push_back(name);
            return kit::readyFuture(answer ? kit::Value(*answer) : kit::Value());
        };
        p->_markDefs = [&asked, name] {
            asked.push_back(name + " marks");
            return kit::readyFuture(kit::Value(name));
        };
        return p;
    };
    parser->plugins.set("silent", plugin("silent", std::nullopt));
    // This one has no hooks at all, and the walks have to step over it.
    parser->plugins.set("hookless", std::make_shared<GLTFExtension>("hookless"));
    parser->plugins.set("answers", plugin("answers", "texture"));
    parser->plugins.set("late", plugin("late", "other"));

    // The texture entry of the document is an empty object, so this text can only come from a
    // plugin.
    EXPECT_EQ(kit::valueText(dependency(*parser, "texture", 0)), "texture");
    // The walk stops at the first real answer, so "late" is never asked.
    EXPECT_EQ(asked, (std::vector<std::string>{"silent", "answers"}));

    asked.clear();
    // The caller checks whether the hook is set; a default future tells the walk that there is
    // nothing to wait for.
    const kit::List marks = valueOf(parser->_invokeAll([](GLTFExtension& e) {
        return e._markDefs ? e._markDefs() : kit::Future<kit::Value>();
    }));
    // The parser's own marks answer nothing; then the plugins in order.
    EXPECT_EQ(asked, (std::vector<std::string>{"silent marks", "answers marks", "late marks"}));
    // The parser and four plugins are walked, but "hookless" and the parser add no entry, which
    // leaves three.
    EXPECT_EQ(marks.size(), 3u);

    // A buffer view hook of a plugin wins over the parser's own reading.
    auto views = std::make_shared<GLTFExtension>("views");
    views->loadBufferView = [](int64_t) {
        return kit::readyFuture(lib3d::loaders::bytesValue(platform::shareBytes({1, 2, 3})));
    };
    parser->plugins.set("views", views);
    // The view in the document has 12 bytes, so a size of 3 proves the plugin answered. This has
    // to be the first request for the view, or the cache would answer instead.
    EXPECT_EQ(lib3d::loaders::bytesOf(dependency(*parser, "bufferView", 0))->size(), 3u);
}

// Answers still pending when asked: each walk waits for them one at a time and asks the rest in
// the same order; a hook that throws, before or after a wait, fails the walk through its future.
TEST_F(GLTFParserTest, HookWalksWaitForPendingAnswersAndCarryFailures) {
    // The plugins are named by their position, so askedOne and askedAll list the positions each
    // walk is expected to reach.
    struct Case {
        std::vector<std::string> answers; // "-": nothing, "!": throws, else the text answered
        std::vector<std::string> askedOne, askedAll;
        std::string one, all, error;
    };
    // In the first case _invokeOne passes over plugin 0, takes "b" from plugin 1 and stops, while
    // _invokeAll goes on to plugin 2 and keeps "b" and "c". The last two cases throw, one before
    // any wait and one after it.
    const std::vector<Case> cases = {
            {{"-", "b", "c"}, {"0", "1"}, {"0", "1", "2"}, "b", "[b, c]", ""},
            {{"-", "-"}, {"0", "1"}, {"0", "1"}, "", "[]", ""},
            {{"!", "b"}, {"0"}, {"0"}, "", "", "boom"},
            {{"-", "!", "c"}, {"0", "1"}, {"0", "1"}, "", "", "boom"},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE("case " + std::to_string(k));
        const auto parser = parserOf(kOneAccessor);
        std::vector<std::string> asked;
        // Every answer waits on a completer, settled below in the order asked.
        std::vector<std::pair<kit::Completer<kit::Value>, kit::Value>> waiting;
        for (size_t i = 0; i < c.answers.size(); ++i) {
            auto p = std::make_shared<GLTFExtension>(std::to_string(i));
            p->_markDefs = [&asked, &waiting, name = p->name,
                            answer = c.answers[i]]() -> kit::Future<kit::Value> {
                asked.push_back(name);
                // The exception leaves the hook directly, before there is a future, so the walk
                // itself has to turn it into a failed one.
                if (answer == "!") {
                    throw kit::FormatError("boom");
                }
                kit::Completer<kit::Value> completer;
                // The completer is kept here and its future goes to the walk, which stays pending
                // until settleWaiting completes it.
                waiting.emplace_back(completer, answer == "-" ? kit::Value() : kit::Value(answer));
                return completer.future();
            };
            parser->plugins.set(p->name, p);
        }
        // The parser's own marks answer nothing at once, after the plugins for _invokeOne.
        const auto hook = [](GLTFExtension& e) {
            return e._markDefs ? e._markDefs() : kit::Future<kit::Value>();
        };
        const auto settleWaiting = [&] {
            // Completing one answer can let the walk ask the next plugin, which adds to the list,
            // so this runs until the list is empty and not over a fixed count.
            while (!waiting.empty()) {
                // The entry is copied out and erased before it is completed, because a new entry
                // added meanwhile could move the vector's storage.
                auto [completer, value] = waiting.front();
                waiting.erase(waiting.begin());
                completer.complete(value);
            }
            settle();
        };

        auto one = parser->_invokeOne(hook);
        settleWaiting();
        EXPECT_EQ(asked, c.askedOne);
        if (c.error.empty()) {
            // An empty expected text stands for no answer at all, which prints as null.
            EXPECT_EQ(kit::valueText(valueOf(one)), c.one.empty() ? "null" : c.one);
        } else {
            EXPECT_EQ(loadertest::errorText(one), c.error);
        }

        // The second walk asks the same plugins, so the record has to start empty.
        asked.clear();
        auto all = parser->_invokeAll(hook);
        settleWaiting();
        EXPECT_EQ(asked, c.askedAll);
        if (c.error.empty()) {
            EXPECT_EQ(kit::valueText(kit::Value(valueOf(all))), c.all);
        } else {
            EXPECT_EQ(loadertest::errorText(all), c.error);
        }
    }
}

// Nodes 0 and 1 use mesh 0, node 2 uses mesh 1, and nodes 3 and 4 use camera 0. The joints are
// nodes 4 and 5; 4.0 is accepted as an index because it is a whole number.
TEST_F(GLTFParserTest, MarksArePlacedBeforeLoading) {
    const auto parser = parserOf(R"({"asset":{"version":"2.0"},
        "nodes":[{"mesh":0,"skin":0},{"mesh":0},{"mesh":1},{"camera":0},{"camera":0},{}],
        "meshes":[{"primitives":[]},{"primitives":[]}],
        "cameras":[{"type":"perspective"}],
        "skins":[{"joints":[4.0,5]}]})");
    parser->markDefs();
    // The marks are written into the document itself, where the later loading steps can read them.
    const auto& nodes = parser->document().find("nodes")->asList();
    EXPECT_TRUE(nodes[4].asMap().find("isBone")->asBool());
    EXPECT_TRUE(nodes[5].asMap().find("isBone")->asBool());
    EXPECT_FALSE(nodes[0].asMap().contains("isBone"));
    const auto& meshes = parser->document().find("meshes")->asList();
    // Node 0 has both a mesh and a skin, which marks mesh 0. The mark belongs to the mesh, so it
    // holds for node 1 too, although that node has no skin.
    EXPECT_TRUE(meshes[0].asMap().find("isSkinnedMesh")->asBool());
    EXPECT_FALSE(meshes[1].asMap().contains("isSkinnedMesh"));
    // Each entry is a mesh index with the number of nodes that use it.
    EXPECT_EQ(parser->meshCache.refs, (std::map<int64_t, int64_t>{{0, 2}, {1, 1}}));
    EXPECT_EQ(parser->cameraCache.refs, (std::map<int64_t, int64_t>{{0, 2}}));

    struct Case {
        std::string body;
        std::string error;
    };
    // The messages are compared whole: they name the node or skin at fault and, for a bad number,
    // the key and the value. A joint of 0.5 is refused where 4.0 above was accepted.
    const std::vector<Case> bad = {
            {R"("nodes":[{}],"skins":[{"joints":[1]}])",
             "LIB3D.GLTFLoader: skin 0: node 1 does not exist"},
            {R"("nodes":[{}],"skins":[{"joints":[0.5]}])",
             "LIB3D.GLTFLoader: skin 0: \"joint\" is not a valid non-negative integer (0.5)"},
            {R"("nodes":[{"mesh":-1}])",
             "LIB3D.GLTFLoader: node 0: \"mesh\" is not a valid non-negative integer (-1)"},
            {R"("nodes":[{"mesh":0}])", "LIB3D.GLTFLoader: node 0: mesh 0 does not exist"},
            {R"("nodes":[{"camera":2}],"cameras":[{}])",
             "LIB3D.GLTFLoader: node 0: camera 2 does not exist"},
            {R"("nodes":{})", "LIB3D.GLTFLoader: \"nodes\" is not a list"},
            {R"("nodes":[[]])", "LIB3D.GLTFLoader: node 0 is not an object"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.body);
        const auto p = parserOf(R"({"asset":{"version":"2.0"},)" + c.body + "}");
        EXPECT_EQ(errorText(valueOfOrError(p)), c.error);
    }
}

// All uses have to be counted before the first object is handed out, since the count decides
// between cloning and passing the object on.
TEST_F(GLTFParserTest, SharedObjectsAreClonedPerUse) {
    GLTFParser::RefCache refs;
    const auto owner = parserOf(R"({"asset":{"version":"2.0"}})");
    GLTFParser& parser = *owner;
    parser._addNodeRef(refs, 0);
    parser._addNodeRef(refs, 0);
    parser._addNodeRef(refs, 1);
    // A node without a mesh or camera has no index, and that has to be accepted.
    parser._addNodeRef(refs, std::nullopt);
    auto shared = std::make_shared<lib3d::Object3D>();
    shared->name = "Wheel";
    auto single = std::make_shared<lib3d::Object3D>();
    auto a = parser._getNodeRef(refs, 0, shared);
    auto b = parser._getNodeRef(refs, 0, shared);
    // With two uses neither caller gets the shared object itself; both get clones, numbered from 0
    // in the order of the calls.
    EXPECT_NE(a, shared);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->name, "Wheel_instance_0");
    EXPECT_EQ(b->name, "Wheel_instance_1");
    // A single use needs no clone, so the object comes back as it is.
    EXPECT_EQ(parser._getNodeRef(refs, 1, single), single);
}

TEST_F(GLTFParserTest, UniqueNodeNames) {
    const auto parser = parserOf(R"({"asset":{"version":"2.0"}})");
    EXPECT_EQ(parser->createUniqueName("left arm"), "left_arm");
    EXPECT_EQ(parser->createUniqueName("left arm"), "left_arm_1");
    // Names are compared after cleaning: the tab becomes an underscore like the space, so this is
    // the third "left_arm".
    EXPECT_EQ(parser->createUniqueName("left\tarm"), "left_arm_2");
    // These characters are dropped, not replaced by underscores.
    EXPECT_EQ(parser->createUniqueName("a.b[c]:d/e"), "abcde");
    EXPECT_EQ(parser->createUniqueName(std::nullopt), "");
    // The missing name above has already taken the empty text, so an empty name counts as a repeat
    // and gets a suffix.
    EXPECT_EQ(parser->createUniqueName(""), "_1");
    // A name taken as given is skipped when it comes up as a suffix.
    EXPECT_EQ(parser->createUniqueName("wheel_1"), "wheel_1");
    EXPECT_EQ(parser->createUniqueName("wheel"), "wheel");
    // The first suffix to try would give "wheel_1", which is taken, so the count moves on to 2.
    EXPECT_EQ(parser->createUniqueName("wheel"), "wheel_2");
    EXPECT_EQ(parser->createUniqueName("wheel_3"), "wheel_3");
    // The same happens again: "wheel_3" was taken directly, so the next repeat gets 4.
    EXPECT_EQ(parser->createUniqueName("wheel"), "wheel_4");
    // A hostile name of 100,000 characters is sanitized without trouble.
    const std::string longName(100000, ' ');
    EXPECT_EQ(parser->createUniqueName(longName), std::string(100000, '_'));
}

TEST_F(GLTFParserTest, UserDataOperations) {
    using lib3d::loaders::addUnknownExtensionsToUserData;
    using lib3d::loaders::assignExtrasToUserData;
    // The key alone makes an extension known; its object may be null.
    lib3d::loaders::GLTFExtensionMap known;
    known.set("KHR_lights_punctual", nullptr);
    const kit::Map definition =
            kit::parseJson(R"({"extras":{"a":1,"b":[2]},"extensions":{"EXT_x":{"v":1},
                "KHR_lights_punctual":{"light":0},"EXT_y":true}})")
                    .asMap();
    kit::Map userData{{"a", 0}, {"keep", "yes"}};
    assignExtrasToUserData(userData, definition);
    addUnknownExtensionsToUserData(known, userData, definition);
    // Extras overwrite the existing "a" and leave "keep" alone. The known extension is left out,
    // and the unknown ones are gathered under gltfExtensions, even one whose value is not an
    // object.
    EXPECT_EQ(kit::valueText(kit::Value(userData)),
              "{a: 1, keep: yes, b: [2], gltfExtensions: {EXT_x: {v: 1}, EXT_y: true}}");

    kit::ConsoleCapture console;
    kit::Map other;
    assignExtrasToUserData(other, kit::parseJson(R"({"extras":"text"})").asMap());
    assignExtrasToUserData(other, kit::parseJson(R"({"extras":null})").asMap());
    EXPECT_TRUE(other.empty());
    // The text is dropped with a warning and null is dropped silently, so there is a single line
    // for the two calls.
    EXPECT_EQ(console.lines(),
              std::vector<std::string>{"LIB3D.GLTFLoader: Ignoring primitive type .extras, text"});
}

TEST_F(GLTFParserTest, Registry) {
    lib3d::loaders::GLTFRegistry registry;
    registry.add("a", 1);
    EXPECT_EQ(registry.get("a"), kit::Value(1));
    registry.remove("a");
    EXPECT_TRUE(registry.get("a").isAbsent());
    registry.add("b", 2);
    registry.removeAll();
    EXPECT_TRUE(registry.entries.empty());

    // A definition's key names one entry whichever way it is given; texts that only look like one
    // are keys of their own.
    registry.add("accessor:3", 3);
    EXPECT_EQ(registry.get("accessor", 3), kit::Value(3));
    registry.add("node", 2, 20);
    EXPECT_EQ(registry.get("node:2"), kit::Value(20));
    // Near misses of the key "accessor:3": a leading zero, a sign, a trailing space, another kind,
    // negative numbers and a number too large for 64 bits. Reading any of them as a number too
    // freely would mix it up with a real entry.
    for (const std::string other :
         {"accessor:03", "accessor:+3", "accessor:3 ", "accessors:3", "accessor:-3", "accessor:-0",
          "accessor:99999999999999999999"}) {
        SCOPED_TRACE(other);
        EXPECT_TRUE(registry.get(other).isAbsent());
        registry.add(other, 7);
        EXPECT_EQ(registry.get(other), kit::Value(7));
        // Storing under the similar text must leave the entry of accessor 3 untouched.
        EXPECT_EQ(registry.get("accessor", 3), kit::Value(3));
    }
    registry.add("light", 4, 40);
    EXPECT_EQ(registry.get("light:4"), kit::Value(40));
    registry.remove("accessor:3");
    EXPECT_TRUE(registry.get("accessor", 3).isAbsent());
    // Clearing has to reach entries added by kind and index as well as those added by text.
    registry.removeAll();
    EXPECT_TRUE(registry.get("node", 2).isAbsent());
    EXPECT_TRUE(registry.get("light:4").isAbsent());
}

// The default scene: none without scenes or with a "scene" the list lacks; the rest loads.
TEST_F(GLTFParserTest, BadSceneIndexGivesNoScene) {
    // The scene text brings its own trailing comma, so the empty one still leaves valid JSON. The
    // values are an index past the end, a negative one, a fraction and none at all.
    for (const std::string scene : {R"("scene":3,)", R"("scene":-1,)", R"("scene":0.5,)", ""}) {
        SCOPED_TRACE(scene);
        const auto parser =
                parserOf(R"({"asset":{"version":"2.0"},)" + scene +
                         R"("accessors":[{"count":1,"type":"SCALAR","componentType":5126}]})");
        const kit::Map result = valueOf(parser->parse());
        // The parse itself succeeds; only the scene is absent.
        EXPECT_TRUE(result.find("scene")->isAbsent());
    }
}

} // namespace
