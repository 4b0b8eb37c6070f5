/*
 * Turns a parameter set into two complete GLSL texts, has GL compile and link them, and then
 * answers questions about the linked result. The static sourcesOf does the text work without
 * touching GL: generated preludes, then the stage bodies after expansion and substitution, put
 * together behind a version line. The constructor creates the GL program and init feeds it those
 * texts, so a failure on the way unwinds through both, each deleting what it made. Uniforms and
 * attribute locations exist only after linking and are looked up lazily. The one piece of shared
 * state is the id counter, whose values identify programs to the binding states.
 */
#include "lib3d/renderers/webgl/WebGLProgram.h"

#include "kit/Console.h"
#include "kit/NumberText.h"
#include "lib3d/renderers/webgl/WebGLParameterTable.h"
#include "lib3d/renderers/webgl/WebGLUniforms.h"

#include <string_view>
#include <vector>

namespace lib3d {

namespace {

// Holds the id the next program takes. It moves on with each construction, a failed one included,
// so ids rise but can have gaps.
int64_t programCounter = 0;

using GL = zgl::GlContext;

// Prelude entries: the present, non-empty ones joined with line feeds.
class Prelude {
public:
    // Dropping empty entries here lets callers pass optional text such as custom defines
    // unchecked: "a", "" and "b" give "a\nb", with no blank line between.
    void add(std::string_view entry, bool present = true) {
        if (!present || entry.empty()) {
            return;
        }
        if (!text_.empty()) {
            text_ += '\n';
        }
        text_ += entry;
    }
    // The define line of a flag that alone decides it, named by its row of the parameter table.
    void define(const WebGLParameters& p, FlagDefine flag) {
        // The flag carries both the define's text and a pointer to its member, so the text and the
        // condition come from the same row and can't drift apart.
        add("#define " + std::string(flag.define), p.*flag.flag);
    }
    // Moves the text out, so it is the last call made on a prelude.
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

// Keeps "no log" and "empty log" apart: no value stays no value, while a text of blanks alone
// becomes an empty string. init relies on this to stay quiet about a log with nothing in it. For "
// ab\n" begin is 1 and end is 2, so two characters are kept.
std::optional<std::string> trimmed(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    constexpr std::string_view blanks = " \t\n\r\v\f";
    size_t begin = text->find_first_not_of(blanks);
    if (begin == std::string::npos) {
        return std::string();
    }
    size_t end = text->find_last_not_of(blanks);
    return text->substr(begin, end - begin + 1);
}

std::string orNull(const std::optional<std::string>& text) {
    return text ? *text : "null";
}

// Fetches a chunk for direct use in a prelude. Its text doesn't pass through resolveIncludes or
// the count substitution, which sourcesOf applies to the stage bodies only, so a chunk used this
// way has to be complete as it stands.
const std::string& chunk(const char* name) {
    const std::string* text = ShaderChunk().find(name);
    if (!text) {
        throw kit::StateError(std::string("Can not resolve #include <") + name + ">");
    }
    return *text;
}

// The map lines both preludes share, in the same order.
void addLightAndNormalMapLines(Prelude& out, const WebGLParameters& p) {
    out.define(p, &WebGLParameters::lightMap);
    out.define(p, &WebGLParameters::aoMap);
    out.define(p, &WebGLParameters::emissiveMap);
    out.define(p, &WebGLParameters::bumpMap);
    out.define(p, &WebGLParameters::normalMap);
    // The two normal map spaces count only when there is a normal map, so a leftover space flag on
    // its own defines nothing.
    out.add("#define OBJECTSPACE_NORMALMAP", p.normalMap && p.objectSpaceNormalMap);
    out.add("#define TANGENTSPACE_NORMALMAP", p.normalMap && p.tangentSpaceNormalMap);
    out.define(p, &WebGLParameters::clearcoatMap);
    out.define(p, &WebGLParameters::clearcoatRoughnessMap);
    out.define(p, &WebGLParameters::clearcoatNormalMap);
}

// Kept apart from the light and normal map lines because the vertex prelude puts its displacement
// line between the two groups.
void addSurfaceMapLines(Prelude& out, const WebGLParameters& p) {
    out.define(p, &WebGLParameters::specularMap);
    out.define(p, &WebGLParameters::specularIntensityMap);
    out.define(p, &WebGLParameters::specularColorMap);
    out.define(p, &WebGLParameters::roughnessMap);
    out.define(p, &WebGLParameters::metalnessMap);
    out.define(p, &WebGLParameters::alphaMap);
}

// Builds what precedes the vertex body: precision, name, custom defines, flag defines and last the
// fixed declarations. The defines have to come first, since the #ifdef blocks in the declarations
// test them.
std::string vertexPrelude(const WebGLParameters& p, const std::string& customDefines,
                          const std::string& envMapModeDefine,
                          const std::string& shadowMapTypeDefine) {
    Prelude out;
    out.add(WebGLProgramExtra::generatePrecision(p));
    out.add("#define SHADER_NAME " + WebGLProgramExtra::safeShaderName(p.shaderName));
    out.add(customDefines);
    out.define(p, &WebGLParameters::instancing);
    out.define(p, &WebGLParameters::instancingColor);
    out.define(p, &WebGLParameters::supportsVertexTextures);
    // Fog needs both the material's consent (useFog) and a fog in the parameters; either one alone
    // leaves the code out.
    out.add("#define USE_FOG", p.useFog && p.fog);
    out.add("#define FOG_EXP2", p.useFog && p.fogExp2);
    out.define(p, &WebGLParameters::map);
    out.define(p, &WebGLParameters::envMap);
    // The mode name is never empty, because its generator falls back to reflection, so the envMap
    // condition is what keeps the line out of programs without an environment map.
    out.add("#define " + envMapModeDefine, p.envMap);
    addLightAndNormalMapLines(out, p);
    // Displacement reads a texture in the vertex stage, hence the second condition.
    out.add("#define USE_DISPLACEMENTMAP", p.displacementMap && p.supportsVertexTextures);
    addSurfaceMapLines(out, p);
    out.define(p, &WebGLParameters::transmission);
    out.define(p, &WebGLParameters::transmissionMap);
    out.define(p, &WebGLParameters::thicknessMap);
    out.define(p, &WebGLParameters::sheenColorMap);
    out.define(p, &WebGLParameters::sheenRoughnessMap);
    out.define(p, &WebGLParameters::vertexTangents);
    out.define(p, &WebGLParameters::vertexColors);
    out.define(p, &WebGLParameters::vertexAlphas);
    out.define(p, &WebGLParameters::vertexUvs);
    out.define(p, &WebGLParameters::uvsVertexOnly);
    out.define(p, &WebGLParameters::flatShading);
    out.define(p, &WebGLParameters::skinning);
    out.define(p, &WebGLParameters::morphTargets);
    // One text serves both MORPHTARGETS_COUNT lines below. When both are written they are
    // identical, and GLSL accepts a macro defined again with the same tokens; two different counts
    // would be an error.
    const std::string count = kit::numberText(p.morphTargetsCount);
    out.add("#define MORPHTARGETS_TEXTURE", p.morphTargets && p.isWebGL2);
    out.add("#define MORPHTARGETS_COUNT " + count, p.morphTargets && p.isWebGL2);
    // Flat shading switches morph normals off. In the attribute block below this also decides
    // whether the last four slots hold normals or four more targets.
    out.add("#define USE_MORPHNORMALS", p.morphNormals && !p.flatShading);
    out.add("#define USE_MORPHCOLORS", p.morphColors && p.isWebGL2);
    // Depends on the count rather than on morphTargets, so a mesh that morphs only normals or
    // colours can still get the texture path.
    const bool morphTexture = p.morphTargetsCount > 0 && p.isWebGL2;
    out.add("#define MORPHTARGETS_TEXTURE", morphTexture);
    out.add("#define MORPHTARGETS_TEXTURE_STRIDE " + kit::numberText(p.morphTextureStride),
            morphTexture);
    out.add("#define MORPHTARGETS_COUNT " + count, morphTexture);
    out.define(p, &WebGLParameters::doubleSided);
    out.define(p, &WebGLParameters::flipSided);
    out.define(p, &WebGLParameters::shadowMapEnabled);
    out.add("#define " + shadowMapTypeDefine, p.shadowMapEnabled);
    out.define(p, &WebGLParameters::sizeAttenuation);
    out.define(p, &WebGLParameters::logarithmicDepthBuffer);
    out.add("#define USE_LOGDEPTHBUF_EXT",
            p.logarithmicDepthBuffer && p.rendererExtensionFragDepth);
    // Declares the uniforms and attributes that stage bodies use without declaring them. Without
    // the morph texture the morph block takes eight attributes either way: four targets with four
    // normals, or eight targets. The closing "\n" entry ends the prelude with line feeds, so the
    // body starts on a line of its own.
    static constexpr std::string_view fixed[] = {
            "uniform mat4 modelMatrix;",
            "uniform mat4 modelViewMatrix;",
            "uniform mat4 projectionMatrix;",
            "uniform mat4 viewMatrix;",
            "uniform mat3 normalMatrix;",
            "uniform vec3 cameraPosition;",
            "uniform bool isOrthographic;",
            "#ifdef USE_INSTANCING",
            "\tattribute mat4 instanceMatrix;",
            "#endif",
            "#ifdef USE_INSTANCING_COLOR",
            "\tattribute vec3 instanceColor;",
            "#endif",
            "attribute vec3 position;",
            "attribute vec3 normal;",
            "attribute vec2 uv;",
            "#ifdef USE_TANGENT",
            "\tattribute vec4 tangent;",
            "#endif",
            "#if defined( USE_COLOR_ALPHA )",
            "\tattribute vec4 color;",
            "#elif defined( USE_COLOR )",
            "\tattribute vec3 color;",
            "#endif",
            "#if ( defined( USE_MORPHTARGETS ) && ! defined( MORPHTARGETS_TEXTURE ) )",
            "\tattribute vec3 morphTarget0;",
            "\tattribute vec3 morphTarget1;",
            "\tattribute vec3 morphTarget2;",
            "\tattribute vec3 morphTarget3;",
            "\t#ifdef USE_MORPHNORMALS",
            "\t\tattribute vec3 morphNormal0;",
            "\t\tattribute vec3 morphNormal1;",
            "\t\tattribute vec3 morphNormal2;",
            "\t\tattribute vec3 morphNormal3;",
            "\t#else",
            "\t\tattribute vec3 morphTarget4;",
            "\t\tattribute vec3 morphTarget5;",
            "\t\tattribute vec3 morphTarget6;",
            "\t\tattribute vec3 morphTarget7;",
            "\t#endif",
            "#endif",
            "#ifdef USE_SKINNING",
            "\tattribute vec4 skinIndex;",
            "\tattribute vec4 skinWeight;",
            "#endif",
            "\n",
    };
    for (std::string_view line : fixed) {
        out.add(line);
    }
    return out.take();
}

// Fragment counterpart of vertexPrelude. It also takes the extension lines and the environment
// map's type and blending, and it writes the tone mapping and output encoding functions that a
// fragment body can call.
std::string fragmentPrelude(const WebGLParameters& p, const std::string& customExtensions,
                            const std::string& customDefines, const std::string& envMapTypeDefine,
                            const std::string& envMapModeDefine,
                            const std::string& envMapBlendingDefine,
                            const std::string& shadowMapTypeDefine,
                            const std::optional<CubeUVSize>& cubeUV) {
    Prelude out;
    // Extensions go first because GLSL wants #extension lines ahead of any ordinary statement, and
    // the precision lines that follow are statements.
    out.add(customExtensions);
    out.add(WebGLProgramExtra::generatePrecision(p));
    out.add("#define SHADER_NAME " + WebGLProgramExtra::safeShaderName(p.shaderName));
    out.add(customDefines);
    out.add("#define USE_FOG", p.useFog && p.fog);
    out.add("#define FOG_EXP2", p.useFog && p.fogExp2);
    out.define(p, &WebGLParameters::map);
    out.define(p, &WebGLParameters::matcap);
    out.define(p, &WebGLParameters::envMap);
    out.add("#define " + envMapTypeDefine, p.envMap);
    out.add("#define " + envMapModeDefine, p.envMap);
    out.add("#define " + envMapBlendingDefine, p.envMap);
    // Present only when the parameters carry a cubeUVHeight; generateCubeUVSize derives all three
    // numbers from it.
    if (cubeUV) {
        out.add("#define CUBEUV_TEXEL_WIDTH " + kit::numberText(cubeUV->texelWidth));
        out.add("#define CUBEUV_TEXEL_HEIGHT " + kit::numberText(cubeUV->texelHeight));
        // maxMip is an integer, and the added ".0" makes it a float literal: 6 is written as 6.0.
        // GLSL ES 1.00 doesn't convert int to float by itself.
        out.add("#define CUBEUV_MAX_MIP " + kit::numberText(cubeUV->maxMip) + ".0");
    }
    addLightAndNormalMapLines(out, p);
    addSurfaceMapLines(out, p);
    out.define(p, &WebGLParameters::alphaTest);
    // The clear-coat lobe and its uniforms hang on this line: without it a material's clear-coat
    // would never draw.
    out.define(p, &WebGLParameters::clearcoat);
    out.define(p, &WebGLParameters::sheen);
    out.define(p, &WebGLParameters::sheenColorMap);
    out.define(p, &WebGLParameters::sheenRoughnessMap);
    out.define(p, &WebGLParameters::transmission);
    out.define(p, &WebGLParameters::transmissionMap);
    out.define(p, &WebGLParameters::thicknessMap);
    out.define(p, &WebGLParameters::decodeVideoTexture);
    out.define(p, &WebGLParameters::vertexTangents);
    // Instance colours also reach the fragment stage as a colour, so either source turns USE_COLOR
    // on here, while the vertex prelude gives instancing colour a define of its own.
    out.add("#define USE_COLOR", p.vertexColors || p.instancingColor);
    out.define(p, &WebGLParameters::vertexAlphas);
    out.define(p, &WebGLParameters::vertexUvs);
    out.define(p, &WebGLParameters::uvsVertexOnly);
    out.define(p, &WebGLParameters::gradientMap);
    out.define(p, &WebGLParameters::flatShading);
    out.define(p, &WebGLParameters::doubleSided);
    out.define(p, &WebGLParameters::flipSided);
    out.define(p, &WebGLParameters::shadowMapEnabled);
    out.add("#define " + shadowMapTypeDefine, p.shadowMapEnabled);
    out.define(p, &WebGLParameters::premultipliedAlpha);
    out.define(p, &WebGLParameters::physicallyCorrectLights);
    out.define(p, &WebGLParameters::logarithmicDepthBuffer);
    out.add("#define USE_LOGDEPTHBUF_EXT",
            p.logarithmicDepthBuffer && p.rendererExtensionFragDepth);
    out.add("uniform mat4 viewMatrix;");
    out.add("uniform vec3 cameraPosition;");
    out.add("uniform bool isOrthographic;");
    // Zero means no tone mapping: neither the define nor the function is written. Otherwise the
    // chunk goes in before the generated toneMapping function, because GLSL needs a function
    // declared above its caller.
    if (p.toneMapping != 0) {
        out.add("#define TONE_MAPPING");
        out.add(chunk("tonemapping_pars_fragment"));
        out.add(WebGLProgramExtra::getToneMappingFunction("toneMapping", p.toneMapping));
    }
    out.define(p, &WebGLParameters::dithering);
    out.define(p, &WebGLParameters::opaque);
    // Follows the same rule: the encoding chunk comes before linearToOutputTexel, whose body calls
    // a LinearTo function.
    out.add(chunk("encodings_pars_fragment"));
    out.add(WebGLProgramExtra::getTexelEncodingFunction("linearToOutputTexel", p.outputEncoding));
    out.add("#define DEPTH_PACKING " + kit::numberText(p.depthPacking), p.useDepthPacking);
    // Ends the prelude with line feeds, so the first line of the body can't run on from the last
    // define.
    out.add("\n");
    return out.take();
}

} // namespace

WebGLShader::WebGLShader(zgl::GlContext& gl, uint32_t type, std::string source)
    : source(std::move(source)) {
    shader = gl.createShader(type);
    // The constructor's argument of the same name has been moved from by now; the member holds the
    // text.
    gl.shaderSource(shader, this->source);
    gl.compileShader(shader);
    const int32_t status = gl.getShaderParameter(shader, GL::COMPILE_STATUS);
    if (status == 1) {
        return;
    }
    // Both reads of the info log must come before the shader object is deleted below, since the
    // log goes with it.
    kit::console::log(orNull(gl.getShaderInfoLog(shader)));
    const std::string text = " WebGLShader comile error.... _status: " + kit::numberText(status) +
                             " " + orNull(gl.getShaderInfoLog(shader)) + " " + this->source;
    // The stage object goes with the failure: nothing made here outlives it.
    gl.deleteShader(shader);
    shader = 0;
    throw ShaderCompileError(text);
}

// The name is copied out of the argument before the argument is moved into the member, which works
// because members are initialised in the order the class declares them and name stands ahead of
// parameters. In the body, "parameters" means the emptied argument; init reads the member.
WebGLProgram::WebGLProgram(WebGLProgramHost& renderer, std::string cacheKey,
                           WebGLParameters parameters, WebGLBindingStates* bindingStates)
    : id(programCounter), name(parameters.shaderName), cacheKey(std::move(cacheKey)),
      bindingStates(bindingStates), gl(renderer.getContext()), parameters(std::move(parameters)) {
    ++programCounter;
    program = gl->createProgram();
    // The destructor doesn't run for an object whose constructor throws, so the GL program has to
    // be deleted here before the error goes on to the caller.
    try {
        init(renderer.programSettings());
    } catch (...) {
        gl->deleteProgram(*program);
        program.reset();
        throw;
    }
}

// Defined here because the header only forward-declares WebGLUniforms, and destroying the
// unique_ptr needs the full type. It makes no GL call: the GL program is deleted by destroy, which
// the owner has to call first.
WebGLProgram::~WebGLProgram() = default;

// Depends on nothing but the parameters and the shader chunks, so equal parameters give equal
// texts and a caller can compare Sources before building anything.
WebGLProgram::Sources WebGLProgram::sourcesOf(const WebGLParameters& p) {
    const std::string shadowMapTypeDefine = generateShadowMapTypeDefine(p);
    const std::string envMapTypeDefine = generateEnvMapTypeDefine(p);
    const std::string envMapModeDefine = generateEnvMapModeDefine(p);
    const std::string envMapBlendingDefine = generateEnvMapBlendingDefine(p);
    const std::optional<CubeUVSize> cubeUV = generateCubeUVSize(p);

    // Left empty for WebGL 2. That also keeps #extension lines from ending up behind the output
    // declaration that is put in front of the fragment prelude below.
    const std::string customExtensions = p.isWebGL2 ? std::string() : generateExtensions(p);
    const std::string customDefines = generateDefines(p.defines);
    std::string versionString =
            p.glslVersion ? "#version " + *p.glslVersion + "\n" : std::string("#version 410\n");

    std::string prefixVertex;
    std::string prefixFragment;
    if (p.isRawShaderMaterial) {
        // Raw materials get only their own defines, plus extensions in the fragment stage. The
        // line feed is added just when there is something to end, so without defines the body
        // follows the version line directly.
        prefixVertex = customDefines.empty() ? customDefines : customDefines + "\n";
        Prelude fragment;
        fragment.add(customExtensions);
        fragment.add(customDefines);
        prefixFragment = fragment.take();
        if (!prefixFragment.empty()) {
            prefixFragment += "\n";
        }
    } else {
        prefixVertex = vertexPrelude(p, customDefines, envMapModeDefine, shadowMapTypeDefine);
        prefixFragment = fragmentPrelude(p, customExtensions, customDefines, envMapTypeDefine,
                                         envMapModeDefine, envMapBlendingDefine,
                                         shadowMapTypeDefine, cubeUV);
    }

    // The order matters. Includes come first, since an expanded chunk may itself hold placeholders
    // and loops. Counts come next, and unrolling last, because the unroller reads only decimal
    // bounds: with two directional lights "i < NUM_DIR_LIGHTS" must already say "i < 2", or the
    // loop is left as it is.
    std::string vertexText = resolveIncludes(p.vertexShader);
    vertexText = replaceLightNums(std::move(vertexText), p);
    vertexText = replaceClippingPlaneNums(std::move(vertexText), p);
    std::string fragmentText = resolveIncludes(p.fragmentShader);
    fragmentText = replaceLightNums(std::move(fragmentText), p);
    fragmentText = replaceClippingPlaneNums(std::move(fragmentText), p);
    vertexText = unrollLoops(vertexText);
    fragmentText = unrollLoops(fragmentText);

    // Bodies written in the older GLSL style are adapted by macros instead of being rewritten:
    // attribute, varying and the texture2D family map to their newer names. The macros stand in
    // front of the prelude because its own declarations already use "attribute". Raw materials are
    // left out and must be written for their version.
    if (p.isWebGL2 && !p.isRawShaderMaterial) {
        prefixVertex = "precision mediump sampler2DArray;\n#define attribute in\n"
                       "#define varying out\n#define texture2D texture\n" +
                       prefixVertex;
        // With "300 es" the output declaration and the gl_FragColor macro are both left out and
        // blank lines take their place, so the body has to declare its own output.
        const bool es300 = p.glslVersion == "300 es";
        prefixFragment = std::string("#define varying in\n") +
                         (es300 ? "" : "layout(location = 0) out highp vec4 pc_fragColor;") + "\n" +
                         (es300 ? "" : "#define gl_FragColor pc_fragColor") +
                         "\n#define gl_FragDepthEXT gl_FragDepth\n#define texture2D texture\n"
                         "#define textureCube texture\n#define texture2DProj textureProj\n"
                         "#define texture2DLodEXT textureLod\n"
                         "#define texture2DProjLodEXT textureProjLod\n"
                         "#define textureCubeLodEXT textureLod\n"
                         "#define texture2DGradEXT textureGrad\n"
                         "#define texture2DProjGradEXT textureProjGrad\n"
                         "#define textureCubeGradEXT textureGrad\n" +
                         prefixFragment;
        // Replaces the version chosen above, so on this path glslVersion affects only the output
        // declaration; the version line itself follows it for raw materials and outside WebGL 2.
        versionString = "#version 410\n";
    }

    // The version line leads because GLSL allows nothing but comments and white space before it.
    Sources out{.vertexShader = versionString + prefixVertex + vertexText,
                .fragmentShader = versionString + prefixFragment + fragmentText};
    // A name given by the material wins. Otherwise morphing programs get "position" at location 0,
    // and for the rest the choice is left to GL.
    if (p.index0AttributeName) {
        out.attributeZero = *p.index0AttributeName;
    } else if (p.morphTargets) {
        out.attributeZero = "position";
    }
    return out;
}

// Runs once, from the constructor, with the GL program already created. When it throws it has
// deleted its own shader objects, and the constructor then deletes the program.
void WebGLProgram::init(const WebGLProgramHost::Settings& settings) {
    Sources sources = sourcesOf(parameters);
    vertexShader = std::move(sources.vertexShader);
    fragmentShader = std::move(sources.fragmentShader);

    WebGLShader glVertexShader(*gl, GL::VERTEX_SHADER, vertexShader);
    std::optional<WebGLShader> glFragmentShader;
    // WebGLShader has no destructor that frees its GL object. A fragment stage that fails cleans
    // up after itself, but the vertex stage compiled just before has to be deleted here.
    try {
        glFragmentShader.emplace(*gl, GL::FRAGMENT_SHADER, fragmentShader);
    } catch (...) {
        gl->deleteShader(glVertexShader.shader);
        throw;
    }
    const uint32_t vertex = glVertexShader.shader;
    const uint32_t fragment = glFragmentShader->shader;

    gl->attachShader(*program, vertex);
    gl->attachShader(*program, fragment);
    // Must happen before linkProgram, because a binding takes effect only at the next link.
    if (sources.attributeZero) {
        gl->bindAttribLocation(*program, 0, *sources.attributeZero);
    }
    gl->linkProgram(*program);

    // The logs are read while the shader objects still exist. With the switch off none of these
    // queries run, and a failed link passes without a message.
    if (settings.checkShaderErrors) {
        const auto programLog = trimmed(gl->getProgramInfoLog(*program));
        const auto vertexLog = trimmed(gl->getShaderInfoLog(vertex));
        const auto fragmentLog = trimmed(gl->getShaderInfoLog(fragment));
        if (gl->getProgramParameter(*program, GL::LINK_STATUS) != 1) {
            const std::string vertexErrors = getShaderErrors(*gl, vertex, "vertex");
            const std::string fragmentErrors = getShaderErrors(*gl, fragment, "fragment");
            const uint32_t error = gl->getError();
            kit::console::log(
                    "LIB3D.WebGLProgram: shader error: " + kit::numberText(int64_t{error}) +
                    " gl.VALIDATE_STATUS " +
                    kit::numberText(gl->getProgramParameter(*program, GL::VALIDATE_STATUS)) +
                    " gl.getProgramInfoLog " + orNull(programLog) + "  " + vertexErrors + " " +
                    fragmentErrors + " ");
        } else if (programLog && !programLog->empty()) {
            // The link succeeded but the driver still had something to say. The trimmed log keeps
            // a text of mere blanks from being printed.
            kit::console::log("LIB3D.WebGLProgram: gl.getProgramInfoLog() programLog: " +
                              *programLog + " vertexLog: " + orNull(vertexLog) +
                              " fragmentLog: " + orNull(fragmentLog) + " ");
        }
    }

    // Deleting an attached shader only marks it: GL keeps it until the program itself is deleted,
    // so the program goes on working and destroy needs no shader names.
    gl->deleteShader(vertex);
    gl->deleteShader(fragment);
}

// Built on demand, so a program whose uniforms are never asked for costs no reflection. The
// returned reference belongs to this object and ends with it.
WebGLUniforms& WebGLProgram::getUniforms() {
    if (!cachedUniforms_) {
        cachedUniforms_ = std::make_unique<WebGLUniforms>(gl, program.value_or(0));
    }
    return *cachedUniforms_;
}

// The cached list isn't dropped by destroy: once read, it can still be returned afterwards. A
// first read after destroy would ask GL about program 0, so ask before.
const ProgramAttributes& WebGLProgram::getAttributes() {
    if (!cachedAttributes_) {
        cachedAttributes_ = fetchAttributeLocations(*gl, program.value_or(0));
    }
    return *cachedAttributes_;
}

// Resetting program at the end makes a second call return at once. The binding states are told
// first, while the GL program still exists, and they are addressed by id and not by GL name.
void WebGLProgram::destroy() {
    if (!program) {
        return;
    }
    kit::console::log(" WebGLBindingStates releaseStatesOfProgram ");
    if (bindingStates) {
        bindingStates->releaseStatesOfProgram(id);
    }
    gl->deleteProgram(*program);
    program.reset();
}

// Asks GL for each active attribute in turn. Without active attributes the list is empty.
ProgramAttributes WebGLProgram::fetchAttributeLocations(zgl::GlContext& gl, uint32_t program) {
    ProgramAttributes attributes;
    const int32_t count = gl.getProgramParameter(program, GL::ACTIVE_ATTRIBUTES);
    for (int32_t i = 0; i < count; ++i) {
        const zgl::ActiveInfo info = gl.getActiveAttrib(program, static_cast<uint32_t>(i));
        ProgramAttribute record;
        record.type = static_cast<int>(info.type);
        record.location = gl.getAttribLocation(program, info.name);
        // A matrix attribute takes one location per column, so a mat4 at location 3 occupies 3 to
        // 6. Other types are recorded with a size of one.
        record.locationSize = info.type == GL::FLOAT_MAT4   ? 4
                              : info.type == GL::FLOAT_MAT3 ? 3
                              : info.type == GL::FLOAT_MAT2 ? 2
                                                            : 1;
        bool replaced = false;
        // The list keeps GL's order, so a repeated name is overwritten in its old place instead of
        // being appended. A linear search is enough for the few attributes a program can have.
        for (auto& [name, existing] : attributes) {
            if (name == info.name) {
                existing = record;
                replaced = true;
            }
        }
        if (!replaced) {
            attributes.emplace_back(info.name, record);
        }
    }
    return attributes;
}

// A missing log is written as empty text. A vertex stage that compiled thus reads "vertex shader
// compile status 1: ", followed by any warnings.
std::string WebGLProgram::getShaderErrors(zgl::GlContext& gl, uint32_t shader,
                                          const std::string& type) {
    const int32_t status = gl.getShaderParameter(shader, GL::COMPILE_STATUS);
    const std::string log = trimmed(gl.getShaderInfoLog(shader)).value_or("");
    return type + " shader compile status " + kit::numberText(status) + ": " + log;
}

// Only looks at the counter; taking an id is left to the constructor.
int64_t WebGLProgram::nextId() {
    return programCounter;
}

// Later programs start at 0 again. Binding states are released by id alone, so no program from
// before the reset should still be in use.
void WebGLProgram::resetIdCounter() {
    programCounter = 0;
}

} // namespace lib3d
