#pragma once
// A fake library loader for the GL binding tests: it counts every library open, symbol look-up and
// resolver call, serves "libOpenGL.so.0" and "libEGL.so.1" from tables of fake functions, and can
// be told to fail an open or to lack a symbol. Only one instance is the active resolver target at a
// time (the resolver is a plain C function pointer).
#include "gl/openGL/GlEntryPoints.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace zgl::test {

class CountingGlLoader : public NativeLibraryLoader {
public:
    CountingGlLoader();
    ~CountingGlLoader() override;

    std::shared_ptr<NativeLibrary> open(const std::string& path) override;

    // Symbols that "libOpenGL.so.0" exports, and the addresses that the driver resolver answers.
    std::map<std::string, void*> exported;
    std::map<std::string, void*> resolvable;
    // Libraries whose open fails, and whether "libEGL.so.1" exports the resolver.
    std::set<std::string> missingLibraries;
    bool hasResolver = true;

    std::map<std::string, int> opens;
    std::map<std::string, int> lookups;         // symbol look-ups in either library
    std::map<std::string, int> resolverLookups; // calls of the driver resolver

    int totalLookups(const std::string& name) const;
};

} // namespace zgl::test
