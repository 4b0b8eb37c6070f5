#include "gl/plugin/PluginLibraryPath.h"

#include <filesystem>
#include <system_error>

namespace zgl {

std::string pluginLibraryPathFor(const std::string& programDir) {
    std::error_code ec;
    const std::filesystem::path beside = std::filesystem::path(programDir) / kPluginLibraryName;
    if (!programDir.empty() && std::filesystem::is_regular_file(beside, ec)) {
        return beside.string();
    }
    return kPluginLibraryPath;
}

const std::string& pluginLibraryPath() {
    static const std::string path = [] {
        std::error_code ec;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
        return pluginLibraryPathFor(ec ? std::string() : program.parent_path().string());
    }();
    return path;
}

} // namespace zgl
