#include "lib3d/core/ListFunctions.h"

namespace lib3d::list_detail {

void listRangeError(const char* operation, int64_t index, size_t length) {
    throw kit::RangeError(std::string(operation) + ": index " + std::to_string(index) +
                          " out of range for length " + std::to_string(length));
}

} // namespace lib3d::list_detail
