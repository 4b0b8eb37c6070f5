#pragma once
// The table of a program's parameters: one row per WebGLParameters field, in the order of the
// record's map form, giving the field's name, the field itself, its place in the program key and,
// for a flag that alone decides a line of the program's prelude, the name that line defines.
// The map form and the by-name access, the key (WebGLPrograms::getProgramCacheKey) and the checked
// build's comparison of a kept program with a full choice are walks of these rows, so a field
// reaches a program only with a place in its key, or with its reason to have none written at its
// row and its value still compared.
#include "lib3d/renderers/webgl/WebGLParameters.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace lib3d {

// Where a parameter enters the program key.
struct KeyPlace {
    enum class Part : uint8_t {
        // Written by the key's own steps: the program's texts (the built-in name or the stage
        // ids), the defines, the raw switch and a compile hook's key.
        Own,
        // One of the listed values, `index` giving its place among them.
        Value,
        // Bit `index` of the first or the second flag mask.
        FirstMask,
        SecondMask,
        // Out of the key for the reason given at its row; the checked build still compares a kept
        // program's value with a full choice's, so a value that should have been keyed shows.
        Outside,
        // Out of the key and of that comparison, as it makes no two programs differ: a label,
        // what a compile hook may edit after the key is made (the shader texts, the uniforms), and
        // the extension switches, which only a GL 1 context's programs would write.
        Ignored,
    };
    constexpr KeyPlace(Part part, int index = 0) : part(part), index(index) {}
    Part part;
    int index;
};

using ParameterField = std::variant<
        bool WebGLParameters::*, int WebGLParameters::*, std::string WebGLParameters::*,
        std::optional<int> WebGLParameters::*, std::optional<int64_t> WebGLParameters::*,
        std::optional<std::string> WebGLParameters::*, std::optional<kit::Map> WebGLParameters::*,
        std::optional<Uniforms> WebGLParameters::*>;

struct ParameterRow {
    std::string_view name;
    ParameterField field;
    // Every row states its place (KeyPlace has no default).
    KeyPlace key;
    // The name a flag defines in the program's prelude when it is set, where the flag alone decides
    // that line; empty otherwise.
    std::string_view define = {};
    // A second place, for the one parameter the key holds twice.
    std::optional<KeyPlace> alsoKey = std::nullopt;

    bool keyedAt(KeyPlace::Part part) const {
        return key.part == part || (alsoKey && alsoKey->part == part);
    }
    int indexAt(KeyPlace::Part part) const { return key.part == part ? key.index : alsoKey->index; }
};

// The rows of every WebGLParameters field.
std::span<const ParameterRow> parameterRows();
// The define of a flag's row; kit::StateError for a flag whose row has none.
std::string_view defineOf(bool WebGLParameters::*flag);

// The values of the rows placed among the key's values, each as text, in their places.
void appendKeyValues(std::string& key, const WebGLParameters& p);
// The flags of one of the two masks with their bits.
struct MaskFlag {
    bool WebGLParameters::*flag;
    int bit;
};
std::span<const MaskFlag> keyFlags(KeyPlace::Part mask);

// The names of the rows, out of the ignored ones, whose values differ between `a` and `b`, joined
// with ", "; empty when the two records are the same program.
std::string differingParameters(const WebGLParameters& a, const WebGLParameters& b,
                                std::span<const ParameterRow> rows = parameterRows());

} // namespace lib3d
