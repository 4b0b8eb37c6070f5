#pragma once
// The fuzz targets' bodies, shared by the libFuzzer programs (built by tools/fuzz/run.sh) and by
// the replay test that runs the seeds and the crash fixtures in the ordinary test suite.
#include <cstddef>
#include <cstdint>

namespace fuzz {

// A data URI's text through the splitter and the payload decoders (base64, percent, UTF-8).
int dataUri(const uint8_t* data, size_t size);
// Encoded bytes through the image decoder (header caps, decode, flip).
int image(const uint8_t* data, size_t size);
// A track name through the hand-written matcher and the regular expression it stands for (names of
// up to 200 bytes); any difference traps.
int trackName(const uint8_t* data, size_t size);
// Bytes as a glTF model (container or JSON) through the loader's parse (its clips played on its
// scene through a mixer), then every accessor requested through the parser's dispatch (the bounds
// of every mesh and node worked out), on fake platform services.
int gltf(const uint8_t* data, size_t size);
// Bytes as JSON text through the kit's direct reader and through the library's reader it stands
// for; any difference in value, kind, key order or error text traps.
int json(const uint8_t* data, size_t size);

} // namespace fuzz
