/*
 * Turns one animation definition of a glTF document into an AnimationClip, and supplies the cubic
 * spline interpolants that its tracks may need. loadAnimation works in two phases: it first checks
 * the channels and requests their nodes and accessors, keeping what it needs in Channel records,
 * and after the waits it builds the tracks by the same channel index. A channel's path picks the
 * animated property, its accessors become flat number arrays, and createTrack picks the track
 * class. Cubic channels also get a factory that makes their interpolants.
 */
#include "lib3d/loaders/gltf/GLTFAnimation.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/animation/AnimationClip.h"
#include "lib3d/animation/AnimationConstants.h"
#include "lib3d/animation/tracks/NumberKeyframeTrack.h"
#include "lib3d/animation/tracks/QuaternionKeyframeTrack.h"
#include "lib3d/animation/tracks/VectorKeyframeTrack.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/loaders/gltf/GLTFParser.h"

#include <cmath>

namespace lib3d::loaders {

const std::map<std::string, std::string, std::less<>>& PATH_PROPERTIES() {
    static const std::map<std::string, std::string, std::less<>> table = {
            {"translation", "position"},          {"rotation", "quaternion"}, {"scale", "scale"},
            {"weights", "morphTargetInfluences"}, {"position", "position"},
    };
    return table;
}

// CUBICSPLINE has no constant, so its mode is empty; loadAnimation installs the spline through the
// track's interpolantFactory instead.
const std::map<std::string, std::optional<int>, std::less<>>& INTERPOLATION() {
    static const std::map<std::string, std::optional<int>, std::less<>> table = {
            {"CUBICSPLINE", std::nullopt},
            {"LINEAR", interpolateLinear},
            {"STEP", interpolateDiscrete},
    };
    return table;
}

// The member path holds the mapped property name ("quaternion", not "rotation"), because
// loadAnimation constructs this object from the value side of PATH_PROPERTIES. Position and scale
// both end in the vector track at the bottom.
std::shared_ptr<KeyframeTrack> TypedKeyframeTrack::createTrack(std::string name, NumberList times,
                                                               NumberList values,
                                                               std::optional<int> mode) const {
    const int interpolation = mode.value_or(interpolateLinear);
    if (path == "morphTargetInfluences") {
        return std::make_shared<NumberKeyframeTrack>(std::move(name), std::move(times),
                                                     std::move(values), interpolation);
    }
    if (path == "quaternion") {
        return std::make_shared<QuaternionKeyframeTrack>(std::move(name), std::move(times),
                                                         std::move(values), interpolation);
    }
    return std::make_shared<VectorKeyframeTrack>(std::move(name), std::move(times),
                                                 std::move(values), interpolation);
}

// --- The cubic spline --------------------------------------------------------------------------

std::vector<double>* GLTFCubicSplineInterpolant::copySampleValue(int64_t index) {
    checkResultBuffer();
    const auto size = static_cast<int64_t>(valueSize);
    const NumberView v = sampleValues.view();
    // Each key stores in-tangent, value and out-tangent in turn, size numbers apiece, so the value
    // starts one size into the key. With size 3 and index 2 that is 2 * 3 * 3 + 3 = 21, and
    // numbers 21 to 23 are copied.
    const int64_t offset = index * size * 3 + size;
    if (index < 0 || offset + size > static_cast<int64_t>(v.size())) {
        return resultBuffer.get();
    }
    double* out = result();
    for (int64_t c = 0; c < size; ++c) {
        out[c] = v[static_cast<size_t>(offset + c)];
    }
    return resultBuffer.get();
}

// Evaluates the cubic Hermite curve between key i1 - 1, at time t0, and key i1, at time t1. An i1
// of 0 has no key to its left, and like an index past the end it returns the buffer unchanged.
std::vector<double>* GLTFCubicSplineInterpolant::interpolate(int64_t i1, double t0, double t,
                                                             double t1) {
    const auto stride = static_cast<int64_t>(valueSize);
    const NumberView& v = values();
    const int64_t stride3 = stride * 3;
    const int64_t offset1 = i1 * stride3;
    const int64_t offset0 = offset1 - stride3;
    if (offset0 < 0 || offset1 + stride3 > static_cast<int64_t>(v.size())) {
        return resultBuffer.get();
    }
    const double td = t1 - t0;
    const double p = (t - t0) / td;
    const double pp = p * p;
    const double ppp = pp * p;
    // Hermite weights for the normalised time p. At p = 0.5 they are s0 = 0.5, s1 = 0.125, s2 =
    // 0.5 and s3 = -0.125. At p = 0 only s0 is non-zero and at p = 1 only s2, which makes the
    // curve pass through the keys.
    const double s2 = -2 * ppp + 3 * pp;
    const double s3 = ppp - pp;
    const double s0 = 1 - s2;
    const double s1 = s3 - pp + p;
    double* out = result();
    for (int64_t c = 0; c < stride; ++c) {
        const double p0 = v[static_cast<size_t>(offset0 + stride + c)];
        // The left key gives its out-tangent (third part) and the right key its in-tangent (first
        // part). Both are slopes per unit of time, so they are multiplied by the key spacing td to
        // suit p, which runs from 0 to 1.
        const double m0 = v[static_cast<size_t>(offset0 + 2 * stride + c)] * td;
        const double p1 = v[static_cast<size_t>(offset1 + stride + c)];
        const double m1 = v[static_cast<size_t>(offset1 + c)] * td;
        out[c] = s0 * p0 + s1 * m0 + s2 * p1 + s3 * m1;
    }
    return resultBuffer.get();
}

// Runs the base spline on the raw components, then normalises each group of four in the same
// result buffer, since blending components separately does not keep a quaternion at unit length.
std::vector<double>* GLTFCubicSplineQuaternionInterpolant::interpolate(int64_t i1, double t0,
                                                                       double t, double t1) {
    GLTFCubicSplineInterpolant::interpolate(i1, t0, t, t1);
    double* out = result();
    for (size_t q = 0; q + 4 <= valueSize; q += 4) {
        const double length = std::sqrt(out[q] * out[q] + out[q + 1] * out[q + 1] +
                                        out[q + 2] * out[q + 2] + out[q + 3] * out[q + 3]);
        // A zero-length result is left as zeros; dividing would turn it into NaN.
        if (length > 0) {
            for (size_t c = q; c < q + 4; ++c) {
                out[c] /= length;
            }
        }
    }
    return resultBuffer.get();
}

// --- loadAnimation -----------------------------------------------------------------------------

namespace {

// The accessor's numbers as one tight native array: interleaved elements are gathered.
std::shared_ptr<zgl::NativeArrayBase> tightArray(const BufferAttribute& attribute) {
    // Without interleaving the attribute's own array is handed out, not a copy, so callers must
    // not write to it.
    if (!attribute.isInterleaved()) {
        return attribute.array();
    }
    auto out = std::make_shared<zgl::Float32Array>(attribute.count() * attribute.itemSize);
    for (int64_t i = 0; i < attribute.count(); ++i) {
        for (int c = 0; c < attribute.itemSize; ++c) {
            out->setNumber(i * attribute.itemSize + c, attribute.getComponent(i, c).asDouble());
        }
    }
    return out;
}

// Normalized integers scaled into a new float array.
std::shared_ptr<zgl::NativeArrayBase> scaledArray(const zgl::NativeArrayBase& array) {
    // Dividing by the type's largest value maps that value to 1, so a Uint8 of 51 becomes 0.2 and
    // an Int16 of 32767 becomes 1.
    double scale = 0;
    switch (array.elementType()) {
        case zgl::ElementType::Int8:
            scale = 1.0 / 127;
            break;
        case zgl::ElementType::Uint8:
            scale = 1.0 / 255;
            break;
        case zgl::ElementType::Int16:
            scale = 1.0 / 32767;
            break;
        case zgl::ElementType::Uint16:
            scale = 1.0 / 65535;
            break;
        default:
            throw kit::FormatError(
                    "LIB3D.GLTFLoader: Unsupported normalized accessor component type.");
    }
    auto out = std::make_shared<zgl::Float32Array>(array.length());
    for (int64_t j = 0; j < array.length(); ++j) {
        out->setNumber(j, array.getNumber(j) * scale);
    }
    return out;
}

// The most elements an accessor without data may stand for (its zeros are made here).
constexpr int64_t kMaxZeroElements = int64_t(1) << 26;

// What one channel needs after the waits, copied out of the document so that no reference into the
// definition is held across them. The node is empty when the target names none, and the
// interpolation when the sampler gives none.
struct Channel {
    std::optional<int64_t> node;
    int64_t input = 0;
    int64_t output = 0;
    std::string path;
    std::optional<std::string> interpolation;
};

} // namespace

kit::Future<kit::Value> GLTFParser::loadAnimation(int64_t animationIndex) {
    // Holds the parser alive across the waits, after which its members are used again.
    const auto self = shared_from_this();
    const std::string element = "animation " + std::to_string(animationIndex);
    // The definition is read in place, and only before the first wait.
    const kit::Map& def = definitionRef("animation", animationIndex);
    const kit::List& channelDefs = listRef(def, "channels", element);
    const kit::List& samplers = listRef(def, "samplers", element);
    // With "parameters" (glTF 1.0) a sampler names its accessors through that table; without it
    // the sampler holds the accessor indices itself.
    const kit::Value* parameters = def.find("parameters");
    const bool hasParameters = parameters && !parameters->isAbsent();

    std::vector<Channel> channels;
    std::vector<kit::Future<kit::Value>> nodes, inputs, outputs;
    for (size_t i = 0; i < channelDefs.size(); ++i) {
        const std::string channelElement = element + " channel " + std::to_string(i);
        if (!channelDefs[i].isMap()) {
            documentError(channelElement, "it is not an object");
        }
        const kit::Map& channel = channelDefs[i].asMap();
        const int64_t samplerIndex = requireCount(channel, "sampler", channelElement);
        if (samplerIndex >= static_cast<int64_t>(samplers.size()) ||
            !samplers[static_cast<size_t>(samplerIndex)].isMap()) {
            documentError(channelElement,
                          "sampler " + std::to_string(samplerIndex) + " does not exist");
        }
        const kit::Map& sampler = samplers[static_cast<size_t>(samplerIndex)].asMap();
        const kit::Value* targetValue = channel.find("target");
        if (!targetValue || !targetValue->isMap()) {
            documentError(channelElement, "\"target\" is not an object");
        }
        const kit::Map& target = targetValue->asMap();

        Channel c;
        // glTF 2.0 targets use "node"; "id" is the glTF 1.0 key, read only when "node" is not
        // given.
        c.node = isGiven(target, "node") ? readReference(target, "node", "node", channelElement)
                                         : readReference(target, "id", "node", channelElement);
        const std::string samplerElement = element + " sampler " + std::to_string(samplerIndex);
        // Resolves "input" or "output" to an accessor index. With parameters {"TIME": 4}, a
        // sampler input of "TIME" gives 4. The plain branch dereferences the optional without a
        // test, so the check that both keys are given has to stay ahead of the calls.
        const auto accessorOf = [&](const char* key) {
            if (!hasParameters) {
                return *readReference(sampler, key, "accessor", samplerElement);
            }
            if (!parameters->isMap()) {
                documentError(element, "\"parameters\" is not an object");
            }
            const kit::Value* name = sampler.find(key);
            const kit::Value* index =
                    name && name->isString() ? parameters->asMap().find(name->asString()) : nullptr;
            if (!index) {
                documentError(samplerElement,
                              "\"" + std::string(key) + "\" names no entry of \"parameters\"");
            }
            return requireReference(*index, key, "accessor", samplerElement);
        };
        if (!isGiven(sampler, "input") || !isGiven(sampler, "output")) {
            documentError(samplerElement, "\"input\" and \"output\" are required");
        }
        c.input = accessorOf("input");
        c.output = accessorOf("output");
        const kit::Value* path = target.find("path");
        // A path that is not a string is kept as text, so that the later table lookup can reject
        // it and show it in the error.
        c.path = path && path->isString() ? path->asString()
                                          : kit::valueText(path ? *path : kit::Value());
        if (const kit::Value* mode = sampler.find("interpolation"); mode && !mode->isAbsent()) {
            c.interpolation = mode->isString() ? mode->asString() : kit::valueText(*mode);
        }
        // The four lists grow together, so one index finds a channel and its three results. A
        // channel without a node gets a ready empty value to keep the places aligned.
        channels.push_back(c);
        // Every request is made before any is awaited.
        nodes.push_back(c.node ? getDependency("node", *c.node) : kit::readyFuture(kit::Value()));
        inputs.push_back(getDependency("accessor", c.input));
        outputs.push_back(getDependency("accessor", c.output));
    }
    const kit::Value* name = def.find("name");
    const std::string clipName = name && name->isString()
                                         ? name->asString()
                                         : "animation_" + std::to_string(animationIndex);
    const auto nodeValues = co_await kit::whenAll(std::move(nodes));
    const auto inputValues = co_await kit::whenAll(std::move(inputs));
    const auto outputValues = co_await kit::whenAll(std::move(outputs));

    AnimationClip::TrackList tracks;
    for (size_t i = 0; i < channels.size(); ++i) {
        const Channel& c = channels[i];
        const std::string channelElement = element + " channel " + std::to_string(i);
        const auto node = nodeValues[i].get<Object3D>();
        // A channel with no target node is skipped, whatever its path. Past this point c.node is
        // known to be set, which the weights branch relies on.
        if (!node) {
            continue;
        }
        node->updateMatrix();
        node->matrixAutoUpdate = true;

        const auto property = PATH_PROPERTIES().find(c.path);
        if (property == PATH_PROPERTIES().end()) {
            throw kit::ArgumentError("GLTFHelper PATH_PROPERTIES getValue k: " + c.path +
                                     " is not support ");
        }
        const TypedKeyframeTrack typed(property->second);
        const std::string targetName = node->name.empty() ? node->uuid.str() : node->name.str();
        const bool cubic = c.interpolation && *c.interpolation == "CUBICSPLINE";
        // No interpolation given means linear. A given name takes its table mode; an unknown one
        // has none, and createTrack turns an empty mode into linear.
        std::optional<int> mode = interpolateLinear;
        if (c.interpolation) {
            const auto it = INTERPOLATION().find(*c.interpolation);
            mode = it == INTERPOLATION().end() ? std::nullopt : it->second;
        }

        std::vector<std::string> targetNames;
        // Morph weights go to each object with influences that the node's traversal finds, so one
        // channel can yield several tracks, or none. Other paths animate the node itself.
        if (property->second == "morphTargetInfluences") {
            node->traverse([&](Object3D& object) {
                if (object.morphTargetInfluences()) {
                    targetNames.push_back(object.name.empty() ? object.uuid.str()
                                                              : object.name.str());
                }
            });
        } else {
            targetNames.push_back(targetName);
        }

        // The output must hold one value of the path's type per key (three for a cubic spline).
        const kit::Map& inputDef = definitionRef("accessor", c.input);
        const kit::Map& outputDef = definitionRef("accessor", c.output);
        const int64_t keys = readCount(inputDef, "count", channelElement).value_or(0);
        const int64_t outputCount = readCount(outputDef, "count", channelElement).value_or(0);
        const kit::Value* outputType = outputDef.find("type");
        const std::string type = outputType && outputType->isString() ? outputType->asString() : "";
        const std::string expectedType = c.path == "rotation"  ? "VEC4"
                                         : c.path == "weights" ? "SCALAR"
                                                               : "VEC3";
        const int64_t perKey = cubic ? 3 : 1;
        int64_t components = 1;
        // The number of weights per key is first derived from the counts: 10 outputs over 5 keys
        // give 2, as do 30 for a cubic spline. 11 outputs also give 2 by integer division, but
        // fail the check below because 5 * 2 is not 11. With no keys it is 0, which avoids
        // dividing by zero.
        if (c.path == "weights") {
            components = keys > 0 ? outputCount / (keys * perKey) : 0;
            const auto& meshDefs = definitions("meshes");
            const kit::Map& nodeDef = definitionRef("node", *c.node);
            if (const auto mesh = readCount(nodeDef, "mesh", channelElement); mesh && meshDefs) {
                const kit::Map& meshDef = definitionRef("mesh", *mesh);
                const kit::Value* primitives = meshDef.find("primitives");
                if (primitives && primitives->isList() && !primitives->asList().empty() &&
                    primitives->asList()[0].isMap()) {
                    // The first primitive's target count replaces the derived number; a primitive
                    // without targets gives 0, so only an empty output fits.
                    const kit::Value* targets = primitives->asList()[0].asMap().find("targets");
                    components = targets && targets->isList()
                                         ? static_cast<int64_t>(targets->asList().size())
                                         : 0;
                }
            }
        }
        // A rotation with 4 keys needs 4 VEC4 items, or 12 with tangents. Any other count would
        // put keys and values out of step in the track.
        if (type != expectedType || outputCount != keys * perKey * components) {
            documentError(channelElement, "output accessor " + std::to_string(c.output) + " (" +
                                                  std::to_string(outputCount) + " " +
                                                  (type.empty() ? "?" : type) + ") does not fit " +
                                                  std::to_string(keys) + " keys of \"" + c.path +
                                                  "\"" + (cubic ? " with tangents" : ""));
        }

        // An accessor without data holds zeros (glTF), count items of its type: made once per
        // accessor and shared by every track that reads it, as an accessor with data is.
        const auto arrayOf = [&](const kit::Value& loaded, int64_t accessor,
                                 const kit::Map& accessorDef,
                                 int64_t count) -> std::shared_ptr<zgl::NativeArrayBase> {
            if (const auto attribute = loaded.get<BufferAttribute>()) {
                return tightArray(*attribute);
            }
            const std::string key = "AccessorFloatZeros:" + std::to_string(accessor);
            if (auto zeros = cache.get(key).get<zgl::NativeArrayBase>()) {
                return zeros;
            }
            const kit::Value* typeName = accessorDef.find("type");
            const auto size = typeName && typeName->isString()
                                      ? WEBGL_TYPE_SIZES().find(typeName->asString())
                                      : WEBGL_TYPE_SIZES().end();
            const int64_t itemSize = size == WEBGL_TYPE_SIZES().end() ? 1 : size->second;
            // Comparing with the quotient keeps count * itemSize from overflowing and bounds the
            // allocation below. For VEC3 the limit is 67108864 / 3 = 22369621 items.
            if (count > kMaxZeroElements / itemSize) {
                documentError(channelElement, "an accessor without data of " +
                                                      std::to_string(count) +
                                                      " items is too large");
            }
            auto zeros = std::make_shared<zgl::Float32Array>(count * itemSize);
            cache.add(key, kit::Value(zeros));
            return zeros;
        };
        const NumberList times(arrayOf(inputValues[i], c.input, inputDef, keys));
        auto outputArray = arrayOf(outputValues[i], c.output, outputDef, outputCount);
        const auto outputAttribute = outputValues[i].get<BufferAttribute>();
        // Only outputs are rescaled; key times are used as stored. The scaled numbers go into a
        // new array, so the accessor's own array stays as it is for other tracks.
        if (outputAttribute && outputAttribute->normalized) {
            outputArray = scaledArray(*outputArray);
        }
        const NumberList values(outputArray);

        for (const auto& name : targetNames) {
            auto track = typed.createTrack(name + "." + property->second, times, values, mode);
            if (cubic) {
                // The factory captures nothing and reads the track it is given, so it holds no
                // reference to this call's locals. The track's value size counts all three parts
                // of a key, and the interpolants work with a third of it: 12 becomes 4 for a
                // rotation.
                track->interpolantFactory =
                        [](const KeyframeTrack& t,
                           KeyframeTrack::ResultBuffer result) -> std::unique_ptr<Interpolant> {
                    if (t.ValueTypeName() == "quaternion") {
                        return std::make_unique<GLTFCubicSplineQuaternionInterpolant>(
                                t.times, t.values, t.getValueSize() / 3, std::move(result));
                    }
                    return std::make_unique<GLTFCubicSplineInterpolant>(
                            t.times, t.values, t.getValueSize() / 3, std::move(result));
                };
                kit::console::log(
                        "GLTFParser.loadAnimation isInterpolantFactoryMethodGLTFCubicSpline"
                        " TODO ?? how to handle this case ??? ");
            }
            tracks.push_back(std::move(track));
        }
    }

    // The clip is made even when every channel was skipped and the track list is empty.
    co_return kit::Value(std::make_shared<AnimationClip>(clipName, -1, std::move(tracks)));
}

} // namespace lib3d::loaders
