/*
 * Turns the text of an MTL library into one record of statements per material, and such records
 * into Phong materials on request. MTLLoader's entry points all end in parseLibrary, which checks
 * colours while it reads and keeps other statements as text. The resulting MaterialCreator holds
 * the converted records in materialsInfo and the finished materials in `materials`; setMaterials
 * has to fill the first before create or preload finds anything. createMaterial then walks one
 * record in statement order, reads the remaining numbers and waits for textures one at a time, so
 * a bad number outside a colour shows up only when its material is made.
 */
#include "lib3d/addons/loaders/MTLLoader.h"

#include "kit/Errors.h"
#include "lib3d/addons/loaders/detail/WavefrontText.h"
#include "lib3d/core/Constants.h"
#include "lib3d/loaders/FileLoader.h"
#include "lib3d/loaders/LoaderUtils.h"
#include "lib3d/loaders/TextureLoader.h"
#include "lib3d/materials/MeshPhongMaterial.h"
#include "lib3d/math/Color.h"
#include "lib3d/textures/Texture.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <vector>

namespace lib3d::loaders {

using detail::parseDecimal;
using detail::splitWhiteSpace;
using detail::trim;

namespace {

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // The cast to unsigned char matters: std::tolower is undefined for negative values, which
        // bytes above 127 become where char is signed.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The error names the keyword or option, which callers pass already quoted, but not the material;
// createMaterial catches it and puts the material's name in front.
double numberOf(std::string_view text, std::string_view what) {
    double value = 0;
    if (!parseDecimal(text, value)) {
        throw kit::FormatError(std::string(what) + " value " + quoted(text) + " is not a number");
    }
    return value;
}

// The material parameter that a texture statement sets.
const char* textureParameter(std::string_view key) {
    // Keys must arrive lower-cased, as convert leaves them. Two keywords lead to "bumpMap", so a
    // record can name that parameter twice; createMaterial settles which one counts. Null means
    // the key is no texture statement.
    if (key == "map_kd") {
        return "map";
    }
    if (key == "map_ks") {
        return "specularMap";
    }
    if (key == "map_ke") {
        return "emissiveMap";
    }
    if (key == "norm") {
        return "normalMap";
    }
    if (key == "map_bump" || key == "bump") {
        return "bumpMap";
    }
    if (key == "map_d") {
        return "alphaMap";
    }
    return nullptr;
}

// Throws when the value is no list or has fewer than three entries; lists made by parseLibrary
// hold exactly three. Each call makes a new Color, so no two parameters share one.
kit::Value colourOf(const kit::Value& value) {
    const kit::List& rgb = value.asList();
    return kit::Value::of(
            lib3d::math::Color(rgb.at(0).asDouble(), rgb.at(1).asDouble(), rgb.at(2).asDouble()));
}

} // namespace

// --- MaterialCreator ---

MaterialCreator::MaterialCreator(std::string baseUrl, kit::Map options)
    : baseUrl(std::move(baseUrl)), options(std::move(options)) {
    // `this->` is needed: the parameter of the same name hides the member and has already been
    // moved from. A missing or null option takes the default; anything else that is not an integer
    // is refused by asInt.
    const kit::Value* sideOption = this->options.find("side");
    side = sideOption && !sideOption->isAbsent() ? static_cast<int>(sideOption->asInt())
                                                 : lib3d::FrontSide;
    const kit::Value* wrapOption = this->options.find("wrap");
    wrap = wrapOption && !wrapOption->isAbsent() ? static_cast<int>(wrapOption->asInt())
                                                 : lib3d::RepeatWrapping;
}

MaterialCreator& MaterialCreator::setCrossOrigin(std::string value) {
    crossOrigin = std::move(value);
    return *this;
}

void MaterialCreator::setMaterials(const Library& library) {
    // Conversion comes first, so if it throws, the former records and their materials both stay.
    // Materials already handed out live on with their holders.
    materialsInfo = convert(library);
    materials.clear();
}

// Presence decides, not content; an option given as null counts as not given.
bool MaterialCreator::optionSet(const char* key) const {
    const kit::Value* value = options.find(key);
    return value && !value->isAbsent();
}

// Builds a new library and leaves the one passed in as it was. Only "kd", "ka" and "ks" are
// subject to the two colour options; "ke" and the rest are copied under their lower-cased key.
MaterialCreator::Library MaterialCreator::convert(const Library& library) const {
    bool normalizeRGB = optionSet("normalizeRGB");
    bool ignoreZeroRGBs = optionSet("ignoreZeroRGBs");
    Library converted;
    for (const auto& [name, info] : library) {
        MaterialInfo record;
        for (const auto& [key, value] : info) {
            std::string lower = lowerCase(key);
            kit::Value copied = value;
            if (lower == "kd" || lower == "ka" || lower == "ks") {
                // A copy of the list, because the channels are changed in place below.
                kit::List rgb = value.asList();
                if (normalizeRGB) {
                    for (kit::Value& channel : rgb) {
                        // Brings channels written as 0 to 255 down to 0 to 1: 255 becomes 1 and 51
                        // becomes 0.2.
                        channel = channel.asDouble() / 255;
                    }
                }
                if (ignoreZeroRGBs && std::all_of(rgb.begin(), rgb.end(), [](const kit::Value& c) {
                        return c.asDouble() == 0;
                    })) {
                    // Leaving the statement out means createMaterial sets no such colour at all.
                    // "0 0 0" is dropped, while "0 0 0.1" is kept.
                    continue;
                }
                copied = kit::Value(std::move(rgb));
            }
            record.set(lower, std::move(copied));
        }
        converted.set(name, std::move(record));
    }
    return converted;
}

kit::Future<void> MaterialCreator::preload() {
    // The names are copied because create can wait for textures, and a setMaterials call in that
    // time would replace the map being walked. A name that has vanished by then just yields null.
    std::vector<std::string> names;
    for (const auto& entry : materialsInfo) {
        names.push_back(entry.first);
    }
    for (const std::string& name : names) {
        // A failure ends the run here; the materials made before it remain stored.
        co_await create(name);
    }
}

kit::Future<std::shared_ptr<lib3d::Material>> MaterialCreator::create(std::string name) {
    if (!materials.find(name)) {
        // A name the library lacks has no record to make a material from: the caller makes its own.
        if (!materialsInfo.find(name)) {
            co_return nullptr;
        }
        co_await createMaterial(name);
    }
    // Searched again after the wait, since createMaterial adds to the map and no pointer into it
    // may be kept across that.
    const auto* material = materials.find(name);
    co_return material ? *material : nullptr;
}

std::string MaterialCreator::resolveTextureUrl(std::string_view fileName) const {
    if (fileName.empty()) {
        return "";
    }
    // "http(s)://" names are fetched as they are; any other stays below the library's folder.
    // Libraries written on Windows separate folders with backslashes.
    return LoaderUtils::resolveReference(std::string(fileName), baseUrl,
                                         {.backslashIsSeparator = true});
}

kit::Future<std::shared_ptr<lib3d::Material>> MaterialCreator::createMaterial(std::string name) {
    const MaterialInfo* found = materialsInfo.find(name);
    // Unlike create, which answers an unknown name with null, a direct call treats it as an error.
    if (!found) {
        throw kit::ArgumentError("LIB3D.MTLLoader: no material named " + quoted(name));
    }
    // A copy: the library may be replaced while a texture loads.
    MaterialInfo info = *found;
    std::string where = "LIB3D.MTLLoader: material " + quoted(name) + ": ";
    kit::Map params{{"name", name}, {"side", side}};
    // A statement's value as a number; the error names the material.
    auto statementNumber = [&where](const std::string& keyword, const kit::Value& value) {
        // Rethrown with the material's name, because numberOf knows only the keyword and the text.
        try {
            return numberOf(value.asString(), quoted(keyword));
        } catch (const kit::FormatError& error) {
            throw kit::FormatError(where + error.what());
        }
    };

    // Order matters: for texture parameters the first statement counts, while "d" and "tr" both
    // write the opacity, so there a later one replaces an earlier. "name" and unknown keywords
    // match no branch and are passed over.
    for (const auto& [key, value] : info) {
        // A keyword without a value is ignored, so a bare "Ns" does not fail as a bad number.
        if (value.isString() && value.asString().empty()) {
            continue;
        }
        if (key == "kd") {
            params.set("color", colourOf(value));
        } else if (key == "ks") {
            params.set("specular", colourOf(value));
        } else if (key == "ke") {
            params.set("emissive", colourOf(value));
        } else if (const char* parameter = textureParameter(key)) {
            if (!value.isString()) {
                continue;
            }
            // The first statement for a parameter wins.
            if (const kit::Value* held = params.find(parameter); held && !held->isAbsent()) {
                // Skipped before its options are read or its file is fetched: after "bump a.png",
                // a "map_bump -bm 2 b.png" neither loads b.png nor changes the bump scale.
                continue;
            }
            TextureParams texParams;
            try {
                texParams = getTextureParams(value.asString(), params);
            } catch (const kit::FormatError& error) {
                throw kit::FormatError(where + error.what());
            }
            // Starts as the name from the statement, so the error below can still quote something
            // if resolving it throws.
            std::string url = texParams.url;
            std::shared_ptr<lib3d::Texture> texture;
            std::string failure;
            try {
                url = resolveTextureUrl(texParams.url);
                texture = co_await loadTexture(url);
            } catch (const std::exception& error) {
                failure = error.what();
            }
            // A load that throws and one that yields null both end here, giving one form of
            // message with the cause added when there is one.
            if (!texture) {
                throw kit::Error(where + "texture " + quoted(url) + " could not be loaded" +
                                 (failure.empty() ? "" : ": " + failure));
            }
            // Set on the loaded texture itself, once the wait is over; the same wrap mode serves
            // both directions.
            texture->repeat = texParams.scale;
            texture->offset = texParams.offset;
            texture->wrapS = wrap;
            texture->wrapT = wrap;
            params.set(parameter, kit::Value(texture));
            // An alpha map makes the material transparent whatever "d" or "tr" say, as no branch
            // sets the flag back to false.
            if (key == "map_d") {
                params.set("transparent", true);
            }
        } else if (key == "ns" && value.isString()) {
            params.set("shininess", statementNumber(key, value));
        } else if (key == "d" && value.isString()) {
            double n = statementNumber(key, value);
            // "d" is the opacity itself: 0.4 sets opacity 0.4 and transparency, while 1 or more
            // sets neither.
            if (n < 1) {
                params.set("opacity", n);
                params.set("transparent", true);
            }
        } else if (key == "tr" && value.isString()) {
            double n = statementNumber(key, value);
            const kit::Value* invert = options.find("invertTrProperty");
            if (invert && invert->isBool() && invert->asBool()) {
                // "tr" is the opposite of opacity: 0.25 gives opacity 0.75. With invertTrProperty
                // true, a file's 0.75 is first turned into 0.25 and ends as opacity 0.75 too.
                n = 1 - n;
            }
            if (n > 0) {
                params.set("opacity", 1 - n);
                params.set("transparent", true);
            }
        }
    }

    auto material = std::make_shared<lib3d::MeshPhongMaterial>(params);
    // Stored only as the last step, so that a failure above leaves no half-made material behind.
    materials.set(name, material);
    co_return material;
}

// Works by taking each known option out of the list of words and joining the rest. "-s 2 3 1 -bm
// 0.5 brick wall.png" gives scale (2, 3), "bumpScale" 0.5 in `params` and the file name "brick
// wall.png".
MaterialCreator::TextureParams MaterialCreator::getTextureParams(std::string_view value,
                                                                 kit::Map& params) const {
    TextureParams texParams;
    std::vector<std::string_view> items = splitWhiteSpace(value);

    // `values` is how many numbers are read and must be present; `removed` is how many words go,
    // the option itself included. Only the first occurrence of an option is taken, and a missing
    // one changes nothing.
    auto take = [&](std::string_view option, size_t values, size_t removed, auto&& apply) {
        auto pos = std::find(items.begin(), items.end(), option);
        if (pos == items.end()) {
            return;
        }
        size_t at = static_cast<size_t>(pos - items.begin());
        // Checked before reading, which keeps items[at + i] inside the list.
        if (items.size() - at - 1 < values) {
            throw kit::FormatError(quoted(option) + " needs " + std::to_string(values) +
                                   (values == 1 ? " number" : " numbers"));
        }
        std::vector<double> numbers;
        for (size_t i = 1; i <= values; ++i) {
            numbers.push_back(numberOf(items[at + i], quoted(option)));
        }
        apply(numbers);
        // Clamped because the dropped third value may be absent: "-s 2 3" at the end has three
        // words where four would be removed.
        size_t end = std::min(items.size(), at + removed);
        items.erase(items.begin() + static_cast<ptrdiff_t>(at),
                    items.begin() + static_cast<ptrdiff_t>(end));
    };

    take("-bm", 1, 2, [&](const std::vector<double>& n) { params.set("bumpScale", n[0]); });
    // The third value of -s and -o is dropped unread with the option.
    take("-s", 2, 4, [&](const std::vector<double>& n) { texParams.scale.set(n[0], n[1]); });
    take("-o", 2, 4, [&](const std::vector<double>& n) { texParams.offset.set(n[0], n[1]); });

    std::string url;
    for (std::string_view item : items) {
        // File names may contain blanks, so the words are joined again; a run of several blanks
        // comes back as one.
        if (!url.empty()) {
            url += ' ';
        }
        url += item;
    }
    texParams.url = std::string(trim(url));
    return texParams;
}

kit::Future<std::shared_ptr<lib3d::Texture>>
MaterialCreator::loadTexture(std::string url, std::optional<int> mapping) {
    std::shared_ptr<LoadingManager> textureManager = manager ? manager : DefaultLoadingManager();
    // A handler that is not a TextureLoader casts to null and is passed over like a missing one.
    auto loader = std::dynamic_pointer_cast<TextureLoader>(textureManager->getHandler(url));
    if (!loader) {
        loader = std::make_shared<TextureLoader>(textureManager);
        // Set only on a loader made here; a registered handler keeps its own row order, though its
        // cross-origin setting is overwritten below.
        loader->flipY = true;
    }
    loader->setCrossOrigin(crossOrigin);
    std::shared_ptr<lib3d::Texture> texture = co_await loader->loadAsync(url);
    if (mapping) {
        texture->mapping = *mapping;
    }
    co_return texture;
}

// --- MTLLoader ---

kit::Future<std::shared_ptr<MaterialCreator>> MTLLoader::loadAsync(std::string url) {
    // Everything taken from the loader is copied before the first wait.
    std::string base = path.empty() ? LoaderUtils::extractUrlBase(url) : path;
    // Lives in the coroutine's frame, and so lasts through the read.
    FileLoader fileLoader(manager);
    fileLoader.setPath(path);
    fileLoader.requestHeader = requestHeader;
    fileLoader.withCredentials = withCredentials;
    std::string origin = crossOrigin;
    std::shared_ptr<LoadingManager> libraryManager = manager;
    LoadedData data = co_await fileLoader.loadAsync(url);
    // No member is touched after the wait: parseLibrary is static and gets the copies, so the
    // result does not depend on what happens to the loader meanwhile.
    co_return parseLibrary(data.text(), std::move(base), origin, std::move(libraryManager));
}

kit::Future<std::shared_ptr<MaterialCreator>> MTLLoader::load(std::string url, OnLoad onLoad) {
    std::shared_ptr<MaterialCreator> creator = co_await loadAsync(std::move(url));
    // Calling an empty std::function would throw, so a caller may pass none.
    if (onLoad) {
        onLoad(creator);
    }
    co_return creator;
}

std::shared_ptr<MaterialCreator> MTLLoader::parse(std::string_view text, std::string path) const {
    return parseLibrary(text, std::move(path), crossOrigin, manager);
}

std::shared_ptr<MaterialCreator> MTLLoader::parseLibrary(std::string_view text, std::string path,
                                                         const std::string& crossOrigin,
                                                         std::shared_ptr<LoadingManager> manager) {
    MaterialCreator::Library library;
    // Statements before the first "newmtl" belong to no material and are dropped with this map.
    kit::Map orphan;
    // Holds the name, not a pointer. Once set, its record is in the library, as nothing here
    // removes one, so the lookup below can be dereferenced.
    std::optional<std::string> current;
    // Looked up per statement: entering a record may move the others in memory.
    auto info = [&]() -> kit::Map& { return current ? *library.find(*current) : orphan; };
    size_t start = 0;
    int64_t lineNumber = 0;
    // `<=` lets a last line without a newline, or an empty one, take its turn; moving start to
    // size + 1 then ends the loop.
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string_view raw = text.substr(
                start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        start = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        // Counted before blank lines and comments are skipped, so that the numbers in errors match
        // the text.
        ++lineNumber;

        std::string_view line = trim(raw);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        size_t space = line.find(' ');
        std::string key = lowerCase(space == std::string_view::npos ? line : line.substr(0, space));
        std::string_view value =
                space == std::string_view::npos ? std::string_view() : trim(line.substr(space + 1));

        if (key == "newmtl") {
            std::string name(value);
            // A fresh record with only its name; the statements that follow go into it until the
            // next "newmtl".
            library.set(name, kit::Map{{"name", name}});
            current = name;
        } else if (key == "ka" || key == "kd" || key == "ks" || key == "ke") {
            std::vector<std::string_view> parts = splitWhiteSpace(value);
            // Words beyond the third are ignored. The check also covers colours before the first
            // "newmtl", so a bad one there fails the parse although its record is dropped.
            if (parts.size() < 3) {
                throw kit::FormatError("LIB3D.MTLLoader: line " + std::to_string(lineNumber) +
                                       ": " + quoted(key) + " needs three numbers");
            }
            kit::List rgb;
            for (size_t i = 0; i < 3; ++i) {
                double n = 0;
                if (!parseDecimal(parts[i], n)) {
                    throw kit::FormatError("LIB3D.MTLLoader: line " + std::to_string(lineNumber) +
                                           ": " + quoted(parts[i]) + " is not a number");
                }
                rgb.emplace_back(n);
            }
            info().set(key, kit::Value(std::move(rgb)));
        } else {
            // Kept as text, with no check of its content; createMaterial reads it when the
            // material is asked for.
            info().set(key, std::string(value));
        }
    }
    // Made without options, so materials get the default side and wrap, and convert leaves the
    // colours as parsed.
    auto creator = std::make_shared<MaterialCreator>(std::move(path));
    creator->setCrossOrigin(crossOrigin);
    creator->manager = std::move(manager);
    creator->setMaterials(library);
    return creator;
}

} // namespace lib3d::loaders
