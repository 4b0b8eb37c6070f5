#pragma once
// The factories of the physical material plugins (clearcoat, sheen, transmission, volume, index of
// refraction, specular): each makes a plugin, named by its extension, for the given parser.
#include "lib3d/loaders/gltf/GLTFExtensions.h"

#include <memory>

namespace lib3d::loaders {

class GLTFParser;

std::shared_ptr<GLTFExtension> GLTFMaterialsClearcoatExtension(GLTFParser& parser);
std::shared_ptr<GLTFExtension> GLTFMaterialsSheenExtension(GLTFParser& parser);
std::shared_ptr<GLTFExtension> GLTFMaterialsTransmissionExtension(GLTFParser& parser);
std::shared_ptr<GLTFExtension> GLTFMaterialsVolumeExtension(GLTFParser& parser);
std::shared_ptr<GLTFExtension> GLTFMaterialsIorExtension(GLTFParser& parser);
std::shared_ptr<GLTFExtension> GLTFMaterialsSpecularExtension(GLTFParser& parser);

} // namespace lib3d::loaders
