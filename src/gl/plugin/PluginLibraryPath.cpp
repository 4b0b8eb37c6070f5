/*
 * Picks the plugin library's path by testing candidate files in turn, and keeps the running
 * program's answer for the life of the process.
 */
#include "gl/plugin/PluginLibraryPath.h"

#include <filesystem>
#include <system_error>

namespace zgl {

std::string pluginLibraryPathFor(const std::string& programDir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path installed =
            (fs::path(programDir) / kPluginInstallDir / kPluginLibraryName).lexically_normal();
    // An empty folder would make both candidates relative to the working directory.
    if (!programDir.empty()) {
        const fs::path beside = fs::path(programDir) / kPluginLibraryName;
        for (const fs::path& place : {beside, installed}) {
            if (fs::is_regular_file(place, ec)) {
                return place.string();
            }
        }
    }
    // For the same reason an unknown program folder gives the build's path, even when that is
    // empty.
    if (*kPluginLibraryPath != '\0' || programDir.empty()) {
        return kPluginLibraryPath;
    }
    return installed.string();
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
