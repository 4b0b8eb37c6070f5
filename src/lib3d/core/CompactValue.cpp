/*
 * Sorts a value into one of three forms behind a single pointer (null when absent, the library
 * object itself, or a private box for the rest), which the reads then tell apart again.
 */
#include "lib3d/core/CompactValue.h"

#include <utility>

namespace lib3d {

CompactValue& CompactValue::operator=(const CompactValue& other) {
    if (this != &other) {
        // A boxed value is the holder's own, as a kit::Value's list is: copied, not shared.
        held_ = other.held_ && other.boxed() ? std::make_shared<Boxed>(other.boxedValue())
                                             : other.held_;
    }
    return *this;
}

void CompactValue::assign(kit::Value value) {
    if (value.isAbsent()) {
        held_.reset();
    } else if (value.isObject()) {
        held_ = value.object();
    } else {
        held_ = std::make_shared<Boxed>(std::move(value));
    }
}

kit::Value CompactValue::value() const {
    // boxed() dereferences held_, so null has to be ruled out first.
    if (!held_) {
        return {};
    }
    return boxed() ? boxedValue() : kit::Value(held_);
}

const kit::List& CompactValue::asList() const {
    if (held_ && boxed()) {
        return std::as_const(boxedValue()).asList();
    }
    if (kit::SharedList* shared = sharedList()) {
        return shared->items;
    }
    throw kit::notSubtypeError(value().typeName(), "List");
}

kit::List& CompactValue::asList() {
    if (held_ && boxed()) {
        return boxedValue().asList();
    }
    // Unlike a boxed list, these items belong to a shared object: a change made through the result
    // shows in its other holders.
    if (kit::SharedList* shared = sharedList()) {
        return shared->items;
    }
    throw kit::notSubtypeError(value().typeName(), "List");
}

} // namespace lib3d
