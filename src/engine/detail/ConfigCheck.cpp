/*
 * Checks a parsed configuration document and reads typed values out of its maps. A fault in the
 * required top-level structure throws, whereas a fault in a single item is logged with its path
 * and only that item is dropped. checkConfig tests the structure first and then filters each list
 * through DocumentCheck, which uses an ItemCheck for each item's keys. Entries and pool groups
 * filter their own inner lists the same way, so one bad part or position does not cost its parent.
 * The free functions at the end read single values and test types again, since ignored items are
 * kept unchecked.
 */
#include "engine/detail/ConfigCheck.h"

#include "engine/ColorLib.h"
#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/math/Vector3.h"

#include <cmath>
#include <initializer_list>

namespace engine::detail {

namespace {

using kit::List;
using kit::Map;
using kit::Value;

// Only a boolean true ignores an item; a missing key or another type does not.
bool isIgnored(const Value& item) {
    if (!item.isMap()) {
        return false;
    }
    const Value* v = item.asMap().find("ignore");
    return v != nullptr && v->isBool() && v->asBool();
}

// The checks of one item: each records the first fault it meets; later checks then do nothing.
class ItemCheck {
public:
    // Holds the map by reference, so the map must outlive the check.
    explicit ItemCheck(const Map& map) : map_(map) {}

    const std::string& fault() const { return fault_; }
    // An empty fault means success, so each message passed to fail must have text.
    bool ok() const { return fault_.empty(); }
    void fail(std::string fault) {
        if (fault_.empty()) {
            fault_ = std::move(fault);
        }
    }

    // An explicit null is a present value here, so it fails as not a text even when the key is
    // optional.
    void text(std::string_view key, bool required) {
        if (const Value* v = present(key, required); v != nullptr && !v->isString()) {
            fail(quoted(key) + " is not a text");
        }
    }
    // `nullable`: a null counts as absent.
    void number(std::string_view key, bool required = false, bool nullable = false) {
        const Value* v = present(key, required);
        if (v == nullptr || (nullable && v->isAbsent())) {
            return;
        }
        // The type is tested before asDouble reads the value, and NaN and infinities are refused
        // so that they cannot spread into later arithmetic.
        if (!v->isNumber()) {
            fail(quoted(key) + " is not a number");
        } else if (!std::isfinite(v->asDouble())) {
            fail(quoted(key) + " is not finite");
        }
    }
    void numbers(std::initializer_list<std::string_view> keys) {
        for (auto key : keys) {
            number(key);
        }
    }
    void boolean(std::string_view key) {
        if (const Value* v = present(key, false); v != nullptr && !v->isBool()) {
            fail(quoted(key) + " is not true or false");
        }
    }
    void colour(std::string_view key) {
        const Value* v = present(key, false);
        if (v == nullptr) {
            return;
        }
        bool valid = v->isString();
        if (valid) {
            // The parser itself decides what is valid: the colour is parsed, the result is
            // discarded, and a FormatError becomes an ordinary fault.
            try {
                ColorLib::colorFromHexString(v->asString());
            } catch (const kit::FormatError&) {
                valid = false;
            }
        }
        if (!valid) {
            fail(quoted(key) + " is not a hexadecimal colour");
        }
    }
    // Always required, which lets callers dereference the key once ok() holds.
    void list(std::string_view key) {
        if (const Value* v = present(key, true); v != nullptr && !v->isList()) {
            fail(quoted(key) + " is not a list");
        }
    }

    // The keys every placement may carry ("d" only where it is read).
    void placement(bool readsHideDistance) {
        text("name", true);
        point();
        number("n", false, true);
        if (ok()) {
            // Only the upper limit is a fault. Zero or a negative number passes here, and copiesOf
            // then gives 0 copies.
            if (const Value* n = map_.find("n");
                n != nullptr && n->isNumber() && n->asDouble() > kMaxCopies) {
                fail("\"n\" is above " + std::to_string(static_cast<int64_t>(kMaxCopies)));
            }
        }
        numbers({"rx", "ry", "rz", "sx", "sy", "sz", "rs", "rt", "pitch", "roll"});
        number("s", false, true);
        number("t", false, true);
        if (readsHideDistance) {
            number("d");
        }
    }

private:
    static std::string quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

    // Returns null both for an absent key and after an earlier fault. Callers therefore do nothing
    // on null, and the first fault is the one reported.
    const Value* present(std::string_view key, bool required) {
        if (!ok()) {
            return nullptr;
        }
        const Value* v = map_.find(std::string(key));
        if (v == nullptr && required) {
            fail("missing " + quoted(key));
        }
        return v;
    }

    // Accepts the same points as pointOf: two finite numbers, with a third checked when present.
    // [1, 2, 3, "x"] passes, while [1, "x"] fails.
    void point() {
        const Value* p = present("p", true);
        if (p == nullptr) {
            return;
        }
        if (!p->isList()) {
            fail("\"p\" is not a list");
            return;
        }
        const List& items = p->asList();
        if (items.size() < 2) {
            fail("\"p\" holds fewer than two numbers");
            return;
        }
        // Further numbers are never read.
        for (size_t i = 0; i < items.size() && i < 3; ++i) {
            if (!items[i].isNumber()) {
                // The loop runs on after a fault, but fail keeps only the first message.
                fail("\"p\" holds a value that is not a number");
            } else if (!std::isfinite(items[i].asDouble())) {
                fail("\"p\" holds a number that is not finite");
            }
        }
    }

    const Map& map_;
    std::string fault_;
};

// Applies the item checks to whole lists and names the file in each message. It keeps a reference
// to the file name, which must outlive it.
class DocumentCheck {
public:
    explicit DocumentCheck(const std::string& file) : file_(file) {}

    // Keeps the items of a list that pass `check` (and every ignored item, never read).
    template <class Check>
    void filter(List& items, const std::string& path, Check check) {
        // Survivors move to a new list, so the index in a message is the item's place in the
        // original list: after item 1 is dropped, the next is still reported as [2].
        List kept;
        kept.reserve(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            const std::string itemPath = path + "[" + std::to_string(i) + "]";
            std::string fault;
            if (!items[i].isMap()) {
                fault = "not an object";
            } else if (const Value* ignore = items[i].asMap().find("ignore");
                       ignore != nullptr && !ignore->isBool()) {
                fault = "\"ignore\" is not true or false";
            } else if (!isIgnored(items[i])) {
                // The check may change the item, because entry and poolGroup trim its inner list
                // before the item is kept.
                fault = check(items[i].asMap(), itemPath);
            }
            if (fault.empty()) {
                kept.push_back(std::move(items[i]));
            } else {
                kit::console::log(file_ + ": " + itemPath + ": " + fault);
            }
        }
        items = std::move(kept);
    }

    std::string entry(Map& entry, const std::string& path) {
        ItemCheck c(entry);
        c.text("name", true);
        c.list("object");
        // The dereference below relies on this test, which proves that "object" exists and is a
        // list. The entry survives even if every part is dropped, leaving an empty list.
        if (c.ok()) {
            filter(entry.find("object")->asList(), path + ".object",
                   [](Map& part, const std::string&) { return checkPart(part); });
        }
        return c.fault();
    }

    static std::string checkPart(const Map& part) {
        ItemCheck c(part);
        c.text("type", true);
        c.numbers({"sx", "sy", "sz", "pitch", "roll", "x", "y", "z"});
        c.number("s", false, true);
        c.number("t", false, true);
        // The type is read only after this test has shown it to be a present string.
        if (!c.ok()) {
            return c.fault();
        }
        const std::string& type = part.find("type")->asString();
        if (type == "sprite") {
            c.text("texture", true);
            c.number("width", true);
            c.number("height", true);
            c.boolean("ambient");
            // The plane with a "text" key must be tested before the plain plane, since a text
            // plane needs no texture, width or height.
            c.boolean("randommirroru");
        } else if (type == "plane" && part.contains("text")) {
            c.text("text", true);
            c.colour("color");
            c.colour("backgroundcolor");
            c.numbers({"backgroundopacity", "fontsize", "w"});
        } else if (type == "plane") {
            c.text("texture", true);
            c.number("width", true);
            c.number("height", true);
            c.boolean("ambient");
        } else if (type == "model") {
            c.text("filename", true);
            c.text("texture", false);
            c.colour("emissive");
        } else if (type == "pointlight") {
            c.colour("color");
            c.numbers({"intensity", "distance"});
            c.boolean("flicker");
            c.boolean("nightonly");
        } else if (type != "fire") {
            c.fail("unknown type \"" + type + "\"");
        }
        return c.fault();
    }

    static std::string placement(const Map& placement, bool readsHideDistance) {
        ItemCheck c(placement);
        c.placement(readsHideDistance);
        return c.fault();
    }

    std::string poolGroup(Map& group, const std::string& path) {
        ItemCheck c(group);
        c.number("poolsize", true);
        // This asks whether the optional is empty, not whether the size is zero: 0 passes, while
        // 2.5 and -1 fail.
        if (c.ok() && !poolSizeOf(group)) {
            c.fail("\"poolsize\" is not a whole number in 0.." + std::to_string(kMaxPoolSize));
        }
        c.number("maxdistance", true);
        c.list("positions");
        if (c.ok()) {
            // Pool positions pass false because "d" is not read for them, so a bad "d" there is no
            // fault.
            filter(group.find("positions")->asList(), path + ".positions",
                   [](Map& p, const std::string&) { return placement(p, false); });
        }
        return c.fault();
    }

    // Being noreturn, it lets checkConfig use each pointer after its null test without an else
    // branch.
    [[noreturn]] void refuse(const std::string& fault) const {
        throw kit::FormatError(file_ + ": " + fault);
    }

private:
    const std::string& file_;
};

} // namespace

// Owns the document and filters it in place through references into it, then hands it back. All
// refusals come before the first filter, so a refused document logs no item faults.
Value checkConfig(Value document, const std::string& file) {
    DocumentCheck check(file);
    if (!document.isMap()) {
        check.refuse("the top level is not an object");
    }
    Map& top = document.asMap();
    Value* objects = top.find("objects");
    if (objects == nullptr || !objects->isList()) {
        check.refuse("the top level has no \"objects\" list");
    }
    Value* positions = top.find("positions");
    if (positions == nullptr || !positions->isMap()) {
        check.refuse("the top level has no \"positions\" object");
    }
    Map& places = positions->asMap();
    Value* statics = places.find("staticpositions");
    if (statics == nullptr || !statics->isList()) {
        check.refuse("\"positions\" has no \"staticpositions\" list");
    }
    check.filter(objects->asList(), "objects", [&check](Map& entry, const std::string& path) {
        return check.entry(entry, path);
    });
    check.filter(statics->asList(), "positions.staticpositions",
                 [](Map& p, const std::string&) { return DocumentCheck::placement(p, true); });
    // The pools are optional. A value of the wrong type is logged and erased, so later readers
    // find the key absent instead of meeting a value that is not a list.
    if (Value* pools = places.find("poolpositions")) {
        if (!pools->isList()) {
            kit::console::log(file + ": positions.poolpositions: not a list");
            places.erase("poolpositions");
        } else {
            check.filter(pools->asList(), "positions.poolpositions",
                         [&check](Map& group, const std::string& path) {
                             return check.poolGroup(group, path);
                         });
        }
    }
    return document;
}

// A missing key, another type, NaN and an infinity all give nullopt, so a returned number is
// always finite.
std::optional<double> numberAt(const Map& map, std::string_view key) {
    const Value* v = map.find(std::string(key));
    if (v == nullptr || !v->isNumber()) {
        return std::nullopt;
    }
    const double d = v->asDouble();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// Only a boolean true counts; the number 1 or the text "true" gives false.
bool isTrue(const Map& map, std::string_view key) {
    const Value* v = map.find(std::string(key));
    return v != nullptr && v->isBool() && v->asBool();
}

std::string textAt(const Map& map, std::string_view key) {
    const Value* v = map.find(std::string(key));
    return v != nullptr && v->isString() ? v->asString() : std::string();
}

// An absent or null "n" means one copy, and 2.5 means three (i = 0, 1, 2). Zero, a negative
// number, another type or a value above the limit gives none.
int64_t copiesOf(const Map& placement) {
    const Value* n = placement.find("n");
    if (n == nullptr || n->isAbsent()) {
        return 1;
    }
    const std::optional<double> count = numberAt(placement, "n");
    if (!count || *count > kMaxCopies || !(*count > 0)) {
        return 0;
    }
    // i = 0, 1, ... while i < n.
    return static_cast<int64_t>(std::ceil(*count));
}

std::optional<int64_t> poolSizeOf(const Map& group) {
    const std::optional<double> size = numberAt(group, "poolsize");
    // The range is tested first, so the cast below only sees a whole number that fits.
    if (!size || !(*size >= 0 && *size <= static_cast<double>(kMaxPoolSize)) ||
        *size != std::floor(*size)) {
        return std::nullopt;
    }
    return static_cast<int64_t>(*size);
}

std::optional<lib3d::math::Vector3> pointOf(const Map& placement) {
    const Value* p = placement.find("p");
    if (p == nullptr || !p->isList() || p->asList().size() < 2) {
        return std::nullopt;
    }
    const List& items = p->asList();
    // z stays 0 when only two numbers are given: [4, 5] becomes (4, 5, 0).
    double xyz[3] = {0, 0, 0};
    const size_t read = items.size() == 2 ? 2 : 3;
    for (size_t i = 0; i < read; ++i) {
        if (!items[i].isNumber() || !std::isfinite(items[i].asDouble())) {
            return std::nullopt;
        }
        xyz[i] = items[i].asDouble();
    }
    return lib3d::math::Vector3(xyz[0], xyz[1], xyz[2]);
}

} // namespace engine::detail
