// The table of a program's parameters: each row changes the key or states why not, and the checked
// build's comparison names every row that is not ignored; the places in the key are each taken once
// and the masks hold every flag; each flag's define is written into the program it is set for, and
// no flag out of the key writes a line. (A row out of the key without its reason, a define on such
// a row, a define line asked for a flag whose row has none, two rows of one field and a field
// without a row do not compile.)
#include "lib3d/renderers/webgl/WebGLParameterTable.h"

#include "lib3d/renderers/support/TestProgramHost.h"
#include "lib3d/renderers/webgl/WebGLParameters.h"
#include "lib3d/renderers/webgl/WebGLProgram.h"
#include "lib3d/renderers/webgl/WebGLPrograms.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <type_traits>
#include <variant>

namespace lib3d::test {
namespace {

using Part = KeyPlace::Part;

// A custom material's record: stage ids in place of a built-in name.
WebGLParameters customRecord() {
    WebGLParameters p;
    p.customVertexShaderID = 5;
    p.customFragmentShaderID = 12;
    return p;
}

// `p` with the row's field set to another value; false for the uniforms, which are records.
bool change(WebGLParameters& p, const ParameterRow& row) {
    return std::visit(
            [&](auto member) {
                auto& field = p.*member;
                using T = std::remove_cvref_t<decltype(field)>;
                if constexpr (std::is_same_v<T, bool>) {
                    field = !field;
                } else if constexpr (std::is_same_v<T, int>) {
                    field += 1;
                } else if constexpr (std::is_same_v<T, std::string>) {
                    field += "x";
                } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
                    field = field ? std::nullopt : std::optional<std::string>("x");
                } else if constexpr (std::is_same_v<T, std::optional<kit::Map>>) {
                    field = kit::Map{{"X", 1}};
                } else if constexpr (std::is_same_v<T, std::optional<Uniforms>>) {
                    return false;
                } else {
                    field = field ? std::nullopt : T(7);
                }
                return true;
            },
            row.field);
}

class WebGLParameterTableTest : public ProgramCacheTest {
public:
    // The texts a program of `p` hands GL, both stages.
    std::string textsOf(const WebGLParameters& p) {
        WebGLProgram program(*host, "key", p, nullptr);
        program.destroy();
        return program.vertexShader + program.fragmentShader;
    }
};

TEST_F(WebGLParameterTableTest, EachRowChangesTheKeyOrIsNamedByTheCheckedComparison) {
    const WebGLParameters base = customRecord();
    const std::string baseKey = programs->getProgramCacheKey(base);
    for (const ParameterRow& row : parameterRows()) {
        SCOPED_TRACE(std::string(row.name));
        WebGLParameters changed = base;
        if (!change(changed, row)) {
            EXPECT_EQ(row.key.part, Part::Ignored);
            continue;
        }
        EXPECT_EQ(programs->getProgramCacheKey(changed) != baseKey, row.key.inKey());
        EXPECT_EQ(differingParameters(base, changed),
                  row.key.part == Part::Ignored ? "" : std::string(row.name));
    }
}

TEST_F(WebGLParameterTableTest, EachPlaceIsTakenOnceAndTheMasksHoldEveryFlag) {
    std::set<int> values, first, second;
    WebGLParameters all = customRecord();
    for (const ParameterRow& row : parameterRows()) {
        SCOPED_TRACE(std::string(row.name));
        for (const auto& [part, places] :
             {std::pair{Part::Value, &values}, std::pair{Part::FirstMask, &first},
              std::pair{Part::SecondMask, &second}}) {
            if (row.keyedAt(part)) {
                EXPECT_TRUE(places->insert(row.indexAt(part)).second) << "taken twice";
            }
        }
        if (row.keyedAt(Part::FirstMask) || row.keyedAt(Part::SecondMask)) {
            all.*std::get<bool WebGLParameters::*>(row.field) = true;
        }
    }
    // The listed values and cubeUVHeight after them; 31 and 24 flags.
    EXPECT_EQ(values.size(), 22u);
    EXPECT_EQ(*values.rbegin(), 21);
    EXPECT_EQ(first.size(), 31u);
    EXPECT_EQ(*first.rbegin(), 30);
    EXPECT_EQ(second.size(), 24u);
    EXPECT_EQ(*second.rbegin(), 23);
    const std::string key = programs->getProgramCacheKey(all);
    EXPECT_NE(key.find(std::to_string((1LL << 31) - 1) + std::to_string((1 << 24) - 1) + "3000"),
              std::string::npos)
            << key;
}

// Each flag with a define set alone on the shader material's own texts: its line is in one of the
// two preludes.
TEST_F(WebGLParameterTableTest, EachFlagsDefineIsWrittenWhenItIsSet) {
    for (const ParameterRow& row : parameterRows()) {
        if (row.define.empty()) {
            continue;
        }
        SCOPED_TRACE(std::string(row.name));
        WebGLParameters p = allFalse();
        p.*std::get<bool WebGLParameters::*>(row.field) = true;
        WebGLProgram program(*host, "key", p, nullptr);
        const std::string line = "\n#define " + std::string(row.define) + "\n";
        EXPECT_TRUE(program.vertexShader.find(line) != std::string::npos ||
                    program.fragmentShader.find(line) != std::string::npos);
        program.destroy();
    }
}

// A flag out of the key (outside it or ignored) changed alone leaves the texts as they were: a line
// it decided would be written into one program for both of its values, the first drawn.
TEST_F(WebGLParameterTableTest, NoFlagOutOfTheKeyWritesALine) {
    const WebGLParameters base = allFalse();
    const std::string baseTexts = textsOf(base);
    for (const ParameterRow& row : parameterRows()) {
        if (row.key.inKey() || !std::holds_alternative<bool WebGLParameters::*>(row.field)) {
            continue;
        }
        SCOPED_TRACE(std::string(row.name));
        WebGLParameters changed = base;
        change(changed, row);
        EXPECT_EQ(textsOf(changed), baseTexts);
    }
}

} // namespace
} // namespace lib3d::test
