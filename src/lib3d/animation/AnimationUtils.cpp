/*
 * Builds the number storage of keyframe tracks and gives checked access to it. Each constructor
 * fills exactly one of two pointers, the plain list or the native array, and the element methods
 * branch on which one is set. Dynamic values come in through fromValue, which tries the shared
 * forms before it copies, and toVector leads back out to an independent list.
 */
#include "lib3d/animation/AnimationUtils.h"

#include "gl/native_array/NativeArray.h"
#include "lib3d/math/detail/Lists.h"

#include <string>

namespace lib3d {

// The native kinds follow the element types one to one.
static_assert(NumberView::kindOf(zgl::ElementType::Float32) == NumberView::Kind::Float32 &&
              NumberView::kindOf(zgl::ElementType::Int32) == NumberView::Kind::Int32);

namespace {

[[noreturn]] void throwIndex(size_t i, size_t size) {
    math::detail::throwListRange(static_cast<int64_t>(i), static_cast<int64_t>(size));
}

} // namespace

NumberList::NumberList() : plain_(std::make_shared<Plain>()) {}

NumberList::NumberList(std::shared_ptr<Plain> list)
    : plain_(list ? std::move(list) : std::make_shared<Plain>()) {}

NumberList::NumberList(Plain list) : plain_(std::make_shared<Plain>(std::move(list))) {}

NumberList::NumberList(std::initializer_list<double> list)
    : plain_(std::make_shared<Plain>(list)) {}

NumberList::NumberList(std::span<const float> list)
    : plain_(std::make_shared<Plain>(list.begin(), list.end())) {}

// A null array falls back to a plain list, because size() and view() dereference native_ whenever
// plain_ is null.
NumberList::NumberList(std::shared_ptr<zgl::NativeArrayBase> array) {
    if (array) {
        native_ = std::move(array);
    } else {
        plain_ = std::make_shared<Plain>();
    }
}

NumberList NumberList::fromValue(const kit::Value& value) {
    // The two shared forms are tried first, since the list branch below copies and would cut the
    // link to the caller's data.
    if (auto list = value.get<Plain>()) {
        return NumberList(std::move(list));
    }
    if (auto array = value.get<zgl::NativeArrayBase>()) {
        return NumberList(std::move(array));
    }
    if (value.isList()) {
        Plain numbers;
        numbers.reserve(value.asList().size());
        for (const kit::Value& v : value.asList()) {
            numbers.push_back(v.asDouble());
        }
        return NumberList(std::move(numbers));
    }
    throw kit::notSubtypeError(value.typeName(), "List<num>");
}

double NumberList::at(size_t i) const {
    if (i >= size()) {
        throwIndex(i, size());
    }
    return plain_ ? (*plain_)[i] : native_->getNumber(static_cast<int64_t>(i));
}

void NumberList::set(size_t i, double value) {
    if (i >= size()) {
        throwIndex(i, size());
    }
    if (plain_) {
        (*plain_)[i] = value;
    } else {
        native_->setNumber(static_cast<int64_t>(i), value);
    }
}

std::vector<double> NumberList::toVector() const {
    // One view serves the whole loop, so the storage is looked up once and the range check of at()
    // is not repeated per element.
    const NumberView v = view();
    std::vector<double> out(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        out[i] = v[i];
    }
    return out;
}

} // namespace lib3d
