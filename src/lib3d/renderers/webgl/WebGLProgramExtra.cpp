/*
 * Text tools that turn stage sources and a parameter set into GLSL ready for the compiler. One
 * group rewrites source text: includes are expanded recursively, light and clipping counts replace
 * their names, and marked loops are written out, in that order, because each step may produce what
 * the next one looks for. The other group generates lines from the parameters, such as precision,
 * defines, extensions, and encoding and tone mapping functions. The scanners share a small cursor
 * that steps through a string view by hand. A construct that doesn't match its expected form is
 * left in the text unchanged, while a missing chunk, a too deep include chain or an oversized loop
 * bound throws.
 */
#include "lib3d/renderers/webgl/WebGLProgramExtra.h"

#include "kit/Checked.h"
#include "kit/Console.h"
#include "kit/Errors.h"
#include "kit/NumberText.h"
#include "lib3d/renderers/webgl/WebGLParameters.h"

#include <cmath>
#include <unordered_map>

namespace lib3d {

namespace {

// A fixed ASCII set, independent of the locale. Unlike the C library's isspace it can also be
// given a negative char, as bytes of non-ASCII text can be.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
// Characters an include name may hold. Anything else, a hyphen for instance, ends the name, and
// readInclude then rejects the directive unless that character is ">".
bool isNameChar(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.' ||
           c == '/';
}

// A cursor over the text for the loop header: each step consumes what it names or fails.
struct Cursor {
    // A view only: the text scanned has to outlive the cursor.
    std::string_view text;
    // May equal the text's length but not exceed it, because substr in literal throws beyond the
    // end.
    size_t pos;

    // Returns how many were skipped, so a caller can tell required white space from optional.
    size_t spaces() {
        size_t start = pos;
        while (pos < text.size() && isSpace(text[pos])) {
            ++pos;
        }
        return pos - start;
    }
    // Moves only on a match, so a failed try can be followed by another at the same place. It
    // doesn't check for a word boundary: "int" also matches the start of "integer", and the header
    // table catches that by asking for white space next.
    bool literal(std::string_view word) {
        if (text.substr(pos, word.size()) != word) {
            return false;
        }
        pos += word.size();
        return true;
    }
    // One or more decimal digits; values beyond int64 are refused.
    std::optional<int64_t> number() {
        size_t start = pos;
        int64_t value = 0;
        bool overflow = false;
        while (pos < text.size() && isDigit(text[pos])) {
            int digit = text[pos] - '0';
            // Tests before multiplying, so value never overflows. With 922337203685477580 read, a
            // next digit 7 gives exactly the largest int64 and passes; for 8 the limit drops to
            // 922337203685477579 and the number is refused.
            if (value > (INT64_MAX - digit) / 10) {
                overflow = true;
            } else {
                value = value * 10 + digit;
            }
            // Goes on through the remaining digits after an overflow as well, so the error below
            // can quote the whole number.
            ++pos;
        }
        if (pos == start) {
            return std::nullopt;
        }
        if (overflow) {
            // Thrown instead of reporting "no match": the loop is well formed, and leaving it in
            // place would hide the bad bound. The error leaves unrollLoops too.
            throw kit::RangeError("unroll_loop bound out of range: " +
                                  std::string(text.substr(start, pos - start)));
        }
        return value;
    }
};

constexpr std::string_view kUnrollStart = "#pragma unroll_loop_start";
constexpr std::string_view kUnrollEnd = "#pragma unroll_loop_end";

struct Loop {
    // The bounds follow the for statement: start is included, end is not.
    int64_t start = 0;
    int64_t end = 0;
    // Offsets into the scanned text. The body runs from just after "{" up to bodyEnd, and matchEnd
    // is where copying resumes behind the end marker.
    size_t bodyBegin = 0;
    size_t bodyEnd = 0; // the closing "}"
    size_t matchEnd = 0;
};

// The loop header after the start marker, as steps: literal words, runs of white space (one or
// more, or any) and the two decimal bounds.
enum class Step { Word, Spaces, AnySpaces, Number };
// The word is used by Word steps alone and stays empty for the others.
struct HeaderStep {
    Step step;
    std::string_view word = {};
};
// Holds exactly two Number steps, matching the two-element bounds array in readLoopHeader; a third
// would write past its end. The variable must be called i, and a bound with a sign, a name or an
// expression doesn't match.
constexpr HeaderStep kLoopHeader[] = {
        {Step::Spaces},    {Step::Word, "for"}, {Step::AnySpaces}, {Step::Word, "("},
        {Step::AnySpaces}, {Step::Word, "int"}, {Step::Spaces},    {Step::Word, "i"},
        {Step::AnySpaces}, {Step::Word, "="},   {Step::AnySpaces}, {Step::Number},
        {Step::AnySpaces}, {Step::Word, ";"},   {Step::AnySpaces}, {Step::Word, "i"},
        {Step::AnySpaces}, {Step::Word, "<"},   {Step::AnySpaces}, {Step::Number},
        {Step::AnySpaces}, {Step::Word, ";"},   {Step::AnySpaces}, {Step::Word, "i"},
        {Step::AnySpaces}, {Step::Word, "++"},  {Step::AnySpaces}, {Step::Word, ")"},
        {Step::AnySpaces}, {Step::Word, "{"},
};

// Reads "\s+for\s*(\s*int\s+i\s*=\s*A\s*;\s*i\s*<\s*B\s*;\s*i\s*++\s*)\s*{" after the start
// marker: the bounds and the position of the body on success.
std::optional<Loop> readLoopHeader(std::string_view text, size_t afterMarker) {
    Cursor c{text, afterMarker};
    int64_t bounds[2] = {0, 0};
    int boundsRead = 0;
    // Runs the table from left to right, and the first step that fails rejects the whole header.
    // The text isn't changed, so the caller can simply search on.
    for (const HeaderStep& step : kLoopHeader) {
        switch (step.step) {
            case Step::Word:
                if (!c.literal(step.word)) {
                    return std::nullopt;
                }
                break;
            case Step::Spaces:
                if (c.spaces() == 0) {
                    return std::nullopt;
                }
                break;
            case Step::AnySpaces:
                c.spaces();
                break;
            case Step::Number: {
                auto value = c.number();
                if (!value) {
                    return std::nullopt;
                }
                // The first number met is the start bound, the second the end bound.
                bounds[boundsRead++] = *value;
                break;
            }
        }
    }
    Loop loop;
    loop.start = bounds[0];
    loop.end = bounds[1];
    loop.bodyBegin = c.pos;
    return loop;
}

// The shortest body: the first "}" after at least one body character that white space and the
// end marker follow. Each "}" is looked at once and the white space after it belongs to no other
// candidate, so the search is linear.
bool findLoopEnd(std::string_view text, Loop& loop) {
    size_t from = loop.bodyBegin + 1;
    while (from < text.size()) {
        size_t brace = text.find('}', from);
        if (brace == std::string_view::npos) {
            return false;
        }
        Cursor c{text, brace + 1};
        // Tells the loop's own brace from inner ones without counting depth. In "{ if ( a ) { b; }
        // c; }" the first "}" is followed by "c", so the search goes on; the last one is followed
        // by white space and the marker, and matches.
        if (c.spaces() > 0 && c.literal(kUnrollEnd)) {
            loop.bodyEnd = brace;
            loop.matchEnd = c.pos;
            return true;
        }
        from = brace + 1;
    }
    return false;
}

// The body with "[ i ]" (blanks allowed inside) written "[index]", then UNROLLED_LOOP_INDEX
// written as the index.
void appendUnrolledBody(std::string& out, std::string_view body, int64_t index) {
    const std::string indexText = kit::numberText(index);
    std::string copy;
    copy.reserve(body.size());
    for (size_t i = 0; i < body.size(); ++i) {
        // Only the plain index form is replaced. "[ i + 1 ]" and "[ index ]" fail at the "]" test
        // and are copied as they are. A bare i elsewhere stays too and would lose its declaration
        // along with the header, so loop bodies write UNROLLED_LOOP_INDEX there.
        if (body[i] == '[') {
            Cursor c{body, i + 1};
            c.spaces();
            if (c.literal("i")) {
                c.spaces();
                if (c.literal("]")) {
                    copy += '[';
                    copy += indexText;
                    copy += ']';
                    // One short of the position after "]", because the loop's own ++i adds the
                    // last step.
                    i = c.pos - 1;
                    continue;
                }
            }
        }
        copy += body[i];
    }
    // Done on the finished copy, so an index written as "[ UNROLLED_LOOP_INDEX ]" is covered as
    // well.
    out += replaceAll(std::move(copy), "UNROLLED_LOOP_INDEX", indexText);
}

// The include directive at `hash` ("#include", one or more blanks, "<name>"): its name and the
// position after ">".
std::optional<std::pair<std::string_view, size_t>> readInclude(std::string_view text, size_t hash) {
    constexpr std::string_view directive = "#include";
    Cursor c{text, hash};
    if (!c.literal(directive)) {
        return std::nullopt;
    }
    size_t blanks = c.pos;
    // Accepts spaces only; a tab between the directive and "<" makes it no match.
    while (c.pos < text.size() && text[c.pos] == ' ') {
        ++c.pos;
    }
    if (c.pos == blanks || !c.literal("<")) {
        return std::nullopt;
    }
    size_t nameBegin = c.pos;
    while (c.pos < text.size() && isNameChar(text[c.pos])) {
        ++c.pos;
    }
    if (c.pos == nameBegin || !c.literal(">")) {
        return std::nullopt;
    }
    // The cursor stands behind ">", so the name ends one before it. In "#include <common>" the
    // name begins at 10 and the cursor is at 17, giving a length of 6. The name is a view into
    // text.
    return std::make_pair(text.substr(nameBegin, c.pos - 1 - nameBegin), c.pos);
}

using Resolved = std::unordered_map<std::string_view, std::string>;

// Chunks nest only a few levels; a deeper chain is a cycle.
constexpr int kMaxIncludeDepth = 32;

// Copies the text piece by piece, putting each chunk's fully expanded text in place of its
// directive. Expansions are remembered in resolved, so a chunk included many times is expanded
// once. The map's keys are views into the text or the chunks, both of which must outlive it.
std::string resolve(std::string_view text, const ShaderChunks& chunks, Resolved& resolved,
                    int depth) {
    std::string out;
    // Everything before copied has already been written out or replaced; from is only where the
    // next search starts.
    size_t copied = 0;
    size_t from = 0;
    while (true) {
        size_t hash = text.find("#include", from);
        if (hash == std::string_view::npos) {
            break;
        }
        auto include = readInclude(text, hash);
        if (!include) {
            // Not a valid directive: step past its "#" and search on. The text itself is kept,
            // because copied doesn't move.
            from = hash + 1;
            continue;
        }
        // The blanks and tabs before the directive go with it.
        size_t begin = hash;
        // Stops at copied, so a second directive on the same line can't take back text that has
        // already been dealt with.
        while (begin > copied && (text[begin - 1] == ' ' || text[begin - 1] == '\t')) {
            --begin;
        }
        const auto [name, after] = *include;
        auto done = resolved.find(name);
        if (done == resolved.end()) {
            const std::string* chunk = chunks.find(std::string(name));
            if (!chunk) {
                throw kit::StateError("Can not resolve #include <" + std::string(name) + ">");
            }
            // A chunk enters the map only after its expansion is complete. In a cycle such as a,
            // b, a the chunk therefore never finds itself there, and this limit is what ends the
            // recursion.
            if (depth >= kMaxIncludeDepth) {
                throw kit::StateError("#include <" + std::string(name) + "> nests too deeply");
            }
            std::string expanded = resolve(*chunk, chunks, resolved, depth + 1);
            // The recursive call may have added entries and rehashed the map, which invalidates
            // older iterators, so the one returned by emplace is used from here on.
            done = resolved.emplace(name, std::move(expanded)).first;
        }
        if (out.empty()) {
            out.reserve(text.size());
        }
        out.append(text, copied, begin - copied);
        out += done->second;
        copied = after;
        from = after;
    }
    // A replaced directive always ends beyond position 0, so zero means that nothing was replaced
    // and the text is returned whole.
    if (copied == 0) {
        return std::string(text);
    }
    out.append(text, copied);
    return out;
}

} // namespace

// Works from left to right, and inserted text isn't searched again, so a replacement that contains
// the search text can't loop. "aa" to "b" in "aaa" gives "ba".
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    size_t pos = text.find(from);
    // An empty search text would be found at the same place for ever, so it counts as no match.
    if (from.empty() || pos == std::string::npos) {
        return text;
    }
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    while (pos != std::string::npos) {
        out.append(text, copied, pos - copied);
        out += to;
        copied = pos + from.size();
        pos = text.find(from, copied);
    }
    out.append(text, copied);
    return out;
}

std::string WebGLProgramExtra::resolveIncludes(std::string_view text) {
    return resolveIncludes(text, ShaderChunk());
}

std::string WebGLProgramExtra::resolveIncludes(std::string_view text, const ShaderChunks& chunks) {
    // The memory of expanded chunks lives for this one call. Nothing carries over, so a later call
    // sees the chunks as they are then.
    Resolved resolved;
    return resolve(text, chunks, resolved, 0);
}

// Plain text replacement, with no check for where a name begins or ends. The order of the table
// doesn't matter, as none of its names contains another: NUM_DIR_LIGHT_SHADOWS has "_" where
// NUM_DIR_LIGHTS has "S".
std::string WebGLProgramExtra::replaceLightNums(std::string text,
                                                const WebGLParameters& parameters) {
    const std::pair<std::string_view, int> counts[] = {
            {"NUM_DIR_LIGHTS", parameters.numDirLights},
            {"NUM_SPOT_LIGHTS", parameters.numSpotLights},
            {"NUM_RECT_AREA_LIGHTS", parameters.numRectAreaLights},
            {"NUM_POINT_LIGHTS", parameters.numPointLights},
            {"NUM_HEMI_LIGHTS", parameters.numHemiLights},
            {"NUM_DIR_LIGHT_SHADOWS", parameters.numDirLightShadows},
            {"NUM_SPOT_LIGHT_SHADOWS", parameters.numSpotLightShadows},
            {"NUM_POINT_LIGHT_SHADOWS", parameters.numPointLightShadows},
    };
    for (const auto& [placeholder, count] : counts) {
        text = replaceAll(std::move(text), placeholder, kit::numberText(count));
    }
    return text;
}

std::string WebGLProgramExtra::replaceClippingPlaneNums(std::string text,
                                                        const WebGLParameters& parameters) {
    text = replaceAll(std::move(text), "NUM_CLIPPING_PLANES",
                      kit::numberText(parameters.numClippingPlanes));
    // The union planes are those left after the intersection ones: five planes with two of them
    // intersecting give 3. The subtraction is done in 64 bits so that it can't overflow int.
    return replaceAll(std::move(text), "UNION_CLIPPING_PLANES",
                      kit::numberText(static_cast<int64_t>(parameters.numClippingPlanes) -
                                      parameters.numClipIntersection));
}

// Writes each marked loop out as copies of its body and drops the markers and the header. A body "
// a[ i ] = UNROLLED_LOOP_INDEX; " with i from 1 to below 3 becomes " a[1] = 1;  a[2] = 2; ".
std::string WebGLProgramExtra::unrollLoops(std::string_view text) {
    std::string out;
    size_t copied = 0;
    size_t from = 0;
    while (true) {
        size_t marker = text.find(kUnrollStart, from);
        if (marker == std::string_view::npos) {
            break;
        }
        auto loop = readLoopHeader(text, marker + kUnrollStart.size());
        if (!loop) {
            from = marker + 1;
            continue;
        }
        if (!findLoopEnd(text, *loop)) {
            // No end marker after this body, so none after any later one either.
            break;
        }
        out.append(text, copied, marker - copied);
        std::string_view body = text.substr(loop->bodyBegin, loop->bodyEnd - loop->bodyBegin);
        // With end not above start there are no copies, so a loop over zero lights disappears
        // along with its body.
        for (int64_t i = loop->start; i < loop->end; ++i) {
            appendUnrolledBody(out, body, i);
        }
        copied = loop->matchEnd;
        from = loop->matchEnd;
    }
    if (copied == 0) {
        return std::string(text);
    }
    out.append(text, copied);
    return out;
}

// Writes the float and int precision, plus a define that shader code can test. A precision other
// than the three known names still gets its two statements, but no define.
std::string WebGLProgramExtra::generatePrecision(const WebGLParameters& parameters) {
    const std::string& precision = parameters.precision;
    std::string out = "precision " + precision + " float;\nprecision " + precision + " int;";
    if (precision == "highp") {
        out += "\n#define HIGH_PRECISION";
    } else if (precision == "mediump") {
        out += "\n#define MEDIUM_PRECISION";
    } else if (precision == "lowp") {
        out += "\n#define LOW_PRECISION";
    }
    return out;
}

std::string WebGLProgramExtra::generateDefines(const std::optional<kit::Map>& defines) {
    std::string out;
    if (!defines) {
        return out;
    }
    for (const auto& [name, value] : *defines) {
        // Only the boolean false drops a define. The number 0 is written, so an #ifdef on that
        // name holds while an #if on it doesn't.
        if (value.isBool() && !value.asBool()) {
            continue;
        }
        if (!out.empty()) {
            out += '\n';
        }
        out += "#define " + name + " " + kit::valueText(value);
    }
    return out;
}

// Joins the lines for the features in use. sourcesOf asks for them only outside WebGL 2. The last
// three also need the renderer to report the extension; the first depends on the parameters alone.
std::string WebGLProgramExtra::generateExtensions(const WebGLParameters& p) {
    std::string out;
    auto add = [&](bool present, std::string_view line) {
        if (present) {
            if (!out.empty()) {
                out += '\n';
            }
            out += line;
        }
    };
    add(p.extensionDerivatives || p.cubeUVHeight.has_value() || p.bumpMap ||
                p.tangentSpaceNormalMap || p.clearcoatNormalMap || p.flatShading ||
                p.shaderID == "physical",
        "#extension GL_OES_standard_derivatives : enable");
    add((p.extensionFragDepth || p.logarithmicDepthBuffer) && p.rendererExtensionFragDepth,
        "#extension GL_EXT_frag_depth : enable");
    // "require" makes compilation fail when the extension is missing, where "enable" in the other
    // lines only brings a warning.
    add(p.extensionDrawBuffers && p.rendererExtensionDrawBuffers,
        "#extension GL_EXT_draw_buffers : require");
    add((p.extensionShaderTextureLOD || p.envMap) && p.rendererExtensionShaderTextureLod,
        "#extension GL_EXT_shader_texture_lod : enable");
    return out;
}

// Gives the name part and the argument list that getTexelEncodingFunction puts after "LinearTo".
// Codes 3004 and 3005 share one function and differ only in the second argument.
std::pair<std::string, std::string> WebGLProgramExtra::getEncodingComponents(int encoding) {
    switch (encoding) {
        case 3000:
            return {"Linear", "( value )"};
        case 3001:
            return {"sRGB", "( value )"};
        case 3002:
            return {"RGBE", "( value )"};
        case 3004:
            return {"RGBM", "( value, 7.0 )"};
        case 3005:
            return {"RGBM", "( value, 16.0 )"};
        case 3006:
            return {"RGBD", "( value, 256.0 )"};
        case 3007:
            return {"Gamma", "( value, float( GAMMA_FACTOR ) )"};
        default:
            // An unlisted code, 3003 among them, is logged and treated as linear, so the program
            // can still be built.
            kit::console::log("LIB3D.WebGLProgram: Unsupported encoding: " +
                              kit::numberText(encoding));
            return {"Linear", "( value )"};
    }
}

// Encoding 3001 with the name linearToOutputTexel gives "vec4 linearToOutputTexel( vec4 value ) {
// return LinearTosRGB( value ); }". The function called has to be declared above it in the shader.
std::string WebGLProgramExtra::getTexelEncodingFunction(const std::string& functionName,
                                                        int encoding) {
    const auto [suffix, arguments] = getEncodingComponents(encoding);
    return "vec4 " + functionName + "( vec4 value ) { return LinearTo" + suffix + arguments + "; }";
}

// Wraps the chosen operator under one fixed name, so shader bodies needn't know which it is: 4
// gives "return ACESFilmicToneMapping( color );". An unknown code is logged and becomes Linear.
std::string WebGLProgramExtra::getToneMappingFunction(const std::string& functionName,
                                                      int toneMapping) {
    std::string name;
    switch (toneMapping) {
        case 1:
            name = "Linear";
            break;
        case 2:
            name = "Reinhard";
            break;
        case 3:
            name = "OptimizedCineon";
            break;
        case 4:
            name = "ACESFilmic";
            break;
        case 5:
            name = "Custom";
            break;
        default:
            kit::console::log("LIB3D.WebGLProgram: Unsupported toneMapping: " +
                              kit::numberText(toneMapping));
            name = "Linear";
    }
    return "vec3 " + functionName + "( vec3 color ) { return " + name + "ToneMapping( color ); }";
}

// Derives the texel sizes and the top mip level from the height alone. Dividing the natural
// logarithm by that of 2 gives the base 2 logarithm: height 256 gives 8, so maxMip is 6 and
// texelHeight 1/256.
std::optional<CubeUVSize> WebGLProgramExtra::generateCubeUVSize(const WebGLParameters& p) {
    if (!p.cubeUVHeight) {
        return std::nullopt;
    }
    const double height = *p.cubeUVHeight;
    // A height below 1 has no mip chain; toInt refuses the infinity its logarithm would give.
    const int64_t maxMip = kit::toInt(std::log(height) / 0.6931471805599453) - 2;
    CubeUVSize size;
    size.texelHeight = 1.0 / height;
    // The width is three times the larger of 2^maxMip and 112. With maxMip 6 the floor of 112 wins
    // over 64 and the result is 1/336; with 7 it is 128 and 1/384.
    size.texelWidth = 1.0 / (3.0 * std::max(std::pow(2.0, static_cast<double>(maxMip)), 112.0));
    size.maxMip = maxMip;
    return size;
}

// Type and mode both come from envMapMode: 306 gives the CUBE_UV type with reflection, 302 the
// plain cube type with refraction. Without an environment map the default name is returned, and
// the prelude doesn't write it.
std::string WebGLProgramExtra::generateEnvMapTypeDefine(const WebGLParameters& p) {
    return p.envMap && p.envMapMode == 306 ? "ENVMAP_TYPE_CUBE_UV" : "ENVMAP_TYPE_CUBE";
}

std::string WebGLProgramExtra::generateEnvMapModeDefine(const WebGLParameters& p) {
    return p.envMap && p.envMapMode == 302 ? "ENVMAP_MODE_REFRACTION" : "ENVMAP_MODE_REFLECTION";
}

// NONE covers three cases: no environment map, a material without a combine setting, and an
// unlisted value.
std::string WebGLProgramExtra::generateEnvMapBlendingDefine(const WebGLParameters& p) {
    if (!p.envMap || !p.combine) {
        return "ENVMAP_BLENDING_NONE";
    }
    switch (*p.combine) {
        case 0:
            return "ENVMAP_BLENDING_MULTIPLY";
        case 1:
            return "ENVMAP_BLENDING_MIX";
        case 2:
            return "ENVMAP_BLENDING_ADD";
        default:
            return "ENVMAP_BLENDING_NONE";
    }
}

// Code 0 and any unlisted code mean the basic type. The name is written only when shadow maps are
// enabled.
std::string WebGLProgramExtra::generateShadowMapTypeDefine(const WebGLParameters& p) {
    switch (p.shadowMapType) {
        case 1:
            return "SHADOWMAP_TYPE_PCF";
        case 2:
            return "SHADOWMAP_TYPE_PCF_SOFT";
        case 3:
            return "SHADOWMAP_TYPE_VSM";
        default:
            return "SHADOWMAP_TYPE_BASIC";
    }
}

// The result stands on a #define line, where a line feed would end the directive and turn the rest
// of the name into shader code, and a backslash at the end would join the next line to it.
// "héllo\n" becomes "h_llo_".
std::string WebGLProgramExtra::safeShaderName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    bool inCharacter = false; // inside a multi-byte character, whose "_" is written
    for (char ch : name) {
        // A plain char may be signed, which would make the bytes from 0x80 up negative and the
        // comparison below miss them.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            // One "_" per character: continuation bytes of a written lead byte add nothing.
            const bool continuation = (c & 0xC0) == 0x80;
            // A lead byte always writes its "_", so two neighbouring characters give two. A
            // continuation byte that follows an ASCII character or starts the name has no lead
            // byte and gets a "_" of its own.
            if (!(continuation && inCharacter)) {
                out += '_';
            }
            inCharacter = true;
            continue;
        }
        inCharacter = false;
        out += (c < 0x20 || c == 0x7F || c == '\\') ? '_' : ch;
    }
    return out;
}

} // namespace lib3d
