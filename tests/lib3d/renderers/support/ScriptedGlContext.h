#pragma once
// A GL context with no GL behind it that logs every call and answers the two queries the renderer's
// set-up makes from a script: the driver's extension list and the integer limits.
#include "gl/openGL/RecordingGlContext.h"

#include <map>
#include <string>
#include <vector>

namespace lib3d::test {

class ScriptedGlContext : public zgl::RecordingGlContext {
public:
    std::vector<std::string> getExtension(std::string_view name) override {
        RecordingGlContext::getExtension(name);
        return extensions;
    }
    int32_t getParameter(uint32_t pname) override {
        RecordingGlContext::getParameter(pname);
        auto found = parameters.find(pname);
        return found == parameters.end() ? 0 : found->second;
    }

    std::vector<std::string> extensions;
    std::map<uint32_t, int32_t> parameters;
};

} // namespace lib3d::test
