/*
 * Turns a glTF document into a result map of scenes, animations and cameras, building each
 * definition on request and caching the finished object. parse first lets the parser and the
 * plugins mark the document, then asks getDependencies for whole lists, which go through
 * getDependency one index at a time. Meshes, buffer views, materials and textures are built
 * through hooks that plugins may answer before the parser does. The marking step must come before
 * loading, because it counts the references that later decide whether an object is shared or
 * cloned.
 */
#include "lib3d/loaders/gltf/GLTFParser.h"

#include "kit/Errors.h"
#include "lib3d/animation/PropertyBinding.h"
#include "lib3d/core/Object3D.h"

#include <algorithm>
#include <iterator>

namespace lib3d::loaders {

// Only "mesh" has an irregular plural: "mesh" gives "meshes", while "node" gives "nodes".
std::string definitionsKey(std::string_view type) {
    return type == "mesh" ? std::string("meshes") : std::string(type) + "s";
}

namespace {

// The kinds a parse asks for on every reference, singular and plural; their place in the table is
// their slot in the parser's record of where the document keeps each list.
constexpr std::pair<std::string_view, std::string_view> kKnownKinds[] = {
        {"accessor", "accessors"},   {"bufferView", "bufferViews"},
        {"buffer", "buffers"},       {"node", "nodes"},
        {"mesh", "meshes"},          {"material", "materials"},
        {"texture", "textures"},     {"image", "images"},
        {"sampler", "samplers"},     {"skin", "skins"},
        {"animation", "animations"}, {"camera", "cameras"},
        {"scene", "scenes"}};
// kKnownKindCount is both the table's length and the value that means "not in the table", so a row
// added above needs the constant raised with it.
static_assert(std::size(kKnownKinds) == GLTFParser::kKnownKindCount);

std::shared_ptr<LoadingManager> managerOf(const GLTFParserOptions& options) {
    return options.manager ? options.manager : DefaultLoadingManager();
}

} // namespace

// The order of initialisation matters: fileLoader reads parserOptions before it is moved into
// options, and textureLoader reads the options member after it is filled. C++ follows the order of
// declaration in the class, not of this list, so the members must stay declared in that order.
GLTFParser::GLTFParser(kit::Value document, GLTFParserOptions parserOptions)
    : GLTFExtension(), fileLoader(managerOf(parserOptions)), json(std::move(document)),
      options(std::move(parserOptions)), textureLoader(managerOf(options)) {
    // The rest of the parser looks up top-level keys in the document as a map, so anything else is
    // refused at construction.
    if (!json.isMap()) {
        throw kit::FormatError("LIB3D.GLTFLoader: the document is not a JSON object");
    }
    fileLoader.setResponseType("arraybuffer");
    fileLoader.withCredentials = options.crossOrigin == "use-credentials";
    textureLoader.setCrossOrigin(options.crossOrigin);
    textureLoader.requestHeader = options.requestHeader;

    // The parser's own hooks; a plugin's answer comes first where it has one.
    _markDefs = [this] {
        markDefs();
        return kit::readyFuture(kit::Value());
    };
    // These hooks capture a plain this, which is enough because the parser itself stores them. A
    // shared pointer here would make the parser own itself and keep it from being freed.
    loadBufferView = [this](int64_t index) { return loadBufferView2(index); };
    loadMesh = [this](int64_t index) { return loadMesh2(index); };
    loadMaterial = [this](int64_t index) { return loadMaterial2(index); };
    loadTexture = [this](int64_t index) { return loadTexture2(index); };
    getMaterialType = [](int64_t) { return kit::readyFuture(kit::Value("MeshStandardMaterial")); };
    createNodeMesh = [this](int64_t index) { return createNodeMesh2(index); };
}

// --- Definitions -------------------------------------------------------------------------------

const kit::List* GLTFParser::definitions(std::string_view plural) const {
    // The search stops at kKnownKindCount when the plural is not in the table; definitionsOf takes
    // that value as a request for a plain lookup.
    size_t kind = 0;
    while (kind < kKnownKindCount && kKnownKinds[kind].second != plural) {
        ++kind;
    }
    return definitionsOf(kind, plural);
}

// Finds a top-level list, remembering for known kinds where it was. A slot holds a position
// counted from 1, and 0 means not found yet. The method is const but updates the slot.
const kit::List* GLTFParser::definitionsOf(size_t kind, std::string_view plural) const {
    const kit::Map& doc = document();
    const kit::Value* list = nullptr;
    if (kind == kKnownKindCount) {
        list = doc.find(plural);
    } else {
        // Where the list was last found, if the entry there still has its key; else a search.
        size_t& slot = definitionSlots_[kind];
        // If "meshes" was the third entry, the slot is 3 and one key comparison at begin() + 2
        // replaces the search. The size check comes first so the iterator stays in range, and the
        // key check catches a document whose entries have moved.
        if (slot != 0 && slot <= doc.size() && (doc.begin() + (slot - 1))->first == plural) {
            list = &(doc.begin() + (slot - 1))->second;
        } else {
            // Cleared before the search, so a list the document lacks leaves 0 and is searched for
            // again next time.
            slot = 0;
            size_t position = 0;
            for (const auto& [key, value] : doc) {
                ++position;
                if (key == plural) {
                    slot = position;
                    list = &value;
                    break;
                }
            }
        }
    }
    // A missing list is not an error here: callers treat null as a list of length zero.
    if (!list || list->isAbsent()) {
        return nullptr;
    }
    if (!list->isList()) {
        throw kit::FormatError("LIB3D.GLTFLoader: \"" + std::string(plural) + "\" is not a list");
    }
    return &list->asList();
}

kit::Map GLTFParser::definition(std::string_view type, int64_t index,
                                const std::string& from) const {
    return definitionRef(type, index, from);
}

// Returns the definition in place, so the reference holds only while the document's lists are not
// restructured. A missing list, an index out of range and an entry that is not an object all throw
// FormatError, so callers can use the result without a check.
const kit::Map& GLTFParser::definitionRef(std::string_view type, int64_t index,
                                          const std::string& from) const {
    const auto known = std::find_if(std::begin(kKnownKinds), std::end(kKnownKinds),
                                    [type](const auto& kind) { return kind.first == type; });
    // The row number found in the table is also the slot number, which saves definitionsOf a
    // second search by plural.
    const kit::List* list =
            known != std::end(kKnownKinds)
                    ? definitionsOf(static_cast<size_t>(known - std::begin(kKnownKinds)),
                                    known->second)
                    : definitions(definitionsKey(type));
    // The element's name is made only for the messages.
    const auto element = [&] { return std::string(type) + " " + std::to_string(index); };
    // The size is cast to signed so that an index of -1 is compared as a negative number; markDefs
    // relies on -1 failing here.
    if (!list || index < 0 || index >= static_cast<int64_t>(list->size())) {
        // The referring element goes in front when given, as in "node 3: mesh 7 does not exist".
        throw kit::FormatError("LIB3D.GLTFLoader: " + (from.empty() ? "" : from + ": ") +
                               element() + " does not exist");
    }
    const kit::Value& def = (*list)[static_cast<size_t>(index)];
    if (!def.isMap()) {
        throw kit::FormatError("LIB3D.GLTFLoader: " + element() + " is not an object");
    }
    return def.asMap();
}

// A definition without the key gives no reference; it is not an error at this level.
std::optional<int64_t> GLTFParser::readReference(const kit::Map& def, std::string_view key,
                                                 std::string_view type,
                                                 const std::string& element) const {
    const kit::Value* value = def.find(key);
    return value ? readReference(*value, key, type, element) : std::nullopt;
}

std::optional<int64_t> GLTFParser::readReference(const kit::Value& value, std::string_view key,
                                                 std::string_view type,
                                                 const std::string& element) const {
    const auto index = readCount(&value, key, element);
    if (index) {
        // Called for its check alone: it throws, naming the referring element, when the target
        // does not exist. An index returned from here can therefore be used on the list directly.
        definitionRef(type, *index, element);
    }
    return index;
}

// The type is stored exactly as passed, and loadMaterial2 passes the plural, "materials".
kit::Map GLTFParser::associationRecord(const char* type, int64_t index) {
    std::vector<kit::Map::value_type> entries;
    entries.reserve(2);
    entries.emplace_back("type", type);
    entries.emplace_back("index", index);
    return kit::Map::fromEntries(std::move(entries));
}

// For references that must be there: the empty result that readReference allows becomes a document
// error, so the dereference below is always valid.
int64_t GLTFParser::requireReference(const kit::Value& value, std::string_view key,
                                     std::string_view type, const std::string& element) const {
    const auto index = readReference(value, key, type, element);
    if (!index) {
        documentError(element, "\"" + std::string(key) +
                                       "\" is not a valid non-negative integer (" +
                                       kit::valueText(value) + ")");
    }
    return *index;
}

// --- parse -------------------------------------------------------------------------------------

kit::Future<kit::Map> GLTFParser::parse(OnLoad onLoad) {
    const auto self = shared_from_this(); // alive until the result is delivered
    // Objects from an earlier parse are dropped, so this run builds its own.
    cache.removeAll();

    // Marking has to finish before the first load: _getNodeRef needs complete reference counts to
    // choose between sharing and cloning. _invokeAll asks the parser first, so plugins mark a
    // document that already carries the parser's marks.
    co_await _invokeAll([](GLTFExtension& e) {
        return e._markDefs ? e._markDefs() : kit::Future<kit::Value>();
    });

    // The three lists are loaded one after another, and a failure in any of them ends the parse
    // before onLoad is called.
    kit::List scenes = co_await getDependencies("scene");
    kit::List animations = co_await getDependencies("animation");
    kit::List cameras = co_await getDependencies("camera");

    // A document may have no scenes, or name one it lacks: "scene" is then none.
    kit::Value scene;
    const kit::Value* sceneIndex = document().find("scene");
    // Starting from 0 makes the first scene the default when the document has no "scene" key.
    std::optional<int64_t> index = 0;
    if (sceneIndex && !sceneIndex->isAbsent()) {
        // A malformed scene index only costs the default scene; the scenes themselves are still
        // delivered.
        try {
            index = readCount(document(), "scene", "document");
        } catch (const kit::FormatError&) {
            index.reset();
        }
    }
    // With three scenes, "scene": 5 leaves the value absent. With no scenes, 0 < 0 is false and it
    // is absent too.
    if (index && *index < static_cast<int64_t>(scenes.size())) {
        scene = scenes[static_cast<size_t>(*index)];
    }

    kit::Map result;
    // The default scene was copied out above, so it must be read before the list is moved into the
    // result on the next line.
    result.set("scene", scene);
    result.set("scenes", std::move(scenes));
    result.set("animations", std::move(animations));
    result.set("cameras", std::move(cameras));
    const kit::Value* asset = document().find("asset");
    result.set("asset", asset ? *asset : kit::Value());
    // The result holds the parser by shared pointer, so the parser lives at least as long as the
    // result does.
    result.set("parser", self);
    kit::Map userData;
    addUnknownExtensionsToUserData(extensions, userData, document());
    assignExtrasToUserData(userData, document());
    result.set("userData", std::move(userData));

    if (onLoad) {
        onLoad(result);
    }
    co_return result;
}

// --- The dependency cache ----------------------------------------------------------------------

namespace {

kit::Future<kit::Value> startDependency(GLTFParser& parser, const std::string& type, int64_t index);
kit::Future<kit::Value> finishDependency(std::shared_ptr<GLTFParser> parser,
                                         kit::Future<kit::Value> load, std::string type,
                                         int64_t index);

} // namespace

// Has three outcomes: a cached object, a load that finished at once and is cached here, or a
// pending load that finishDependency caches on completion. In each case the caller gets a future.
kit::Future<kit::Value> GLTFParser::getDependency(std::string type, int64_t index) {
    // A cached object is answered without starting a load.
    if (kit::Value cached = cache.get(type, index); !cached.isAbsent()) {
        return kit::readyFuture(std::move(cached));
    }
    // Failures, an unknown type included, reach the caller through the future.
    kit::Future<kit::Value> load;
    try {
        load = startDependency(*this, type, index);
    } catch (...) {
        return kit::failedFuture<kit::Value>(std::current_exception());
    }
    if (!load.isReady()) {
        // Passing a shared pointer keeps the parser and its cache alive until the pending load
        // ends, even if the caller lets go of the parser.
        return finishDependency(shared_from_this(), std::move(load), std::move(type), index);
    }
    // Built at once (everything in memory): cached without a coroutine of its own.
    if (!load.hasError()) {
        cache.add(type, index, load.get());
    }
    return load;
}

namespace {

// The builder's future for one definition, after its existence is checked.
kit::Future<kit::Value> startDependency(GLTFParser& parser, const std::string& type,
                                        int64_t index) {
    // Turns a pointer to a hook member into a call for this index, so one helper serves all four
    // hooked kinds. A candidate without the hook returns an invalid future, which _invokeOne
    // skips. The inner lambda captures by value because it can live on in a coroutine after this
    // function has returned.
    const auto hook = [index](GLTFExtension::IndexHook GLTFExtension::*slot) {
        return [index, slot](GLTFExtension& e) {
            const auto& fn = e.*slot;
            return fn ? fn(index) : kit::Future<kit::Value>();
        };
    };
    // Checked before definitionRef, so an unknown type is reported as such and not as an element
    // that does not exist.
    if (!GLTFRegistry::kindSlot(type)) {
        throw kit::ArgumentError("GLTFParser getDependency Unknown type: " + type);
    }
    parser.definitionRef(type, index);

    if (type == "scene") {
        return parser.loadScene(index);
    }
    if (type == "node") {
        return parser.loadNode(index);
    }
    if (type == "mesh") {
        // Goes through the hooks, so a plugin can supply the mesh in place of loadMesh2. Buffer
        // views, materials and textures work the same way; the other kinds go straight to the
        // parser's loader.
        return parser._invokeOne(hook(&GLTFExtension::loadMesh));
    }
    if (type == "accessor") {
        return parser.loadAccessor(index);
    }
    if (type == "bufferView") {
        return parser._invokeOne(hook(&GLTFExtension::loadBufferView));
    }
    if (type == "buffer") {
        return parser.loadBuffer(index);
    }
    if (type == "material") {
        return parser._invokeOne(hook(&GLTFExtension::loadMaterial));
    }
    if (type == "texture") {
        return parser._invokeOne(hook(&GLTFExtension::loadTexture));
    }
    if (type == "skin") {
        return parser.loadSkin(index);
    }
    if (type == "animation") {
        return parser.loadAnimation(index);
    }
    // Reached by whatever type is left after the tests above, so a new kind accepted by kindSlot
    // needs its own branch before this line.
    return parser.loadCamera(index);
}

// Only finished objects enter the cache: an overlapping request loads again, the last wins.
kit::Future<kit::Value> finishDependency(std::shared_ptr<GLTFParser> parser,
                                         kit::Future<kit::Value> load, std::string type,
                                         int64_t index) {
    // A failed load throws here, which skips the caching and passes the failure on through the
    // returned future.
    kit::Value dependency = co_await load;
    parser->cache.add(type, index, dependency);
    co_return dependency;
}

} // namespace

kit::Future<kit::List> GLTFParser::getDependencies(std::string type) {
    // The whole list is cached under the type alone, apart from the single objects stored under
    // type and index.
    if (kit::Value cached = cache.get(type); cached.isList()) {
        co_return cached.asList();
    }
    const kit::List* defs = definitions(definitionsKey(type));
    const int64_t n = defs ? static_cast<int64_t>(defs->size()) : 0;
    kit::List list;
    list.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        // Loaded one at a time in document order, so position i holds definition i. parse depends
        // on this when it picks the default scene by index.
        list.push_back(co_await getDependency(type, i));
    }
    cache.add(type, list);
    co_return list;
}

// Gives hook calls a fixed list of plugins to walk. The list is rebuilt only when the registered
// plugins differ from it; otherwise the same one is shared between calls.
std::shared_ptr<const GLTFParser::PluginList> GLTFParser::pluginSnapshot() {
    const auto same = [this] {
        if (!pluginSnapshot_ || pluginSnapshot_->size() != plugins.size()) {
            return false;
        }
        // The sizes are equal at this point, so i stays in range. Comparing the pointers catches a
        // plugin that was replaced while the count stayed the same.
        size_t i = 0;
        for (const auto& [name, plugin] : plugins) {
            if ((*pluginSnapshot_)[i++] != plugin) {
                return false;
            }
        }
        return true;
    };
    if (!same()) {
        auto list = std::make_shared<PluginList>();
        list->reserve(plugins.size());
        for (const auto& [name, plugin] : plugins) {
            list->push_back(plugin);
        }
        // A new list replaces the pointer and the old list is not edited, so a hook call still
        // waiting on an answer goes on with the plugins it started with.
        pluginSnapshot_ = std::move(list);
    }
    return pluginSnapshot_;
}

namespace {

// A hook call's candidates are the plugins and the parser: `_invokeOne` asks the plugins in
// registration order, then the parser; `_invokeAll` asks the parser first.
size_t candidateCount(const GLTFParser::PluginList& plugins) {
    return plugins.size() + 1;
}

GLTFExtension& oneCandidate(const GLTFParser::PluginList& plugins, GLTFParser& parser, size_t i) {
    // With two plugins, indexes 0 and 1 are the plugins and 2 is the parser. In allCandidate, 0 is
    // the parser and 1 and 2 are the plugins.
    return i < plugins.size() ? *plugins[i] : parser;
}

GLTFExtension& allCandidate(const GLTFParser::PluginList& plugins, GLTFParser& parser, size_t i) {
    return i == 0 ? parser : *plugins[i - 1];
}

// A candidate's answer; one it throws becomes a failed answer.
kit::Future<kit::Value> ask(const GLTFParser::HookCall& fn, GLTFExtension& candidate) {
    try {
        return fn(candidate);
    } catch (...) {
        return kit::failedFuture<kit::Value>(std::current_exception());
    }
}

// The rest of a hook call after an answer that is still pending: the candidates from `next` on.
kit::Future<kit::Value> invokeOneFrom(std::shared_ptr<GLTFParser> parser,
                                      std::shared_ptr<const GLTFParser::PluginList> plugins,
                                      GLTFParser::HookCall fn, size_t next,
                                      kit::Future<kit::Value> pending) {
    // The parser, the plugin list and the call are all held by value, so they last through the
    // suspension. The pending answer is settled first, and later candidates are asked only if it
    // turns out absent.
    kit::Value value = co_await pending;
    if (!value.isAbsent()) {
        co_return value;
    }
    for (size_t i = next; i < candidateCount(*plugins); ++i) {
        auto answer = ask(fn, oneCandidate(*plugins, *parser, i));
        if (!answer.valid()) {
            continue;
        }
        value = co_await answer;
        if (!value.isAbsent()) {
            co_return value;
        }
    }
    co_return kit::Value();
}

kit::Future<kit::List> invokeAllFrom(std::shared_ptr<GLTFParser> parser,
                                     std::shared_ptr<const GLTFParser::PluginList> plugins,
                                     GLTFParser::HookCall fn, size_t next,
                                     kit::Future<kit::Value> pending, kit::List answers) {
    // The answers already collected by the plain loop come in as a parameter, so the final list
    // keeps the order in which candidates were asked.
    kit::Value value = co_await pending;
    if (!value.isAbsent()) {
        answers.push_back(std::move(value));
    }
    for (size_t i = next; i < candidateCount(*plugins); ++i) {
        auto answer = ask(fn, allCandidate(*plugins, *parser, i));
        if (!answer.valid()) {
            continue;
        }
        value = co_await answer;
        if (!value.isAbsent()) {
            answers.push_back(std::move(value));
        }
    }
    co_return answers;
}

} // namespace

// Most hooks answer at once: those answers are taken in a plain loop, and a coroutine goes on
// from the first answer still pending. A failure, thrown or answered, ends the call with it.
kit::Future<kit::Value> GLTFParser::_invokeOne(HookCall fn) {
    const auto plugins = pluginSnapshot();
    for (size_t i = 0; i < candidateCount(*plugins); ++i) {
        kit::Future<kit::Value> answer = ask(fn, oneCandidate(*plugins, *this, i));
        // An invalid future means the candidate has no such hook, which is different from a hook
        // that ran and answered with an absent value. Both let the walk go on.
        if (!answer.valid()) {
            continue;
        }
        if (!answer.isReady()) {
            // The coroutine starts at i + 1, since candidate i has already been asked and its
            // answer is the pending one passed along.
            return invokeOneFrom(shared_from_this(), plugins, std::move(fn), i + 1,
                                 std::move(answer));
        }
        // The error test comes before get(). A failing plugin ends the walk, so neither a later
        // plugin nor the parser is tried in its place.
        if (answer.hasError() || !answer.get().isAbsent()) {
            return answer;
        }
    }
    return kit::readyFuture(kit::Value());
}

// Collects the answers that are present, the parser's first and then the plugins' in registration
// order. Absent ones are left out, so a position in the list does not tell which candidate gave
// it.
kit::Future<kit::List> GLTFParser::_invokeAll(HookCall fn) {
    const auto plugins = pluginSnapshot();
    kit::List answers;
    for (size_t i = 0; i < candidateCount(*plugins); ++i) {
        kit::Future<kit::Value> answer = ask(fn, allCandidate(*plugins, *this, i));
        if (!answer.valid()) {
            continue;
        }
        // The next candidate is not asked until this answer has arrived. Hooks that edit shared
        // data, such as extendMaterialParams, therefore do not overlap within one call.
        if (!answer.isReady()) {
            return invokeAllFrom(shared_from_this(), plugins, std::move(fn), i + 1,
                                 std::move(answer), std::move(answers));
        }
        if (answer.hasError()) {
            return kit::failedFuture<kit::List>(answer.error());
        }
        kit::Value value = answer.get();
        if (!value.isAbsent()) {
            answers.push_back(std::move(value));
        }
    }
    return kit::readyFuture(std::move(answers));
}

// --- Marks and references ----------------------------------------------------------------------

void GLTFParser::markDefs() {
    // Taken as non-const because the marks are written into the document itself, where later steps
    // can read them. The first pass flags the joints of skins as bones; the second counts mesh and
    // camera uses and flags skinned meshes.
    kit::Map& doc = document();
    const kit::List* skins = definitions("skins");
    const int64_t nodeCount = [&] {
        const kit::List* nodes = definitions("nodes");
        return nodes ? static_cast<int64_t>(nodes->size()) : 0;
    }();
    for (size_t s = 0; skins && s < skins->size(); ++s) {
        const std::string element = "skin " + std::to_string(s);
        const kit::Map& skin = definitionRef("skin", static_cast<int64_t>(s));
        const kit::Value* joints = skin.find("joints");
        if (!joints || joints->isAbsent()) {
            continue;
        }
        if (!joints->isList()) {
            documentError(element, "\"joints\" is not a list");
        }
        const kit::List& list = joints->asList();
        for (size_t j = 0; j < list.size(); ++j) {
            const auto node = readCount(&list[j], "joint", element);
            // A bad joint is passed to definition() for its error: no index becomes -1, which
            // fails the range check, as does an index past the end. With 4 nodes, joint 9 of skin
            // 0 gives "skin 0: node 9 does not exist", and the lines below see valid indexes only.
            if (!node || *node >= nodeCount) {
                definition("node", node.value_or(-1), element);
            }
            kit::Value& def = doc["nodes"].asList()[static_cast<size_t>(*node)];
            if (!def.isMap()) {
                definition("node", *node);
            }
            // Setting the key again is harmless, so a node that is a joint in several skins needs
            // no special case.
            def.asMap().set("isBone", true);
        }
    }
    for (int64_t n = 0; n < nodeCount; ++n) {
        const std::string element = "node " + std::to_string(n);
        const kit::Map& node = definitionRef("node", n);
        if (const auto mesh = readReference(node, "mesh", "mesh", element)) {
            _addNodeRef(meshCache, *mesh);
            // The flag goes on the mesh definition, so one node with a skin marks the mesh for
            // every node that uses it.
            if (node.contains("skin") && !node.find("skin")->isAbsent()) {
                // readReference has already shown that this mesh exists and is an object. "meshes"
                // is therefore present, the lookup adds no key to the document, and the reference
                // to node stays valid for the camera check.
                doc["meshes"].asList()[static_cast<size_t>(*mesh)].asMap().set("isSkinnedMesh",
                                                                               true);
            }
        }
        if (const auto camera = readReference(node, "camera", "camera", element)) {
            _addNodeRef(cameraCache, *camera);
        }
    }
}

void GLTFParser::_addNodeRef(RefCache& refCache, std::optional<int64_t> index) {
    if (!index) {
        return;
    }
    // refs counts the nodes that point at an object, and uses counts the clones handed out; both
    // start at 0 on the first reference.
    if (!refCache.refs.count(*index)) {
        refCache.refs[*index] = 0;
        refCache.uses[*index] = 0;
    }
    ++refCache.refs[*index];
}

std::shared_ptr<Object3D> GLTFParser::_getNodeRef(RefCache& refCache, int64_t index,
                                                  std::shared_ptr<Object3D> object) {
    // An object used by a single node is handed out as it is. With more users each call returns a
    // clone, because a scene object can have only one parent.
    if (refCache.refs[index] <= 1) {
        return object;
    }
    auto copy = object->clone();
    // For a mesh named "Wheel" used by three nodes, the calls give "Wheel_instance_0",
    // "Wheel_instance_1" and "Wheel_instance_2".
    const int64_t n = refCache.uses[index];
    refCache.uses[index] = n + 1;
    copy->name = object->name + "_instance_" + std::to_string(n);
    return copy;
}

std::string GLTFParser::createUniqueName(std::optional<std::string_view> name) {
    // Names are compared after sanitizing, so two that differ only in characters the sanitizer
    // changes can still clash and get a suffix. A missing name is handled as an empty one.
    const std::string base = PropertyBinding::sanitizeNodeName(name.value_or(std::string_view()));
    if (nodeNamesUsed.insert(base).second) {
        return base;
    }
    // The next suffix is remembered per base name, so a long run of equal names does not count up
    // from 1 each time. try_emplace leaves an existing counter as it is.
    int64_t& suffix = nextNameSuffix.try_emplace(base, 1).first->second;
    std::string unique;
    // insert both tests and reserves the name. Three requests for "Arm" give "Arm", "Arm_1" and
    // "Arm_2"; if "Arm_1" was already taken by another name, the loop moves on to "Arm_2".
    do {
        unique = base + "_" + std::to_string(suffix++);
    } while (!nodeNamesUsed.insert(unique).second);
    return unique;
}

} // namespace lib3d::loaders
