#pragma once
// Opening shared libraries and looking up their symbols, behind a small interface so that tests can
// put a fake in front of the platform's loader. A NativeLibrary owns its handle and closes it when
// the last shared reference goes.
#include "kit/Errors.h"

#include <memory>
#include <set>
#include <string>

namespace zgl {

// The platform's failure to open a library or find a symbol in it; what() is the platform's text.
class LibraryError : public kit::Error {
public:
    using kit::Error::Error;
};

class NativeLibrary {
public:
    virtual ~NativeLibrary() = default;
    // The path or name that the library was opened by.
    virtual const std::string& path() const = 0;
    // The symbol's address, or null when the library has no such symbol.
    virtual void* lookup(const std::string& symbol) = 0;
};

class NativeLibraryLoader {
public:
    virtual ~NativeLibraryLoader() = default;
    // Throws LibraryError when the library cannot be opened.
    virtual std::shared_ptr<NativeLibrary> open(const std::string& path) = 0;

    // The process-wide loader (the platform's dynamic loader unless a test replaced it).
    static NativeLibraryLoader& instance();
    // Replaces the process-wide loader; null restores the platform's. For tests.
    static void setInstance(std::shared_ptr<NativeLibraryLoader> loader);
};

// The paths of the shared libraries mapped into the process now.
std::set<std::string> loadedLibraries();
// Keeps every library mapped now that is not in `before` mapped for the life of the process. A
// window's GL context loads its driver behind our back and unloads it when the display closes at
// exit; the driver's own allocations then lose their owner, and the leak checker reports them as
// ours. Kept, they stay reachable from the driver's data, as for the GL libraries we open.
void keepLibrariesLoadedSince(const std::set<std::string>& before);

// The platform's dynamic loader (dlopen / dlsym).
class SystemLibraryLoader : public NativeLibraryLoader {
public:
    std::shared_ptr<NativeLibrary> open(const std::string& path) override;
};

} // namespace zgl
