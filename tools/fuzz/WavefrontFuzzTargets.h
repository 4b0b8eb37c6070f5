#pragma once
// The OBJ and MTL fuzz targets' bodies, shared by their libFuzzer programs (built by
// tools/fuzz/run.sh) and by the replay test that runs their seeds and the crash fixtures.
#include <cstddef>
#include <cstdint>

namespace fuzz {

// Text through the OBJ parse and build, with a material creator that answers some names.
int objText(const uint8_t* data, size_t size);
// Text through the MTL parse and every material of it, textures answered at once.
int mtlText(const uint8_t* data, size_t size);

} // namespace fuzz
