#include "gl/platform/NativeLibrary.h"

#include <dlfcn.h>
#include <link.h>

namespace zgl {

namespace {

class SystemLibrary : public NativeLibrary {
public:
    SystemLibrary(std::string path, void* handle) : path_(std::move(path)), handle_(handle) {}
    ~SystemLibrary() override { dlclose(handle_); }
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    const std::string& path() const override { return path_; }
    void* lookup(const std::string& symbol) override { return dlsym(handle_, symbol.c_str()); }

private:
    std::string path_;
    void* handle_;
};

std::shared_ptr<NativeLibraryLoader>& replacement() {
    static std::shared_ptr<NativeLibraryLoader> loader;
    return loader;
}

} // namespace

std::shared_ptr<NativeLibrary> SystemLibraryLoader::open(const std::string& path) {
    // GL libraries stay mapped for the life of the process: bound entry points are cached as raw
    // addresses, and unloading a driver that keeps thread-local state breaks the threads that used
    // it.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        const char* why = dlerror();
        throw LibraryError("failed to load library " + path + (why ? std::string(": ") + why : ""));
    }
    return std::make_shared<SystemLibrary>(path, handle);
}

std::set<std::string> loadedLibraries() {
    std::set<std::string> paths;
    dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* out) {
                // The program itself and the kernel's vDSO have no path to open.
                if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/') {
                    static_cast<std::set<std::string>*>(out)->insert(info->dlpi_name);
                }
                return 0;
            },
            &paths);
    return paths;
}

void keepLibrariesLoadedSince(const std::set<std::string>& before) {
    for (const std::string& path : loadedLibraries()) {
        if (!before.contains(path)) {
            // No load: only marks the mapped library; the reference it takes is never given back.
            dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
    }
}

NativeLibraryLoader& NativeLibraryLoader::instance() {
    static SystemLibraryLoader system;
    auto& r = replacement();
    return r ? *r : system;
}

void NativeLibraryLoader::setInstance(std::shared_ptr<NativeLibraryLoader> loader) {
    replacement() = std::move(loader);
}

} // namespace zgl
