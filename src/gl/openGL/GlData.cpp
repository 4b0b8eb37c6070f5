#include "gl/openGL/GlData.h"

#include "kit/Errors.h"

#include <cstring>
#include <string>

namespace zgl {

namespace {

template <class E>
constexpr ElementType elementTypeOf() {
    if constexpr (std::is_same_v<E, float>) {
        return ElementType::Float32;
    } else if constexpr (std::is_same_v<E, int32_t>) {
        return ElementType::Int32;
    } else {
        return ElementType::Uint32;
    }
}

template <class E>
constexpr const char* elementName() {
    if constexpr (std::is_same_v<E, float>) {
        return "a Float32Array or a list of numbers";
    } else if constexpr (std::is_same_v<E, int32_t>) {
        return "an Int32Array or a list of integers";
    } else {
        return "a Uint32Array or a list of integers";
    }
}

[[noreturn]] void throwDisposed(const NativeArrayBase& array) {
    throw kit::StateError(std::string(array.className()) + " handed to GL after dispose");
}

[[noreturn]] void throwToPointer(const std::string& typeName) {
    throw kit::TypeError(" OpenGLContextES toPointer " + typeName + " TODO ");
}

} // namespace

template <class E>
const NativeArrayBase& GlElements<E>::checked(const NativeArrayBase* array) {
    if (array == nullptr) {
        throw kit::TypeError(std::string("expected ") + elementName<E>() + ", got Null");
    }
    return *array;
}

template <class E>
GlElements<E>::GlElements(const NativeArrayBase& array) {
    setArray(array);
}

template <class E>
void GlElements<E>::setArray(const NativeArrayBase& array) {
    if (array.elementType() != elementTypeOf<E>()) {
        throw kit::TypeError(std::string("expected ") + elementName<E>() + ", got " +
                             std::string(array.className()));
    }
    if (array.disposed()) {
        throwDisposed(array);
    }
    view_ = {static_cast<const E*>(array.rawData()), static_cast<size_t>(array.length())};
}

template <class E>
GlElements<E>::GlElements(const kit::List& list) {
    copyList(list);
}

template <class E>
GlElements<E>::GlElements(const kit::Value& value) {
    if (value.isList()) {
        copyList(value.asList());
    } else if (auto array = value.get<NativeArrayBase>()) {
        setArray(*array);
    } else {
        throw kit::TypeError(std::string("expected ") + elementName<E>() + ", got " +
                             value.typeName());
    }
}

template <class E>
void GlElements<E>::copyList(const kit::List& list) {
    copy_.reserve(list.size());
    for (const kit::Value& v : list) {
        if constexpr (std::is_same_v<E, float>) {
            if (!v.isNumber()) {
                throw kit::TypeError(std::string("expected ") + elementName<E>() +
                                     ", got a list holding " + v.typeName());
            }
            copy_.push_back(detail::toFloat32(v.asDouble()));
        } else {
            if (!v.isInt()) {
                throw kit::TypeError(std::string("expected ") + elementName<E>() +
                                     ", got a list holding " + v.typeName());
            }
            // GL takes the low 32 bits, as for every integer argument.
            copy_.push_back(static_cast<E>(static_cast<uint32_t>(v.asInt())));
        }
    }
    view_ = copy_;
}

template class GlElements<float>;
template class GlElements<int32_t>;
template class GlElements<uint32_t>;

GlPixels::GlPixels(const NativeArrayBase& array) {
    setArray(array);
}

GlPixels::GlPixels(const kit::List& list) {
    copyList(list, nullptr);
}

GlPixels::GlPixels(const kit::Value& value) {
    if (value.isNull()) {
        return;
    }
    if (auto array = value.get<NativeArrayBase>()) {
        setArray(*array);
    } else if (value.isList()) {
        copyList(value.asList(), &value);
    } else {
        throwToPointer(value.typeName());
    }
}

void GlPixels::setArray(const NativeArrayBase& array) {
    if (array.disposed()) {
        throwDisposed(array);
    }
    data_ = array.rawData();
    bytes_ = array.lengthInBytes();
    given_ = true;
}

void GlPixels::copyList(const kit::List& list, const kit::Value* whole) {
    bool anyReal = false;
    for (const kit::Value& v : list) {
        if (!v.isNumber()) {
            throwToPointer(whole ? whole->typeName() : kit::Value(list).typeName());
        }
        anyReal = anyReal || v.isDouble();
    }
    copy_.resize(list.size() * 4);
    std::byte* out = copy_.data();
    for (const kit::Value& v : list) {
        if (anyReal) {
            const float f = detail::toFloat32(v.asDouble());
            std::memcpy(out, &f, 4);
        } else {
            const auto u = static_cast<uint32_t>(v.asInt());
            std::memcpy(out, &u, 4);
        }
        out += 4;
    }
    data_ = copy_.data();
    bytes_ = static_cast<int64_t>(copy_.size());
    given_ = true;
}

} // namespace zgl
