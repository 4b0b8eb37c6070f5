#pragma once
// WebGLProgram: one compiled and linked GL program, built in full by its constructor from a
// parameter set: version line, generated prelude and the stage text after include expansion, count
// substitution and loop unrolling; both stages compiled, attribute 0 bound, linked, link problems
// reported on the console. Its uniform tree and attribute locations are read on first request and
// kept. The program cache owns it and calls destroy when its last user goes.
#include "gl/openGL/GlContext.h"
#include "lib3d/renderers/webgl/WebGLBindingStates.h"
#include "lib3d/renderers/webgl/WebGLParameters.h"
#include "lib3d/renderers/webgl/WebGLProgramExtra.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace lib3d {

class WebGLUniforms;

// What programs and the program cache read of their renderer; the renderer implements it.
class WebGLProgramHost {
public:
    // What a program reads of its renderer as it is built. The renderer's switches that make one
    // program differ from another are not here: they reach the parameters through ProgramInputs.
    struct Settings {
        // The debug switch "checkShaderErrors".
        bool checkShaderErrors = true;
    };

    virtual ~WebGLProgramHost() = default;
    virtual std::shared_ptr<zgl::GlContext> getContext() = 0;
    virtual Settings programSettings() const = 0;
};

// One stage while a program is assembled. A stage that does not compile prints its info log and
// throws the compile-failure text; the caller deletes the shader object.
class WebGLShader {
public:
    WebGLShader(zgl::GlContext& gl, uint32_t type, std::string source);

    uint32_t shader = 0;
    std::string source;
};

// The text a failed compile throws.
class ShaderCompileError : public kit::Error {
public:
    using kit::Error::Error;
};

class WebGLProgram final : public BindingProgram, public WebGLProgramExtra {
public:
    // Compiles and links; throws ShaderCompileError (having deleted every GL object it made) when a
    // stage does not compile, kit::StateError when an include names no chunk. A link failure is
    // reported on the console and the constructor returns.
    WebGLProgram(WebGLProgramHost& renderer, std::string cacheKey, WebGLParameters parameters,
                 WebGLBindingStates* bindingStates);
    ~WebGLProgram() override;
    WebGLProgram(const WebGLProgram&) = delete;
    WebGLProgram& operator=(const WebGLProgram&) = delete;

    // The uniform tree, reflected on the first call and kept.
    WebGLUniforms& getUniforms();
    // The active attributes by name (GL's order; a repeated name keeps its last record), read on
    // the first call and kept.
    const ProgramAttributes& getAttributes() override;
    int64_t programId() const override { return id; }

    // Releases the program's vertex-array objects and deletes the GL program. Once.
    void destroy();

    // What GL is given for a program of `parameters`: both stages' complete texts and the
    // attribute bound to location 0 (none: GL places it). Two choices that give the same make one
    // program, whatever else differs between them. No GL call; kit::StateError as the constructor.
    struct Sources {
        std::string vertexShader;
        std::string fragmentShader;
        std::optional<std::string> attributeZero;
        bool operator==(const Sources&) const = default;
    };
    static Sources sourcesOf(const WebGLParameters& parameters);

    static ProgramAttributes fetchAttributeLocations(zgl::GlContext& gl, uint32_t program);
    // One stage's compile status and trimmed info log, for the link-failure line. Never throws.
    static std::string getShaderErrors(zgl::GlContext& gl, uint32_t shader,
                                       const std::string& type);

    // The process-wide program counter: the id the next program takes, and a reset for tests.
    static int64_t nextId();
    static void resetIdCounter();

    int64_t id;
    std::string name;
    std::string cacheKey;
    WebGLBindingStates* bindingStates;
    int64_t usedTimes = 1;
    std::shared_ptr<zgl::GlContext> gl;
    // What the program was built from, a compile hook's edits included.
    WebGLParameters parameters;
    // The GL program; none after destroy.
    std::optional<uint32_t> program;
    // The complete sources handed to GL.
    std::string vertexShader;
    std::string fragmentShader;
    // The choice its key was made from, before a compile hook edited it: kept by the checked build
    // for a program built through a hook, which compares a later full choice with it. Without it,
    // `parameters` are that choice.
    std::shared_ptr<const WebGLParameters> chosen;
    const WebGLParameters& choice() const { return chosen ? *chosen : parameters; }

private:
    void init(const WebGLProgramHost::Settings& settings);

    std::unique_ptr<WebGLUniforms> cachedUniforms_;
    std::optional<ProgramAttributes> cachedAttributes_;
};

} // namespace lib3d
