#pragma once
// Read-only views of the memory that a context operation hands to GL, made from what callers hold:
// a native typed array (its own memory, no copy), any contiguous range of elements of the GL type
// (a matrix's inline floats), or a plain list of numbers (copied into the view for the one call).
// Each view knows its element count, so the operations check what GL will read against what is
// there. A view is a parameter type: it lives for one call and may point into its own storage, so
// it is neither copied nor moved.
#include "gl/native_array/NativeArray.h"
#include "kit/Value.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ranges>
#include <span>
#include <type_traits>
#include <vector>

namespace zgl {

namespace detail {
template <class R, class E>
concept ContiguousOf = std::ranges::contiguous_range<R> &&
        std::same_as<std::remove_cv_t<std::ranges::range_value_t<R>>, E> &&
        !std::same_as<std::remove_cvref_t<R>, kit::List>;
} // namespace detail

// Elements of one GL type E (float, int32_t or uint32_t) for vector uniforms, vertex attributes and
// lists. A native array must hold elements of E (Float32Array, Int32Array, Uint32Array); a list
// must hold numbers (floats) or integers (the integer views), each converted to E; anything else is
// a kit::TypeError. A disposed array is a kit::StateError.
template <class E>
class GlElements {
public:
    GlElements(std::span<const E> elements) : view_(elements) {}
    GlElements(std::initializer_list<E> elements) : view_(elements.begin(), elements.size()) {}
    template <class R>
    requires detail::ContiguousOf<const R&, E> GlElements(const R& range)
        : view_(std::ranges::data(range), std::ranges::size(range)) {}
    GlElements(const NativeArrayBase& array);
    template <class T>
    requires std::derived_from<T, NativeArrayBase> GlElements(const std::shared_ptr<T>& array)
        : GlElements(checked(array.get())) {}
    GlElements(const kit::List& list);
    GlElements(const kit::Value& value);

    GlElements(const GlElements&) = delete;
    GlElements& operator=(const GlElements&) = delete;

    const E* data() const { return view_.data(); }
    int64_t size() const { return static_cast<int64_t>(view_.size()); }
    std::span<const E> span() const { return view_; }

private:
    static const NativeArrayBase& checked(const NativeArrayBase* array);
    void setArray(const NativeArrayBase& array);
    void copyList(const kit::List& list);

    std::span<const E> view_;
    std::vector<E> copy_;
};

using GlFloats = GlElements<float>;
using GlInts = GlElements<int32_t>;
using GlUints = GlElements<uint32_t>;

extern template class GlElements<float>;
extern template class GlElements<int32_t>;
extern template class GlElements<uint32_t>;

// The pixels of a texture upload: none (GL allocates the level without contents), a native array of
// any element type (its own memory), raw bytes, or a plain list copied by `toPointer`: a list of
// integers as unsigned 32-bit integers, a list of numbers with a real among them as 32-bit floats.
// Any other value is a kit::TypeError " OpenGLContextES toPointer <type> TODO ".
class GlPixels {
public:
    GlPixels(std::nullptr_t) {}
    GlPixels(std::span<const uint8_t> bytes)
        : data_(bytes.data()), bytes_(static_cast<int64_t>(bytes.size())), given_(true) {}
    GlPixels(const NativeArrayBase& array);
    template <class T>
    requires std::derived_from<T, NativeArrayBase> GlPixels(const std::shared_ptr<T>& array) {
        if (array) {
            setArray(*array);
        }
    }
    GlPixels(const kit::List& list);
    GlPixels(const kit::Value& value);

    GlPixels(const GlPixels&) = delete;
    GlPixels& operator=(const GlPixels&) = delete;

    // No pixels were given. Empty memory is not "none": an upload that needs bytes from it fails.
    bool isNull() const { return !given_; }
    const void* data() const { return data_; }
    int64_t byteLength() const { return bytes_; }

private:
    void setArray(const NativeArrayBase& array);
    void copyList(const kit::List& list, const kit::Value* whole);

    const void* data_ = nullptr;
    int64_t bytes_ = 0;
    bool given_ = false;
    std::vector<std::byte> copy_;
};

// The client-memory layout of a texture upload (GL's unpack settings).
struct UnpackLayout {
    int64_t alignment = 4;
    int64_t rowLength = 0;
    int64_t skipPixels = 0;
    int64_t skipRows = 0;
    int64_t imageHeight = 0;
    int64_t skipImages = 0;
};

// Bytes that GL reads from client memory for width x height x depth pixels of a client format and
// type laid out as `layout` says; 0 when a size is not positive, -1 for a format or type not known.
int64_t unpackBytes(const UnpackLayout& layout, int64_t width, int64_t height, int64_t depth,
                    uint32_t format, uint32_t type);

} // namespace zgl
