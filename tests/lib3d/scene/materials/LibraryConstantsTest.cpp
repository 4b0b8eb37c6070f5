/*
 * Pins the numeric value of the library's constants, so that renumbering one fails a test by name.
 * A macro pairs each constant's spelling and compiled value with the expected number, groups()
 * collects these into one table, and a single test walks it. The rows are grouped by meaning,
 * because values need to be distinct only among constants that can stand in for one another.
 */
#include "lib3d/core/Constants.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace lib3d {
namespace {

// One row of the table: value is what the header gives, expected is the literal written here. The
// name is used only to label a failure.
struct Constant {
    const char* name;
    int value;
    int expected;
};

// Turns the identifier into text with #name and also uses it as a value, so label and constant
// cannot drift apart. It is undefined right after the table because so short a name could clash
// with later code.
#define C(name, expected) (Constant{#name, name, expected})

// The values are stored in JSON, compared across subsystems and copied into shader text, so each
// one is pinned here by name. The gaps 305, 1019, 1032, 1034 and 3003 name nothing.
const std::vector<std::vector<Constant>>& groups() {
    // Built once, on the first call. The same number may appear in several groups: 1 is BackSide,
    // NormalBlending and PCFShadowMap. A new constant belongs in the group whose members it must
    // differ from.
    static const std::vector<std::vector<Constant>> table = {
            {C(FrontSide, 0), C(BackSide, 1), C(DoubleSide, 2)},
            {C(NoBlending, 0), C(NormalBlending, 1), C(AdditiveBlending, 2),
             C(SubtractiveBlending, 3), C(MultiplyBlending, 4), C(CustomBlending, 5)},
            {C(AddEquation, 100), C(SubtractEquation, 101), C(ReverseSubtractEquation, 102),
             C(MinEquation, 103), C(MaxEquation, 104)},
            {C(ZeroFactor, 200), C(OneFactor, 201), C(SrcColorFactor, 202),
             C(OneMinusSrcColorFactor, 203), C(SrcAlphaFactor, 204), C(OneMinusSrcAlphaFactor, 205),
             C(DstAlphaFactor, 206), C(OneMinusDstAlphaFactor, 207), C(DstColorFactor, 208),
             C(OneMinusDstColorFactor, 209), C(SrcAlphaSaturateFactor, 210)},
            {C(LessEqualDepth, 3)},
            {C(AlwaysStencilFunc, 519), C(KeepStencilOp, 7680)},
            {C(UVMapping, 300), C(CubeReflectionMapping, 301), C(CubeRefractionMapping, 302),
             C(EquirectangularReflectionMapping, 303), C(EquirectangularRefractionMapping, 304),
             C(CubeUVReflectionMapping, 306)},
            {C(RepeatWrapping, 1000), C(ClampToEdgeWrapping, 1001),
             C(MirroredRepeatWrapping, 1002)},
            {C(NearestFilter, 1003), C(NearestMipmapNearestFilter, 1004),
             C(NearestMipmapLinearFilter, 1005), C(LinearFilter, 1006),
             C(LinearMipmapNearestFilter, 1007), C(LinearMipmapLinearFilter, 1008)},
            {C(UnsignedByteType, 1009), C(ByteType, 1010), C(ShortType, 1011),
             C(UnsignedShortType, 1012), C(IntType, 1013), C(UnsignedIntType, 1014),
             C(FloatType, 1015), C(HalfFloatType, 1016), C(UnsignedShort4444Type, 1017),
             C(UnsignedShort5551Type, 1018), C(UnsignedInt248Type, 1020)},
            {C(AlphaFormat, 1021), C(RGBFormat, 1022), C(RGBAFormat, 1023),
             C(LuminanceFormat, 1024), C(LuminanceAlphaFormat, 1025), C(DepthFormat, 1026),
             C(DepthStencilFormat, 1027), C(RedFormat, 1028), C(RedIntegerFormat, 1029),
             C(RGFormat, 1030), C(RGIntegerFormat, 1031), C(RGBAIntegerFormat, 1033),
             C(SRGBAFormat, 1035)},
            {C(LinearEncoding, 3000), C(sRGBEncoding, 3001), C(RGBEEncoding, 3002),
             C(RGBM7Encoding, 3004), C(RGBM16Encoding, 3005), C(RGBDEncoding, 3006),
             C(GammaEncoding, 3007)},
            {C(NoToneMapping, 0), C(LinearToneMapping, 1), C(ReinhardToneMapping, 2),
             C(OptimizedCineonToneMapping, 3), C(ACESFilmicToneMapping, 4),
             C(CustomToneMapping, 5)},
            {C(BasicShadowMap, 0), C(PCFShadowMap, 1), C(PCFSoftShadowMap, 2), C(VSMShadowMap, 3)},
            {C(MultiplyCombine, 0), C(MixCombine, 1), C(AddCombine, 2)},
            {C(TangentSpaceNormalMap, 0), C(ObjectSpaceNormalMap, 1)},
            {C(BasicDepthPacking, 3200), C(RGBADepthPacking, 3201)},
            {C(StaticDrawUsage, 35044)},
            {C(TriangleStripDrawMode, 1), C(TriangleFanDrawMode, 2)},
    };
    return table;
}
#undef C

TEST(LibraryConstants, EveryConstantHasItsFixedValue) {
    for (const auto& group : groups()) {
        // A fresh set for each group keeps the duplicate check from reaching across groups.
        std::set<int> seen;
        for (const auto& c : group) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.value, c.expected);
            // insert reports false when the value is already present. This catches a slip the
            // comparison above cannot: the same wrong number entered both in the header and in the
            // table.
            EXPECT_TRUE(seen.insert(c.value).second) << "two constants of one group share a value";
        }
    }
}

} // namespace
} // namespace lib3d
