/*
 * Turns a parameter record into other forms by walking the rows of the parameter table, whose
 * member pointers lead to the fields. Each field's C++ type picks the overload that converts it to
 * or from a dynamic value, or writes it as key text. The key functions work from a layout sorted
 * out of the table once and shared by later calls, while the comparison and the copy of ignored
 * rows walk rows directly. A field of a new type therefore needs its overloads here as well as a
 * row in the table.
 */
#include "lib3d/renderers/webgl/WebGLParameters.h"

#include "kit/Errors.h"
#include "kit/NumberText.h"
#include "lib3d/renderers/webgl/WebGLParameterTable.h"

#include <algorithm>
#include <vector>

namespace lib3d {

namespace {

using Part = KeyPlace::Part;
using parameter_table::kRows;

// Calls f(name, field) for every row, with the record's field.
template <class Record, class F>
void forEachField(Record& p, F&& f) {
    for (const ParameterRow& row : kRows) {
        // The visitor is compiled for every member type a row can hold, so f must accept each of
        // those field types. A const record hands out const fields.
        std::visit([&](auto member) { f(row.name, p.*member); }, row.field);
    }
}

// Flags can stand among the values as well as in a mask: vertexUvs, fogExp2 and sizeAttenuation
// are written as these words.
void appendKeyText(std::string& key, bool v) {
    key += v ? "true" : "false";
}
void appendKeyText(std::string& key, int v) {
    key += kit::numberText(v);
}
void appendKeyText(std::string& key, const std::optional<int>& v) {
    key += kit::numberText(v);
}
void appendKeyText(std::string& key, const std::string& v) {
    key += v;
}
// Only flags, counts, modes and texts are placed among the values.
template <class T>
void appendKeyText(std::string& key, const T&) = delete;

kit::Value toValue(bool v) {
    return v;
}
kit::Value toValue(int v) {
    return v;
}
kit::Value toValue(const std::string& v) {
    return v;
}
kit::Value toValue(const kit::Map& v) {
    return v;
}
kit::Value toValue(const Uniforms& uniforms) {
    kit::Map out;
    for (const auto& [name, record] : uniforms) {
        // The record itself goes into the map, so fromValue can take it back as a Uniform without
        // converting it.
        out.set(name, kit::Value(record));
    }
    return out;
}
template <class T>
kit::Value toValue(const std::optional<T>& v) {
    return v ? toValue(*v) : kit::Value();
}
// Without this overload the template above would call toValue with an int64_t, which converts
// equally well to bool and to int, and the call would be ambiguous.
kit::Value toValue(const std::optional<int64_t>& v) {
    return v ? kit::Value(*v) : kit::Value();
}

[[noreturn]] void wrongKind(std::string_view name, const char* expected, const kit::Value& v) {
    throw kit::TypeError("WebGLParameters." + std::string(name) + " takes " + expected + ", not " +
                         v.typeName());
}

// The kind must match: the fromValue overloads test it first and throw before `out` is written.
void fromValue(std::string_view name, const kit::Value& v, bool& out) {
    if (!v.isBool()) {
        wrongKind(name, "a bool", v);
    }
    out = v.asBool();
}
void fromValue(std::string_view name, const kit::Value& v, int64_t& out) {
    if (!v.isInt()) {
        wrongKind(name, "an integer", v);
    }
    out = v.asInt();
}
void fromValue(std::string_view name, const kit::Value& v, int& out) {
    int64_t wide = 0;
    fromValue(name, v, wide);
    out = static_cast<int>(wide);
}
void fromValue(std::string_view name, const kit::Value& v, std::string& out) {
    if (!v.isString()) {
        wrongKind(name, "a text", v);
    }
    out = v.asString();
}
void fromValue(std::string_view name, const kit::Value& v, kit::Map& out) {
    if (!v.isMap()) {
        wrongKind(name, "a map", v);
    }
    out = v.asMap();
}
void fromValue(std::string_view name, const kit::Value& v, Uniforms& out) {
    if (!v.isMap()) {
        wrongKind(name, "a map of uniform records", v);
    }
    // Filled apart from `out`, so a bad entry halfway through leaves the field with its former
    // records.
    Uniforms uniforms;
    for (const auto& [key, entry] : v.asMap()) {
        if (auto record = entry.get<Uniform>()) {
            uniforms.set(key, std::move(record));
        } else if (entry.isMap()) {
            uniforms.set(key, Uniform::fromRecord(entry.asMap()));
        } else {
            wrongKind(name, "a map of uniform records", entry);
        }
    }
    out = std::move(uniforms);
}
template <class T>
void fromValue(std::string_view name, const kit::Value& v, std::optional<T>& out) {
    if (v.isNull()) {
        out.reset();
        return;
    }
    // The inner overload fills a temporary, so a value of the wrong kind throws with the optional
    // unchanged.
    T value{};
    fromValue(name, v, value);
    out = std::move(value);
}

} // namespace

WebGLParameters::WebGLParameters(const kit::Map& values) {
    // The walk goes by the table's rows, so a key in `values` that names no field is passed over
    // without an error.
    forEachField(*this, [&](std::string_view name, auto& field) {
        const kit::Value* value = values.find(std::string(name));
        if (!value) {
            return;
        }
        // This field is a plain text, not an optional, so fromValue would refuse the null.
        if (name == "customProgramCacheKey" && value->isNull()) {
            customProgramCacheKey.clear();
            return;
        }
        fromValue(name, *value, field);
    });
}

kit::Map WebGLParameters::toJSON() const {
    kit::Map out;
    forEachField(*this, [&](std::string_view name, const auto& field) {
        out.set(std::string(name), toValue(field));
    });
    return out;
}

kit::Value WebGLParameters::getProperty(std::string_view name) const {
    // The optional tells an unknown name from a field whose value is null: an absent envMapMode
    // gives a found null, not an error.
    std::optional<kit::Value> found;
    forEachField(*this, [&](std::string_view field, const auto& value) {
        if (field == name) {
            found = toValue(value);
        }
    });
    if (!found) {
        throw kit::ArgumentError("WebGLParameters has no field " + std::string(name));
    }
    return *found;
}

void WebGLParameters::setProperty(std::string_view name, const kit::Value& value) {
    bool found = false;
    forEachField(*this, [&](std::string_view field, auto& slot) {
        if (field == name) {
            fromValue(name, value, slot);
            found = true;
        }
    });
    if (!found) {
        throw kit::ArgumentError("WebGLParameters has no field " + std::string(name));
    }
}

namespace {

// The rows in the key, sorted out of the table once: the values in their places and each mask's
// flags with their bits. A row placed in a mask that is not a flag, or among the values with a
// kind no value takes, stops the first key.
struct KeyLayout {
    // Pointers into kRows, which lasts as long as the program.
    std::vector<const ParameterRow*> values;
    std::vector<MaskFlag> masks[2];

    KeyLayout() {
        for (const ParameterRow& row : kRows) {
            if (row.keyedAt(Part::Value)) {
                values.push_back(&row);
            }
            // A row may be keyed twice, so the masks are tried even after a match among the
            // values: vertexUvs is value 4 through `key` and bit 27 of the first mask through
            // `alsoKey`.
            for (const Part mask : {Part::FirstMask, Part::SecondMask}) {
                if (!row.keyedAt(mask)) {
                    continue;
                }
                const auto* flag = std::get_if<bool WebGLParameters::*>(&row.field);
                if (flag == nullptr) {
                    throw kit::StateError("WebGLParameters." + std::string(row.name) +
                                          " is no flag for a program key's mask");
                }
                masks[mask == Part::FirstMask ? 0 : 1].push_back({*flag, row.indexAt(mask)});
            }
        }
        // Table order is not key order: numRectAreaLights (place 12) has its row before
        // numHemiLights (place 11). The masks need no sorting, since each flag carries its bit.
        std::sort(values.begin(), values.end(), [](const ParameterRow* a, const ParameterRow* b) {
            return a->indexAt(Part::Value) < b->indexAt(Part::Value);
        });
    }
};

const KeyLayout& keyLayout() {
    // Built at the first call; if the constructor throws, the next call tries again.
    static const KeyLayout layout;
    return layout;
}

} // namespace

void appendKeyValues(std::string& key, const WebGLParameters& p) {
    for (const ParameterRow* row : keyLayout().values) {
        std::visit(
                [&](auto member) {
                    using T = std::remove_cvref_t<decltype(p.*member)>;
                    // The deleted template matches exactly the types without an overload, which
                    // makes this test false for them. Without it an optional int64_t would convert
                    // to an optional int and be written as one.
                    if constexpr (requires(const T& v) { appendKeyText(key, v); }) {
                        appendKeyText(key, p.*member);
                    } else {
                        throw kit::StateError("WebGLParameters." + std::string(row->name) +
                                              " cannot be a value of a program key");
                    }
                },
                row->field);
    }
}

std::span<const MaskFlag> keyFlags(KeyPlace::Part mask) {
    // Any part other than FirstMask selects the second mask, so pass one of the two mask parts.
    // The span views the shared layout and stays valid.
    return keyLayout().masks[mask == Part::FirstMask ? 0 : 1];
}

std::string differingParameters(const WebGLParameters& a, const WebGLParameters& b,
                                std::span<const ParameterRow> rows) {
    std::string out;
    for (const ParameterRow& row : rows) {
        // Rows marked Outside are still compared, though they are not in the key.
        if (row.key.part == Part::Ignored) {
            continue;
        }
        const bool same = std::visit(
                [&](auto member) {
                    using T = std::remove_cvref_t<decltype(a.*member)>;
                    // The table's uniforms row is ignored and skipped above, but the visitor is
                    // compiled for this type too.
                    if constexpr (std::is_same_v<T, std::optional<Uniforms>>) {
                        return true; // uniforms are records shared by reference: never compared
                    } else {
                        return a.*member == b.*member;
                    }
                },
                row.field);
        if (!same) {
            // Names follow the order of `rows`: with the full table, records differing in
            // numDirLights and fog give "fog, numDirLights".
            out += out.empty() ? std::string(row.name) : ", " + std::string(row.name);
        }
    }
    return out;
}

void takeIgnoredRows(WebGLParameters& into, const WebGLParameters& from) {
    for (const ParameterRow& row : kRows) {
        if (row.key.part == Part::Ignored) {
            // Only fields out of the key are overwritten, such as the shader texts and `uniforms`,
            // so `into` still matches the key made from it.
            std::visit([&](auto member) { into.*member = from.*member; }, row.field);
        }
    }
}

} // namespace lib3d
