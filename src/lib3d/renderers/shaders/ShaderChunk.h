#pragma once
// The shader chunk library: GLSL texts by name, the program texts among them. The texts are the
// .glsl files under shaders/chunks and shaders/lib, embedded at build time (nothing is read at run
// time); two pairs of names share one file's text. Built once, on first use, and never changed, so
// a reference to a text stays valid for the process.
#include "kit/OrderedMap.h"

#include <string>

namespace lib3d {

using ShaderChunks = kit::OrderedMap<std::string, std::string>;

const ShaderChunks& ShaderChunk();

} // namespace lib3d
