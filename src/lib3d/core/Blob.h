#pragma once
// Encoded bytes handed to an image loader instead of a URL, with an options map (the MIME type
// under "type"). Owns a copy of its bytes; held by shared_ptr like other library objects.
#include "kit/Value.h"

#include <cstdint>
#include <vector>

namespace lib3d {

class Blob : public kit::Object {
public:
    std::vector<uint8_t> data;
    kit::Map options;

    Blob(std::vector<uint8_t> data, kit::Map options)
        : data(std::move(data)), options(std::move(options)) {}
};

} // namespace lib3d
