/*
 * Builds a binary glTF file in memory. Each call that adds data appends it to one shared buffer,
 * writes a matching view and accessor as JSON text, and returns the accessor's index. Add the data
 * first, then use those indices in the JSON text passed to glb(), which wraps everything into the
 * final container. glb() changes nothing in the writer, so it can be called again with other text.
 */
#pragma once
// Small binary glTF files for tests: typed data appended to one buffer, with one view and one
// accessor each, and the rest of the document given as JSON text.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

class GlbWriter {
public:
    // count is the number of elements, not of floats: 9 floats of type VEC3 have a count of 3.
    // Nothing checks this. extra is pasted into the accessor as it is, so it must start with a
    // comma.
    int floats(const std::vector<float>& v, const std::string& type, size_t count,
               const std::string& extra = "") {
        return add(v.data(), v.size() * 4, 5126, count, type, extra);
    }
    int ubytes(const std::vector<uint8_t>& v, const std::string& type, size_t count) {
        return add(v.data(), v.size(), 5121, count, type, "");
    }
    // rest holds further top-level members without the outer braces; it follows a comma, so it
    // must not be empty.
    std::vector<uint8_t> glb(const std::string& rest) const {
        std::string json = R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" +
                           std::to_string(bin_.size()) + R"(}],"bufferViews":[)" + join(views_) +
                           R"(],"accessors":[)" + join(accessors_) + "]," + rest + "}";
        // GLB chunks must be multiples of 4 bytes, and JSON is padded with spaces. This has to
        // come before the lengths are written.
        while (json.size() % 4) {
            json += ' ';
        }
        std::vector<uint8_t> out = {'g', 'l', 'T', 'F'};
        put(out, 2);
        // The file header, then two chunks with 8-byte headers: 200 bytes of JSON and 36 of data
        // give 12 + 8 + 200 + 8 + 36 = 264.
        put(out, static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin_.size()));
        put(out, static_cast<uint32_t>(json.size()));
        put(out, 0x4E4F534A);
        out.insert(out.end(), json.begin(), json.end());
        put(out, static_cast<uint32_t>(bin_.size()));
        put(out, 0x004E4942);
        out.insert(out.end(), bin_.begin(), bin_.end());
        return out;
    }

private:
    static std::string join(const std::vector<std::string>& items) {
        std::string s;
        for (size_t i = 0; i < items.size(); ++i) {
            s += (i ? "," : "") + items[i];
        }
        return s;
    }
    static void put(std::vector<uint8_t>& out, uint32_t v) {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        out.insert(out.end(), b, b + 4);
    }
    int add(const void* data, size_t size, int component, size_t count, const std::string& type,
            const std::string& extra) {
        const size_t offset = bin_.size();
        const auto* bytes = static_cast<const uint8_t*>(data);
        bin_.insert(bin_.end(), bytes, bytes + size);
        // Zeros keep the next offset a multiple of 4, while the view keeps the true size: 6 bytes
        // take up 8, the view says 6, and the next data starts at 8.
        while (bin_.size() % 4) {
            bin_.push_back(0);
        }
        // Views and accessors grow in step, so one index serves for both.
        const int index = static_cast<int>(views_.size());
        views_.push_back(R"({"buffer":0,"byteOffset":)" + std::to_string(offset) +
                         R"(,"byteLength":)" + std::to_string(size) + "}");
        accessors_.push_back(R"({"bufferView":)" + std::to_string(index) + R"(,"componentType":)" +
                             std::to_string(component) + R"(,"count":)" + std::to_string(count) +
                             R"(,"type":")" + type + "\"" + extra + "}");
        return index;
    }
    std::vector<uint8_t> bin_;
    std::vector<std::string> views_;
    std::vector<std::string> accessors_;
};

} // namespace testsupport
