/*
 * Holds the out-of-line parts of the list helpers: the shared range error and the maximum over
 * dynamic values.
 */
#include "lib3d/core/ListFunctions.h"

namespace lib3d::list_detail {

void listRangeError(const char* operation, int64_t index, size_t length) {
    throw kit::RangeError(std::string(operation) + ": index " + std::to_string(index) +
                          " out of range for length " + std::to_string(length));
}

} // namespace lib3d::list_detail

namespace lib3d {

namespace {
// Integers compare as integers; only a mixed pair is compared as reals.
bool greater(const kit::Value& a, const kit::Value& b) {
    // Going through double would make large neighbours such as 2^53 and 2^53 + 1 compare equal.
    if (a.isInt() && b.isInt()) {
        return a.asInt() > b.asInt();
    }
    return a.asDouble() > b.asDouble();
}
} // namespace

kit::Value arrayMax(const kit::List& list) {
    if (list.empty()) {
        return {};
    }
    // A full pass before any comparison, so a non-number is reported wherever it stands in the
    // list.
    for (const kit::Value& v : list) {
        if (!v.isNumber()) {
            throw kit::TypeError("arrayMax: " + v.typeName() + " is not a number");
        }
    }
    const kit::Value* max = &list.front();
    for (const kit::Value& v : list) {
        if (greater(v, *max)) {
            max = &v;
        }
    }
    return *max;
}

} // namespace lib3d
