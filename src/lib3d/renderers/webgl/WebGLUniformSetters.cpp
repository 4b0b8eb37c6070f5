/*
 * Picks, by the GL type of an active uniform, the function that sends a Value to it, and defines
 * those functions. getSingularSetter serves plain uniforms and getPureArraySetter arrays. A plain
 * setter checks the value's kind, mostly compares it with the node's cache, makes the GL call and
 * only then updates the cache; array setters send on every call. Sampler setters also take units
 * from WebGLTextures and bind a texture on each, with a shared empty texture in place of null.
 * Several helpers return static buffers that a later call overwrites, so their results must be
 * used at once.
 */
#include "lib3d/renderers/webgl/WebGLUniformSetters.h"

#include "kit/Checked.h"
#include "kit/Errors.h"
#include "lib3d/math/Color.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Plane.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/math/Vector2.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/math/Vector4.h"
#include "lib3d/renderers/webgl/WebGLTextures.h"
#include "lib3d/textures/Texture.h"

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace lib3d {

namespace {

using kit::Value;
using Node = WebGLUniformsHelper;

// GL type enums of the tables.
enum : uint32_t {
    // These values are matched against ActiveInfo::type in the three switches further down, so
    // each must equal the number GL itself reports.
    INT = 5124,
    UNSIGNED_INT = 5125,
    FLOAT = 5126,
    FLOAT_VEC2 = 35664,
    FLOAT_VEC3 = 35665,
    FLOAT_VEC4 = 35666,
    INT_VEC2 = 35667,
    INT_VEC3 = 35668,
    INT_VEC4 = 35669,
    BOOL = 35670,
    BOOL_VEC2 = 35671,
    BOOL_VEC3 = 35672,
    BOOL_VEC4 = 35673,
    FLOAT_MAT2 = 35674,
    FLOAT_MAT3 = 35675,
    FLOAT_MAT4 = 35676,
    SAMPLER_2D = 35678,
    SAMPLER_3D = 35679,
    SAMPLER_CUBE = 35680,
    SAMPLER_2D_SHADOW = 35682,
    SAMPLER_EXTERNAL_OES = 36198,
    SAMPLER_2D_ARRAY = 36289,
    SAMPLER_2D_ARRAY_SHADOW = 36292,
    SAMPLER_CUBE_SHADOW = 36293,
    UNSIGNED_INT_VEC2 = 36294,
    UNSIGNED_INT_VEC3 = 36295,
    UNSIGNED_INT_VEC4 = 36296,
    INT_SAMPLER_2D = 36298,
    INT_SAMPLER_3D = 36299,
    INT_SAMPLER_CUBE = 36300,
    INT_SAMPLER_2D_ARRAY = 36303,
    UNSIGNED_INT_SAMPLER_2D = 36306,
    UNSIGNED_INT_SAMPLER_3D = 36307,
    UNSIGNED_INT_SAMPLER_CUBE = 36308,
    UNSIGNED_INT_SAMPLER_2D_ARRAY = 36311,
};

// Being noreturn lets callers end a branch here without returning a value, and lets the setters
// use their component arrays afterwards without a default fill.
[[noreturn]] void wrongKind(const Value& v, const char* expected) {
    throw kit::notSubtypeError(v.typeName(), expected);
}

// Takes integers and doubles alike. Setters call it before their GL call, so a wrong kind leaves
// both GL and the cache as they were.
double number(const Value& v) {
    if (!v.isNumber()) {
        wrongKind(v, "num");
    }
    return v.asDouble();
}

int32_t toInt32(double v) {
    const int64_t i = kit::toInt(v);
    // The check is made on the 64-bit result, before narrowing: 2147483648 throws here instead of
    // wrapping to -2147483648.
    if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) {
        throw kit::RangeError("uniform integer out of range: " + std::to_string(i));
    }
    return static_cast<int32_t>(i);
}

uint32_t toUint32(double v) {
    const int64_t i = kit::toInt(v);
    // Both comparisons are made in signed 64-bit, so -1 throws instead of turning into 4294967295,
    // and 4294967296 throws instead of turning into 0.
    if (i < 0 || i > std::numeric_limits<uint32_t>::max()) {
        throw kit::RangeError("uniform unsigned integer out of range: " + std::to_string(i));
    }
    return static_cast<uint32_t>(i);
}

// --- Cache comparison over number sequences ---

template <class E>
bool arraysEqual(const UniformCache& cache, std::span<const E> s) {
    // The span lets one helper take both the doubles gathered by sequence and the float elements
    // of a matrix, without copying them first.
    return cache.holdsAll(s);
}

template <class E>
void copyArray(UniformCache& cache, std::span<const E> s) {
    cache.setAll(s);
}

// The numbers of a list or a native array, for the sequence setters; checked before any GL call.
enum class Want { Reals, Numbers, Integers };

// The result refers to one static buffer that the next call clears. A setter must finish with it
// before anything calls sequence again.
const std::vector<double>& sequence(const Value& v, Want want) {
    static std::vector<double> numbers;
    numbers.clear();
    if (v.isList()) {
        for (const Value& e : v.asList()) {
            // Reals is strict: an integer element in a list is refused, and only Numbers mixes
            // both kinds. Integers in turn refuses doubles, even whole ones.
            const bool ok = want == Want::Reals      ? e.isDouble()
                            : want == Want::Integers ? e.isInt()
                                                     : e.isNumber();
            if (!ok) {
                wrongKind(e, want == Want::Integers ? "int" : "double");
            }
            numbers.push_back(e.asDouble());
        }
    } else if (auto array = v.peek<zgl::NativeArrayBase>()) {
        // A native array has one element kind, so one test covers it. The two sides are equal
        // exactly on a mismatch: integers wanted and a float array (true == true), or reals wanted
        // and an integer array (false == false).
        if ((want == Want::Integers) == array->isFloat()) {
            wrongKind(v, want == Want::Integers ? "Int32List" : "Float32List");
        }
        for (int64_t i = 0; i < array->length(); ++i) {
            numbers.push_back(array->getNumber(i));
        }
    } else {
        wrongKind(v, "List");
    }
    return numbers;
}

// Narrows to the 32-bit floats GL takes, while the cache keeps being compared with the doubles.
std::vector<float> floats(const std::vector<double>& numbers) {
    return std::vector<float>(numbers.begin(), numbers.end());
}

// Uploads a number sequence when it differs from the cache, then caches it.
template <class Upload>
void uploadSequence(Node& u, const std::vector<double>& s, Upload upload) {
    // Upload comes before the cache update on purpose: if upload throws, for example on an integer
    // out of range, the cache still describes what was sent last and the next call tries again.
    if (arraysEqual(u.cache, std::span<const double>(s))) {
        return;
    }
    upload();
    copyArray(u.cache, std::span<const double>(s));
}

// --- Table 1: plain uniforms ---

void setValueV1f(Node& u, zgl::GlContext& gl, const Value& v, WebGLTextures*) {
    const double x = number(v);
    if (u.cache.holds(0, x)) {
        return;
    }
    gl.uniform1f(u.location, x);
    u.cache.set(0, x);
}

template <size_t N>
void setComponents(Node& u, const double (&c)[N],
                   void (*upload)(Node&, zgl::GlContext&, const double*), zgl::GlContext& gl) {
    // One differing component is enough to send the whole vector, because GL has no call for a
    // part of it. N comes from the array's length, so it fits the component count of the caller.
    bool same = true;
    for (size_t i = 0; i < N; ++i) {
        same = same && u.cache.holds(i, c[i]);
    }
    if (same) {
        return;
    }
    upload(u, gl, c);
    for (size_t i = 0; i < N; ++i) {
        u.cache.set(i, c[i]);
    }
}

void upload2f(Node& u, zgl::GlContext& gl, const double* c) {
    gl.uniform2f(u.location, c[0], c[1]);
}
void upload3f(Node& u, zgl::GlContext& gl, const double* c) {
    gl.uniform3f(u.location, c[0], c[1], c[2]);
}
void upload4f(Node& u, zgl::GlContext& gl, const double* c) {
    gl.uniform4f(u.location, c[0], c[1], c[2], c[3]);
}

void setValueV2f(Node& u, zgl::GlContext& gl, const Value& v, WebGLTextures*) {
    double c[2];
    // A larger vector may feed a vec2: Vector3(1, 2, 3) is sent as (1, 2) and the rest is dropped,
    // also from the cache comparison.
    if (auto p = v.peek<math::Vector2>()) {
        c[0] = p->x, c[1] = p->y;
    } else if (auto p3 = v.peek<math::Vector3>()) {
        c[0] = p3->x, c[1] = p3->y;
    } else if (auto p4 = v.peek<math::Vector4>()) {
        c[0] = p4->x.toDouble(), c[1] = p4->y.toDouble();
    } else {
        wrongKind(v, "Vector2");
    }
    setComponents(u, c, upload2f, gl);
}

void setValueV3f(Node& u, zgl::GlContext& gl, const Value& v, WebGLTextures*) {
    double c[3];
    // Colours first: a material's colours are sent on every change of material.
    if (auto colour = v.peek<math::Color>()) {
        c[0] = colour->r, c[1] = colour->g, c[2] = colour->b;
    } else if (auto p = v.peek<math::Vector3>()) {
        c[0] = p->x, c[1] = p->y, c[2] = p->z;
    } else if (v.isList()) {
        // Elements must be doubles here, so a list with an integer in it throws. The lambda reads
        // the shared buffer by reference, which holds because uploadSequence runs it before
        // returning.
        const std::vector<double>& s = sequence(v, Want::Reals);
        uploadSequence(u, s, [&] { gl.uniform3fv(u.location, floats(s)); });
        return;
    } else {
        wrongKind(v, "Vector3");
    }
    setComponents(u, c, upload3f, gl);
}

void setValueV4f(Node& u, zgl::GlContext& gl, const Value& v, WebGLTextures*) {
    double c[4];
    if (auto p = v.peek<math::Vector4>()) {
        c[0] = p->x.toDouble(), c[1] = p->y.toDouble(), c[2] = p->z.toDouble(),
        c[3] = p->w.toDouble();
    } else if (auto colour = v.peek<math::Color>()) {
        // The colour gives three components, so the fourth is filled with 1: (0.2, 0.4, 0.6) goes
        // out as (0.2, 0.4, 0.6, 1).
        c[0] = colour->r, c[1] = colour->g, c[2] = colour->b, c[3] = 1.0;
    } else if (v.isList()) {
        const kit::List& list = v.asList();
        // Lists longer than 4 are accepted and only their first four numbers are sent. Unlike the
        // vec3 list form, integers are allowed, since each element passes through number.
        if (list.size() < 4) {
            throw kit::RangeError("a vec4 uniform needs 4 numbers, the list has " +
                                  std::to_string(list.size()));
        }
        for (size_t i = 0; i < 4; ++i) {
            c[i] = number(list[i]);
        }
    } else if (v.peek<zgl::NativeArrayBase>()) {
        // The doubles serve only the kind check and the cache; GL gets the native array itself.
        const std::vector<double>& s = sequence(v, Want::Reals);
        uploadSequence(u, s, [&] { gl.uniform4fv(u.location, v); });
        return;
    } else {
        wrongKind(v, "Vector4");
    }
    setComponents(u, c, upload4f, gl);
}

void setValueV1i(Node& u, zgl::GlContext& gl, const Value& v, WebGLTextures*) {
    // A bool uniform is set through the integer call, as 1 or 0. The cache has its own pair of
    // methods for flags, so this branch must not use holds and set.
    if (v.isBool()) {
        const bool flag = v.asBool();
        if (u.cache.holdsBool(0, flag)) {
            return;
        }
        gl.uniform1i(u.location, flag ? 1 : 0);
        u.cache.setBool(0, flag);
        return;
    }
    const double x = number(v);
    if (u.cache.holds(0, x)) {
        return;
    }
    // toInt32 runs before the GL call, so a value out of range throws with nothing sent and
    // nothing cached. The cache then gets x itself, not the converted integer.
    gl.uniform1i(u.location, toInt32(x));
    u.cache.set(0, x);
}

void setValueV1ui(Node& u, zgl::GlContext& gl, const Value& v, WebGLTextures*) {
    const double x = number(v);
    if (u.cache.holds(0, x)) {
        return;
    }
    // A negative number throws in toUint32 before GL is reached, and the cache keeps its old
    // value.
    gl.uniform1ui(u.location, toUint32(x));
    u.cache.set(0, x);
}

void setValueV2i(Node& u, zgl::GlContext& gl, const Value& v, WebGLTextures*) {
    auto p = v.peek<math::Vector2>();
    // Only a list of exactly two elements takes this path; a list of one or three falls through to
    // the wrongKind call below.
    if (!p && v.isList() && v.asList().size() == 2) {
        // Two ints (the lit light counts), sent when they changed.
        const std::vector<double>& s = sequence(v, Want::Integers);
        uploadSequence(u, s, [&] {
            // Both conversions finish before the GL call, so one bad element means that neither is
            // sent.
            const int32_t c[2] = {toInt32(s[0]), toInt32(s[1])};
            gl.uniform2iv(u.location, 1, std::span<const int32_t>(c));
        });
        return;
    }
    if (!p) {
        wrongKind(v, "Vector2");
    }
    // Sent on every call: this uniform keeps no cache.
    const int32_t c[2] = {toInt32(p->x), toInt32(p->y)};
    gl.uniform2iv(u.location, 1, std::span<const int32_t>(c));
}

template <int N>
void setValueViv(Node& u, zgl::GlContext& gl, const Value& v, WebGLTextures*) {
    // sequence refuses anything but integers, so by the time v itself goes to GL its kind is
    // known. The doubles it returns are used only for the cache.
    const std::vector<double>& s = sequence(v, Want::Integers);
    uploadSequence(u, s, [&] {
        if constexpr (N == 3) {
            gl.uniform3iv(u.location, v);
        } else {
            gl.uniform4iv(u.location, v);
        }
    });
}

template <int N>
void setValueVuiv(Node& u, zgl::GlContext& gl, const Value& v, WebGLTextures*) {
    // Same scheme as the signed vectors: the numbers are gathered for checking and caching, and v
    // is what GL receives.
    const std::vector<double>& s = sequence(v, Want::Integers);
    uploadSequence(u, s, [&] {
        if constexpr (N == 2) {
            gl.uniform2uiv(u.location, v);
        } else if constexpr (N == 3) {
            gl.uniform3uiv(u.location, v);
        } else {
            gl.uniform4uiv(u.location, v);
        }
    });
}

std::shared_ptr<zgl::Float32Array>& mat2array() {
    // One array of four floats, made on first use and shared by all mat2 uploads, which avoids an
    // allocation per call.
    static auto array = std::make_shared<zgl::Float32Array>(4);
    return array;
}

void setValueM2(Node& u, zgl::GlContext& gl, const Value& v, WebGLTextures*) {
    const std::vector<double>& s = sequence(v, Want::Numbers);
    // Checked before the cache comparison, since the copy loop below reads exactly s[0] to s[3].
    if (s.size() != 4) {
        throw kit::RangeError("a mat2 uniform needs 4 numbers, got " + std::to_string(s.size()));
    }
    uploadSequence(u, s, [&] {
        // The shared array is filled only when the numbers changed. The false argument means no
        // transpose, so the four numbers are taken column by column: s[0] and s[1] form the first
        // column.
        zgl::Float32Array& m = *mat2array();
        for (int64_t i = 0; i < 4; ++i) {
            m[i] = s[static_cast<size_t>(i)];
        }
        gl.uniformMatrix2fv(u.location, false, m);
    });
}

template <class Matrix>
void uploadMatrix(Node& u, zgl::GlContext& gl, const Matrix& m) {
    // A view of the matrix's own floats, so an unchanged matrix costs a comparison and no copy.
    // Both the Value setters and setMatrix end up here and so share one cache per node.
    const std::span<const float> elements(m.elements);
    if (arraysEqual(u.cache, elements)) {
        return;
    }
    if constexpr (std::is_same_v<Matrix, math::Matrix3>) {
        gl.uniformMatrix3fv(u.location, false, elements);
    } else {
        gl.uniformMatrix4fv(u.location, false, elements);
    }
    copyArray(u.cache, elements);
}

template <class Matrix>
void setValueMatrix(Node& u, zgl::GlContext& gl, const Value& v, WebGLTextures*) {
    // The stored type must match exactly: a Matrix4 given to a mat3 uniform throws and is not cut
    // down. The address of this function also serves matrixLeaf as the mark of a matrix uniform.
    auto m = v.peek<Matrix>();
    if (!m) {
        wrongKind(v, Matrix::type.data());
    }
    uploadMatrix(u, gl, *m);
}

// --- Samplers ---

WebGLTextures& required(WebGLTextures* textures) {
    // The manager comes as a pointer because the other setters ignore it; only samplers insist on
    // having one.
    if (!textures) {
        throw kit::StateError("a sampler uniform needs the renderer's texture manager");
    }
    return *textures;
}

std::shared_ptr<Texture> textureOf(const Value& v) {
    // Null is a valid sampler value and is passed on as nullptr, which the callers replace with an
    // empty texture of the right kind.
    if (v.isNull()) {
        return nullptr;
    }
    auto texture = v.get<Texture>();
    if (!texture) {
        wrongKind(v, "Texture?");
    }
    return texture;
}

using Bind = void (WebGLTextures::*)(const std::shared_ptr<Texture>&, int);
using Empty = const std::shared_ptr<Texture>& (*)();

template <Bind bind, Empty empty>
void setValueTexture(Node& u, zgl::GlContext& gl, const Value& v, WebGLTextures* textures) {
    WebGLTextures& manager = required(textures);
    // Resolved before a unit is taken, so a value of the wrong kind throws without using one up.
    const std::shared_ptr<Texture> texture = textureOf(v);
    const int unit = manager.allocateTextureUnit();
    // The sampler uniform holds a unit number, not a texture. If this uniform gets unit 3 again,
    // as on the last call, the GL call is skipped, but the texture must still be bound below
    // because another one may be on that unit.
    if (!u.cache.holds(0, unit)) {
        gl.uniform1i(u.location, unit);
        u.cache.set(0, unit);
    }
    (manager.*bind)(texture ? texture : empty(), unit);
}

template <Bind bind, Empty empty>
void setValueTextureArray(Node& u, zgl::GlContext& gl, const Value& v, WebGLTextures* textures) {
    WebGLTextures& manager = required(textures);
    if (!v.isList()) {
        wrongKind(v, "List");
    }
    const kit::List& list = v.asList();
    // A pass for checking only: a wrong element anywhere in the list throws before any unit is
    // taken or any GL call is made.
    for (const Value& e : list) {
        textureOf(e);
    }
    const auto n = static_cast<int64_t>(list.size());
    // The array is scratch shared by all requests of the same length. It is read until the end of
    // the loop below, so allocTexUnits must not run again for the same n before then.
    std::shared_ptr<zgl::Int32Array> units = allocTexUnits(manager, n);
    gl.uniform1iv(u.location, *units);
    for (int64_t i = 0; i < n; ++i) {
        const std::shared_ptr<Texture> texture = textureOf(list[static_cast<size_t>(i)]);
        (manager.*bind)(texture ? texture : empty(), static_cast<int>((*units)[i]));
    }
}

// These constants are template arguments of the sampler setters, so each pairing of a bind method
// with its empty texture becomes a plain function that fits UniformSetter.
constexpr Bind kBind2D = &WebGLTextures::setTexture2D;
constexpr Bind kBind3D = &WebGLTextures::setTexture3D;
constexpr Bind kBindCube = &WebGLTextures::setTextureCube;
constexpr Bind kBind2DArray = &WebGLTextures::setTexture2DArray;

// --- Table 2: arrays ---

void setValueV1fArray(Node& u, zgl::GlContext& gl, const Value& v, WebGLTextures*) {
    // The value is handed to GL as it is, with no cache lookup, so every call sends the whole
    // array.
    gl.uniform1fv(u.location, v);
}

const kit::List& listOf(const Value& v) {
    if (!v.isList()) {
        wrongKind(v, "List");
    }
    return v.asList();
}

template <int BlockSize>
void setValueVfArray(Node& u, zgl::GlContext& gl, const Value& v, WebGLTextures*) {
    // The node's size counts vectors, not numbers: size 3 with BlockSize 2 asks for three blocks,
    // 6 floats. A node without a size asks for 0 blocks.
    auto data = flatten(listOf(v), u.size.value_or(0), BlockSize);
    if constexpr (BlockSize == 2) {
        gl.uniform2fv(u.location, *data);
    } else if constexpr (BlockSize == 3) {
        gl.uniform3fv(u.location, *data);
    } else {
        gl.uniform4fv(u.location, *data);
    }
}

template <int BlockSize>
void setValueMArray(Node& u, zgl::GlContext& gl, const Value& v, WebGLTextures*) {
    // BlockSize is the count of numbers in one matrix, 4, 9 or 16. numberList has no 2x2 matrix
    // type, so a mat2 array comes as a flat number list or as values of four numbers.
    auto data = flatten(listOf(v), u.size.value_or(0), BlockSize);
    if constexpr (BlockSize == 4) {
        gl.uniformMatrix2fv(u.location, false, *data);
    } else if constexpr (BlockSize == 9) {
        gl.uniformMatrix3fv(u.location, false, *data);
    } else {
        gl.uniformMatrix4fv(u.location, false, *data);
    }
}

template <int N>
void setValueViArray(Node& u, zgl::GlContext& gl, const Value& v, WebGLTextures*) {
    if constexpr (N == 1) {
        gl.uniform1iv(u.location, v);
    } else if constexpr (N == 2) {
        const zgl::GlInts values(v);
        // This call wants the count of vectors, so the number count is halved: 6 integers make 3
        // vectors.
        gl.uniform2iv(u.location, static_cast<int32_t>(values.size() / 2), values);
    } else if constexpr (N == 3) {
        gl.uniform3iv(u.location, v);
    } else {
        gl.uniform4iv(u.location, v);
    }
}

template <int N>
void setValueVuiArray(Node& u, zgl::GlContext& gl, const Value& v, WebGLTextures*) {
    // Unsigned arrays go to GL directly, like the signed ones, without a cache.
    if constexpr (N == 1) {
        gl.uniform1uiv(u.location, v);
    } else if constexpr (N == 2) {
        gl.uniform2uiv(u.location, v);
    } else if constexpr (N == 3) {
        gl.uniform3uiv(u.location, v);
    } else {
        gl.uniform4uiv(u.location, v);
    }
}

// --- Number lists of the value kinds, for flatten ---

// Writes the value's numbers at `out`; their count, or -1 for a value without a number list.
int numberList(const Value& v, float* out, int capacity) {
    // Besides -1, the result can be -2: the kind is known but has more numbers than capacity, as a
    // Vector4 in a block of 3. In both cases nothing is written at out.
    double c[16];
    int n = 0;
    if (auto p = v.peek<math::Vector2>()) {
        c[0] = p->x, c[1] = p->y, n = 2;
    } else if (auto p3 = v.peek<math::Vector3>()) {
        c[0] = p3->x, c[1] = p3->y, c[2] = p3->z, n = 3;
    } else if (auto p4 = v.peek<math::Vector4>()) {
        c[0] = p4->x.toDouble(), c[1] = p4->y.toDouble(), c[2] = p4->z.toDouble();
        c[3] = p4->w.toDouble(), n = 4;
    } else if (auto q = v.peek<math::Quaternion>()) {
        c[0] = q->x(), c[1] = q->y(), c[2] = q->z(), c[3] = q->w(), n = 4;
    } else if (auto plane = v.peek<math::Plane>()) {
        // A plane is laid out as a vec4, with the normal first and the constant last.
        c[0] = plane->normal.x, c[1] = plane->normal.y, c[2] = plane->normal.z;
        c[3] = plane->constant, n = 4;
    } else if (auto m3 = v.peek<math::Matrix3>()) {
        // Matrices are copied straight to out, past the common check at the end, so each needs its
        // own capacity test before the copy.
        if (capacity < 9) {
            return -2;
        }
        std::copy(m3->elements.begin(), m3->elements.end(), out);
        return 9;
    } else if (auto m4 = v.peek<math::Matrix4>()) {
        if (capacity < 16) {
            return -2;
        }
        std::copy(m4->elements.begin(), m4->elements.end(), out);
        return 16;
    } else {
        return -1;
    }
    if (n > capacity) {
        return -2;
    }
    for (int i = 0; i < n; ++i) {
        out[i] = static_cast<float>(c[i]);
    }
    return n;
}

template <class Array>
std::shared_ptr<Array> scratch(std::unordered_map<int64_t, std::shared_ptr<Array>>& cache,
                               int64_t n) {
    // operator[] adds a null pointer for a new length, which is then filled in place through the
    // reference. Later calls with that length get the same array, old contents included.
    std::shared_ptr<Array>& array = cache[n];
    if (!array) {
        array = std::make_shared<Array>(n);
    }
    return array;
}

// The sampler setter of a GL type, one texture or an array of them; null for other types.
UniformSetter samplerSetter(uint32_t type, bool array) {
    // The bind method depends only on the texture's shape, so float, integer and shadow samplers
    // of one shape share a setter.
    switch (type) {
        case SAMPLER_2D:
        case SAMPLER_2D_SHADOW:
        case SAMPLER_EXTERNAL_OES:
        case INT_SAMPLER_2D:
        case UNSIGNED_INT_SAMPLER_2D:
            return array ? setValueTextureArray<kBind2D, emptyTexture>
                         : setValueTexture<kBind2D, emptyTexture>;
        case SAMPLER_3D:
        case INT_SAMPLER_3D:
        case UNSIGNED_INT_SAMPLER_3D:
            return array ? setValueTextureArray<kBind3D, empty3dTexture>
                         : setValueTexture<kBind3D, empty3dTexture>;
        case SAMPLER_CUBE:
        case SAMPLER_CUBE_SHADOW:
        case INT_SAMPLER_CUBE:
        case UNSIGNED_INT_SAMPLER_CUBE:
            return array ? setValueTextureArray<kBindCube, emptyCubeTexture>
                         : setValueTexture<kBindCube, emptyCubeTexture>;
        case SAMPLER_2D_ARRAY:
        case SAMPLER_2D_ARRAY_SHADOW:
        case INT_SAMPLER_2D_ARRAY:
        case UNSIGNED_INT_SAMPLER_2D_ARRAY:
            return array ? setValueTextureArray<kBind2DArray, emptyArrayTexture>
                         : setValueTexture<kBind2DArray, emptyArrayTexture>;
        // Null leaves the decision to the caller: getSingularSetter turns it into an error,
        // getPureArraySetter passes it on.
        default:
            return nullptr;
    }
}

} // namespace

std::shared_ptr<zgl::Float32Array> flatten(const kit::List& list, int64_t blocks,
                                           int64_t blockSize) {
    // An empty list is refused even when 0 blocks are asked for, because the next step looks at
    // the first element. A list longer than blocks is fine.
    if (list.empty() || static_cast<int64_t>(list.size()) < blocks) {
        throw kit::RangeError("flatten: " + std::to_string(blocks) + " blocks asked of a list of " +
                              std::to_string(list.size()));
    }
    // The first element decides the form of the whole list. If a later one is not a number, the
    // call to number throws.
    if (list.front().isNumber()) {
        // A number list: whole, into an array of its own for the one GL call.
        auto out = std::make_shared<zgl::Float32Array>(static_cast<int64_t>(list.size()));
        for (size_t i = 0; i < list.size(); ++i) {
            (*out)[static_cast<int64_t>(i)] = number(list[i]);
        }
        return out;
    }
    static std::unordered_map<int64_t, std::shared_ptr<zgl::Float32Array>> arrayCacheF32;
    // Keyed by the total length, so three vec3 and one mat3 both get the 9-float array. The result
    // is good only until the next flatten of the same total.
    auto r = scratch(arrayCacheF32, blocks * blockSize);
    float* data = r->data();
    for (int64_t i = 0; i < blocks; ++i) {
        const Value& e = list[static_cast<size_t>(i)];
        // Block i starts at i * blockSize: with blocks of 3, the third value lands at index 6. The
        // block size is passed as capacity, which keeps a value from spilling into the next block.
        const int n = numberList(e, data + i * blockSize, static_cast<int>(blockSize));
        if (n == -1) {
            wrongKind(e, "a vector, quaternion, plane or matrix");
        }
        if (n == -2) {
            throw kit::TypeError("flatten: a " + e.typeName() + " does not fit a block of " +
                                 std::to_string(blockSize));
        }
    }
    return r;
}

std::shared_ptr<zgl::Int32Array> allocTexUnits(WebGLTextures& textures, int64_t n) {
    static std::unordered_map<int64_t, std::shared_ptr<zgl::Int32Array>> arrayCacheI32;
    auto r = scratch(arrayCacheI32, n);
    // Units are taken in list order, so element i of the sampler array belongs to the i-th unit.
    // For example, with unit 4 next and n = 3, the array holds 4, 5, 6.
    for (int64_t i = 0; i < n; ++i) {
        (*r)[i] = textures.allocateTextureUnit();
    }
    return r;
}

const std::shared_ptr<Texture>& emptyTexture() {
    // Made on the first call and kept until the program ends, so all null 2D samplers share one
    // texture object. The three functions below do the same for their shapes.
    static const std::shared_ptr<Texture> texture = std::make_shared<Texture>();
    return texture;
}

const std::shared_ptr<Texture>& emptyArrayTexture() {
    static const std::shared_ptr<Texture> texture = std::make_shared<DataArrayTexture>();
    return texture;
}

const std::shared_ptr<Texture>& empty3dTexture() {
    static const std::shared_ptr<Texture> texture = std::make_shared<Data3DTexture>();
    return texture;
}

const std::shared_ptr<Texture>& emptyCubeTexture() {
    static const std::shared_ptr<Texture> texture = std::make_shared<CubeTexture>();
    return texture;
}

UniformSetter getSingularSetter(const UniformId& id, const zgl::ActiveInfo& activeInfo) {
    // The id appears only in the error text; the GL type alone decides the setter.
    switch (activeInfo.type) {
        case FLOAT:
            return setValueV1f;
        case FLOAT_VEC2:
            return setValueV2f;
        case FLOAT_VEC3:
            return setValueV3f;
        case FLOAT_VEC4:
            return setValueV4f;
        case INT:
        case BOOL:
            return setValueV1i;
        case UNSIGNED_INT:
            return setValueV1ui;
        case INT_VEC2:
        case BOOL_VEC2:
            return setValueV2i;
        case INT_VEC3:
        case BOOL_VEC3:
            return setValueViv<3>;
        case INT_VEC4:
        case BOOL_VEC4:
            return setValueViv<4>;
        case UNSIGNED_INT_VEC2:
            return setValueVuiv<2>;
        case UNSIGNED_INT_VEC3:
            return setValueVuiv<3>;
        case UNSIGNED_INT_VEC4:
            return setValueVuiv<4>;
        case FLOAT_MAT2:
            return setValueM2;
        case FLOAT_MAT3:
            return setValueMatrix<math::Matrix3>;
        case FLOAT_MAT4:
            return setValueMatrix<math::Matrix4>;
        default:
            // Samplers are tried last. A type in neither table throws here, when the setter is
            // chosen, and not later when a value is sent.
            if (UniformSetter sampler = samplerSetter(activeInfo.type, false)) {
                return sampler;
            }
            throw kit::StateError("getSingularSetter id: " + uniformIdText(id) + " name: " +
                                  activeInfo.name + " size: " + std::to_string(activeInfo.size) +
                                  " type: " + std::to_string(activeInfo.type) + "  ");
    }
}

template <class Matrix>
WebGLUniformsHelper* matrixLeaf(WebGLUniformsHelper* node) {
    // Gives the node back only if it is a leaf whose setter is exactly the one for this matrix
    // type. A null node, another node kind or another uniform type all give null.
    const auto* leaf = dynamic_cast<const LeafUniform*>(node);
    return leaf != nullptr && leaf->uses(setValueMatrix<Matrix>) ? node : nullptr;
}
// The body needs setValueMatrix, which is local to this source file, so the two usable versions
// are instantiated here for other files to link against.
template WebGLUniformsHelper* matrixLeaf<math::Matrix4>(WebGLUniformsHelper*);
template WebGLUniformsHelper* matrixLeaf<math::Matrix3>(WebGLUniformsHelper*);

void setMatrix(WebGLUniformsHelper& leaf, zgl::GlContext& gl, const math::Matrix4& m) {
    // Skips the Value wrapper and its kind check, so the leaf should be one that matrixLeaf
    // accepted for Matrix4. The cache is the one the normal setter uses, so both routes can be
    // mixed on a node.
    uploadMatrix(leaf, gl, m);
}

// The same shortcut for mat3 uniforms, for a leaf that matrixLeaf accepted for Matrix3.
void setMatrix(WebGLUniformsHelper& leaf, zgl::GlContext& gl, const math::Matrix3& m) {
    uploadMatrix(leaf, gl, m);
}

UniformSetter getPureArraySetter(const zgl::ActiveInfo& activeInfo) {
    switch (activeInfo.type) {
        case FLOAT:
            return setValueV1fArray;
        case FLOAT_VEC2:
            return setValueVfArray<2>;
        case FLOAT_VEC3:
            return setValueVfArray<3>;
        case FLOAT_VEC4:
            return setValueVfArray<4>;
        case FLOAT_MAT2:
            return setValueMArray<4>;
        case FLOAT_MAT3:
            return setValueMArray<9>;
        case FLOAT_MAT4:
            return setValueMArray<16>;
        case INT:
        case BOOL:
            return setValueViArray<1>;
        case INT_VEC2:
        case BOOL_VEC2:
            return setValueViArray<2>;
        case INT_VEC3:
        case BOOL_VEC3:
            return setValueViArray<3>;
        case INT_VEC4:
        case BOOL_VEC4:
            return setValueViArray<4>;
        case UNSIGNED_INT:
            return setValueVuiArray<1>;
        case UNSIGNED_INT_VEC2:
            return setValueVuiArray<2>;
        case UNSIGNED_INT_VEC3:
            return setValueVuiArray<3>;
        case UNSIGNED_INT_VEC4:
            return setValueVuiArray<4>;
        default:
            // Unlike getSingularSetter, an unknown type gives null here and no error, so the
            // caller has to test the result before calling it.
            return samplerSetter(activeInfo.type, true);
    }
}

} // namespace lib3d
