/*
 * Turns one library constant into one GL enum in two stages. A fixed switch settles the plain
 * texel types and formats without asking the driver. What it does not know falls through a chain
 * of tests on compressed and sRGB formats, each tied to an extension that has to be present.
 * Compressed formats already carry their GL number as the library value, so a linear one comes
 * back unchanged, and its sRGB form is a swap or a shift within the enum tables below.
 */
#include "lib3d/renderers/webgl/WebGLUtils.h"

#include "kit/Console.h"
#include "lib3d/core/Constants.h"
#include "lib3d/renderers/webgl/WebGLExtensions.h"

#include <utility>

namespace lib3d {

namespace {

using C = zgl::OpenGL30Constant;

// The enums of the compressed and sRGB formats, as the published extensions define them.
constexpr int SRGB_ALPHA_EXT = 0x8C42;
constexpr int COMPRESSED_SRGB_S3TC_DXT1_EXT = 0x8C4C;
constexpr int COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT = 0x8C4D;
constexpr int COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT = 0x8C4E;
constexpr int COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT = 0x8C4F;
constexpr int COMPRESSED_RGB_S3TC_DXT1_EXT = 0x83F0;
constexpr int COMPRESSED_RGBA_S3TC_DXT5_EXT = 0x83F3;
constexpr int COMPRESSED_RGB_PVRTC_4BPPV1_IMG = 0x8C00;
constexpr int COMPRESSED_RGBA_PVRTC_2BPPV1_IMG = 0x8C03;
constexpr int COMPRESSED_RGB_ETC1_WEBGL = 0x8D64;
constexpr int COMPRESSED_RGB8_ETC2 = 0x9274;
constexpr int COMPRESSED_SRGB8_ETC2 = 0x9275;
constexpr int COMPRESSED_RGBA8_ETC2_EAC = 0x9278;
constexpr int COMPRESSED_SRGB8_ALPHA8_ETC2_EAC = 0x9279;
constexpr int COMPRESSED_RGBA_ASTC_4x4_KHR = 0x93B0;
constexpr int COMPRESSED_RGBA_ASTC_12x12_KHR = 0x93BD;
constexpr int COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR = 0x93D0;
constexpr int COMPRESSED_RGBA_BPTC_UNORM_EXT = 0x8E8C;
constexpr int COMPRESSED_SRGB_ALPHA_BPTC_UNORM_EXT = 0x8E8D;

// An empty result is no error here: it tells convert() to go on to the formats that need an
// extension. Types and formats share this one switch, so their library numbers must not overlap.
std::optional<int> plain(int value) {
    switch (value) {
        case UnsignedByteType:
            return C::UNSIGNED_BYTE;
        case ByteType:
            return C::BYTE;
        case ShortType:
            return C::SHORT;
        case UnsignedShortType:
            return C::UNSIGNED_SHORT;
        case IntType:
            return C::INT;
        case UnsignedIntType:
            return C::UNSIGNED_INT;
        case FloatType:
            return C::FLOAT;
        case HalfFloatType:
            return C::HALF_FLOAT;
        case UnsignedShort4444Type:
            return C::UNSIGNED_SHORT_4_4_4_4;
        case UnsignedShort5551Type:
            return C::UNSIGNED_SHORT_5_5_5_1;
        case UnsignedInt248Type:
            return C::UNSIGNED_INT_24_8;
        case AlphaFormat:
            return C::ALPHA;
        case RGBAFormat:
            return C::RGBA;
        case LuminanceFormat:
            return C::LUMINANCE;
        case LuminanceAlphaFormat:
            return C::LUMINANCE_ALPHA;
        case DepthFormat:
            return C::DEPTH_COMPONENT;
        case DepthStencilFormat:
            return C::DEPTH_STENCIL;
        case RedFormat:
            return C::RED;
        case RedIntegerFormat:
            return C::RED_INTEGER;
        case RGFormat:
            return C::RG;
        case RGIntegerFormat:
            return C::RG_INTEGER;
        case RGBAIntegerFormat:
            return C::RGBA_INTEGER;
        default:
            return std::nullopt;
    }
}

} // namespace

WebGLUtils::WebGLUtils(std::shared_ptr<zgl::GlContext> gl,
                       std::shared_ptr<WebGLExtensions> extensions,
                       std::shared_ptr<WebGLCapabilities> capabilities)
    : gl(std::move(gl)), extensions(std::move(extensions)), capabilities(std::move(capabilities)) {}

std::optional<int> WebGLUtils::convert(int value, std::optional<int> encoding) {
    // Tested before the table, which has no row for it. The caller gets an enum of four components
    // per texel, and the message is logged again at each such call.
    if (value == RGBFormat) {
        // The address explains GL's texel formats, RGBA among them.
        kit::console::log(
                "LIB3D.WebGLRenderer: LIB3D.RGBFormat has been removed. Use "
                "LIB3D.RGBAFormat instead. "
                "https://registry.khronos.org/OpenGL-Refpages/gl4/html/glTexImage2D.xhtml");
        return C::RGBA;
    }
    if (std::optional<int> found = plain(value)) {
        return found;
    }
    // An absent encoding compares unequal to sRGBEncoding, so leaving the argument out picks the
    // linear enums.
    const bool srgb = encoding == sRGBEncoding;
    // Asks for the extension first; none when the driver lacks it.
    auto offered = [&](std::string_view extension, int result) -> std::optional<int> {
        // The enum has been worked out by the time this runs; the query decides whether it is
        // handed out.
        if (!extensions->hasForApp(extension)) {
            return std::nullopt;
        }
        return result;
    };
    // Here the format itself asks for sRGB, so `encoding` plays no part.
    if (value == SRGBAFormat) {
        return offered("EXT_sRGB", SRGB_ALPHA_EXT);
    }
    // The range spans the four S3TC enums, 0x83F0 to 0x83F3. With sRGB, 0x83F2 lies 2 past the
    // start and becomes 0x8C4C + 2 = 0x8C4E. The sRGB forms sit behind an extension of their own.
    if (value >= COMPRESSED_RGB_S3TC_DXT1_EXT && value <= COMPRESSED_RGBA_S3TC_DXT5_EXT) {
        // The four sRGB enums follow one another in the same order as the linear ones.
        return srgb ? offered("WEBGL_compressed_texture_s3tc_srgb",
                              COMPRESSED_SRGB_S3TC_DXT1_EXT +
                                      (value - COMPRESSED_RGB_S3TC_DXT1_EXT))
                    : offered("WEBGL_compressed_texture_s3tc", value);
    }
    // `encoding` is ignored for PVRTC and for ETC1 below: both return the linear enum.
    if (value >= COMPRESSED_RGB_PVRTC_4BPPV1_IMG && value <= COMPRESSED_RGBA_PVRTC_2BPPV1_IMG) {
        return offered("WEBGL_compressed_texture_pvrtc", value);
    }
    if (value == COMPRESSED_RGB_ETC1_WEBGL) {
        return offered("WEBGL_compressed_texture_etc1", value);
    }
    // Unlike S3TC, one extension covers both the linear and the sRGB enum, so the choice changes
    // the number but not the query.
    if (value == COMPRESSED_RGB8_ETC2) {
        return offered("WEBGL_compressed_texture_etc", srgb ? COMPRESSED_SRGB8_ETC2 : value);
    }
    if (value == COMPRESSED_RGBA8_ETC2_EAC) {
        return offered("WEBGL_compressed_texture_etc",
                       srgb ? COMPRESSED_SRGB8_ALPHA8_ETC2_EAC : value);
    }
    // Fourteen block sizes, 0x93B0 to 0x93BD, with the sRGB ones in the same order from 0x93D0:
    // 0x93B4 becomes 0x93D0 + 4 = 0x93D4.
    if (value >= COMPRESSED_RGBA_ASTC_4x4_KHR && value <= COMPRESSED_RGBA_ASTC_12x12_KHR) {
        return offered("WEBGL_compressed_texture_astc",
                       srgb ? COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR +
                                       (value - COMPRESSED_RGBA_ASTC_4x4_KHR)
                            : value);
    }
    if (value == COMPRESSED_RGBA_BPTC_UNORM_EXT) {
        return offered("EXT_texture_compression_bptc",
                       srgb ? COMPRESSED_SRGB_ALPHA_BPTC_UNORM_EXT : value);
    }
    return std::nullopt;
}

} // namespace lib3d
