#pragma once
// A small glTF document assembled in a test: typed data appended to one embedded buffer, one view
// and one accessor per call (or an accessor written out), and the rest of the document as JSON
// text.
#include "GltfFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace gltftest {

class GltfDocument {
public:
    // An accessor of 32-bit floats of the type ("SCALAR", "VEC3"...); extra is JSON members
    // appended to the accessor (",\"min\":[0,0,0]").
    int floats(const std::vector<float>& values, const std::string& type,
               const std::string& extra = "") {
        return add(values.data(), values.size() * 4, 5126, values.size() / components(type), type,
                   extra);
    }
    int ushorts(const std::vector<uint16_t>& values, const std::string& type = "SCALAR",
                const std::string& extra = "") {
        return add(values.data(), values.size() * 2, 5123, values.size() / components(type), type,
                   extra);
    }
    int uints(const std::vector<uint32_t>& values, const std::string& type = "SCALAR",
              const std::string& extra = "") {
        return add(values.data(), values.size() * 4, 5125, values.size() / components(type), type,
                   extra);
    }
    int ubytes(const std::vector<uint8_t>& values, const std::string& type = "SCALAR",
               const std::string& extra = "") {
        return add(values.data(), values.size(), 5121, values.size() / components(type), type,
                   extra);
    }

    // An accessor written as given (one without a view, or a sparse one over earlier views); its
    // index.
    int accessor(const std::string& json) {
        accessors_.push_back(json);
        return static_cast<int>(accessors_.size() - 1);
    }

    // The view of the last typed call.
    int lastView() const { return static_cast<int>(views_.size()) - 1; }

    // The document with `rest` (JSON members such as "\"meshes\":[...]") after the data.
    std::string json(const std::string& rest) const {
        std::string views = "[", accessors = "[";
        for (size_t i = 0; i < views_.size(); ++i) {
            views += (i ? "," : "") + views_[i];
        }
        for (size_t i = 0; i < accessors_.size(); ++i) {
            accessors += (i ? "," : "") + accessors_[i];
        }
        std::string doc = GltfFixtureAccess::document(
                bytes_.empty() ? std::string(4, '\0') : bytes_, views + "]", accessors + "]");
        doc.pop_back();
        return doc + (rest.empty() ? "" : "," + rest) + "}";
    }

private:
    struct GltfFixtureAccess : GltfFixture {
        using GltfFixture::document;
        void TestBody() override {}
    };

    static size_t components(const std::string& type) {
        if (type == "VEC2") {
            return 2;
        }
        if (type == "VEC3") {
            return 3;
        }
        if (type == "VEC4" || type == "MAT2") {
            return 4;
        }
        if (type == "MAT4") {
            return 16;
        }
        return 1;
    }

    int add(const void* data, size_t size, int componentType, size_t count, const std::string& type,
            const std::string& extra) {
        while (bytes_.size() % 4) {
            bytes_.push_back('\0');
        }
        const size_t offset = bytes_.size();
        bytes_.append(static_cast<const char*>(data), size);
        const auto view = static_cast<int>(views_.size());
        const auto index = static_cast<int>(accessors_.size());
        views_.push_back(R"({"buffer":0,"byteOffset":)" + std::to_string(offset) +
                         R"(,"byteLength":)" + std::to_string(size) + "}");
        accessors_.push_back(R"({"bufferView":)" + std::to_string(view) + R"(,"componentType":)" +
                             std::to_string(componentType) + R"(,"count":)" +
                             std::to_string(count) + R"(,"type":")" + type + "\"" + extra + "}");
        return index;
    }

    std::string bytes_;
    std::vector<std::string> views_;
    std::vector<std::string> accessors_;
};

} // namespace gltftest
