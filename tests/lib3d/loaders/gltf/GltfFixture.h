#pragma once
// Small glTF documents written in the tests: a parser made from JSON text, dependencies requested
// through the dispatch and settled on the fake loop, and binary containers assembled by hand.
#include "../LoaderFixture.h"
#include "lib3d/loaders/gltf/GLTFLoader.h"
#include "lib3d/loaders/gltf/GLTFParser.h"

#include <cstring>
#include <string>
#include <vector>

namespace gltftest {

using lib3d::loaders::GLTFLoader;
using lib3d::loaders::GLTFParser;
using lib3d::loaders::LoadedData;

class GltfFixture : public loadertest::LoaderFixture {
protected:
    // A parser over the document text, ready to load (its _markDefs not yet run).
    std::shared_ptr<GLTFParser> parserOf(const std::string& json, const std::string& path = "") {
        return GLTFLoader().createParser(LoadedData::fromText(json), path);
    }

    // The finished future's value; a test failure when it failed or did not finish.
    template <class T>
    T valueOf(const kit::Future<T>& future) {
        settle();
        EXPECT_TRUE(future.isReady());
        EXPECT_EQ(loadertest::errorText(future), "");
        return future.get();
    }

    // A parse of the parser's document, settled: for its error text.
    kit::Future<kit::Map> valueOfOrError(const std::shared_ptr<GLTFParser>& parser) {
        auto f = parser->parse();
        settle();
        return f;
    }

    kit::Value dependency(GLTFParser& parser, const std::string& type, int64_t index) {
        return valueOf(parser.getDependency(type, index));
    }

    // The error text of a dependency request ("" when it loaded).
    std::string dependencyError(GLTFParser& parser, const std::string& type, int64_t index) {
        auto f = parser.getDependency(type, index);
        settle();
        return loadertest::errorText(f);
    }

    static void putUint32(std::vector<uint8_t>& out, uint32_t v) {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        out.insert(out.end(), b, b + 4);
    }

    struct Chunk {
        uint32_t type;
        std::string data;
        // The length field written; the data's size when not given.
        std::optional<uint32_t> length = std::nullopt;
    };

    // A container: header (magic "glTF", version, length field) and the chunks as given.
    static std::vector<uint8_t> container(const std::vector<Chunk>& chunks, uint32_t version = 2,
                                          std::optional<uint32_t> lengthField = std::nullopt) {
        std::vector<uint8_t> body;
        for (const auto& c : chunks) {
            putUint32(body, c.length.value_or(static_cast<uint32_t>(c.data.size())));
            putUint32(body, c.type);
            body.insert(body.end(), c.data.begin(), c.data.end());
        }
        std::vector<uint8_t> out = {'g', 'l', 'T', 'F'};
        putUint32(out, version);
        putUint32(out, lengthField.value_or(static_cast<uint32_t>(12 + body.size())));
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }

    static std::string base64(const std::string& bytes) {
        static const char* table =
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        for (size_t i = 0; i < bytes.size(); i += 3) {
            uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
            if (i + 1 < bytes.size()) {
                n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
            }
            if (i + 2 < bytes.size()) {
                n |= uint8_t(bytes[i + 2]);
            }
            out += table[(n >> 18) & 63];
            out += table[(n >> 12) & 63];
            out += i + 1 < bytes.size() ? table[(n >> 6) & 63] : '=';
            out += i + 2 < bytes.size() ? table[n & 63] : '=';
        }
        return out;
    }

    // A document with one buffer holding `bytes` (as a data URI), the views and the accessors.
    static std::string document(const std::string& bytes, const std::string& views,
                                const std::string& accessors) {
        return R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" +
               std::to_string(bytes.size()) + R"(,"uri":"data:application/octet-stream;base64,)" +
               base64(bytes) + R"("}],"bufferViews":)" + views + R"(,"accessors":)" + accessors +
               "}";
    }

    static std::string floatsBytes(std::initializer_list<float> values) {
        std::string out(values.size() * 4, '\0');
        std::memcpy(out.data(), values.begin(), out.size());
        return out;
    }
};

inline constexpr uint32_t kJson = 0x4E4F534A;
inline constexpr uint32_t kBin = 0x004E4942;

} // namespace gltftest
