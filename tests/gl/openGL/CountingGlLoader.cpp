/*
 * Answers library opens and symbol look-ups from maps that the test fills, counting each request
 * before it is answered. `open` hands out a `FakeLibrary` that keeps a reference to its loader, so
 * the loader must outlive it. The resolver library yields `resolve`, a plain function without
 * state of its own, which therefore finds its loader through `active`.
 */
#include "CountingGlLoader.h"

#include <stdexcept>

namespace zgl::test {

namespace {

CountingGlLoader* active = nullptr;

void* resolve(const char* name) {
    if (active == nullptr) {
        return nullptr;
    }
    ++active->resolverLookups[name];
    auto it = active->resolvable.find(name);
    return it == active->resolvable.end() ? nullptr : it->second;
}

class FakeLibrary : public NativeLibrary {
public:
    FakeLibrary(CountingGlLoader& loader, std::string path)
        : loader_(loader), path_(std::move(path)) {}
    const std::string& path() const override { return path_; }
    void* lookup(const std::string& symbol) override {
        ++loader_.lookups[symbol];
        if (path_ == kResolverLibraryName) {
            return symbol == kResolverName && loader_.hasResolver
                           ? reinterpret_cast<void*>(&resolve)
                           : nullptr;
        }
        auto it = loader_.exported.find(symbol);
        return it == loader_.exported.end() ? nullptr : it->second;
    }

private:
    CountingGlLoader& loader_;
    std::string path_;
};

} // namespace

CountingGlLoader::CountingGlLoader() {
    active = this;
}

CountingGlLoader::~CountingGlLoader() {
    // Only the current target clears itself: when a newer loader has taken over, destroying the
    // older one must leave `active` alone.
    if (active == this) {
        active = nullptr;
    }
}

std::shared_ptr<NativeLibrary> CountingGlLoader::open(const std::string& path) {
    // Counted before the failure check, so failed opens show up in `opens` too.
    ++opens[path];
    if (missingLibraries.count(path) != 0) {
        throw LibraryError("failed to load library " + path);
    }
    return std::make_shared<FakeLibrary>(*this, path);
}

int CountingGlLoader::totalLookups(const std::string& name) const {
    int n = 0;
    if (auto it = lookups.find(name); it != lookups.end()) {
        n += it->second;
    }
    if (auto it = resolverLookups.find(name); it != resolverLookups.end()) {
        n += it->second;
    }
    return n;
}

} // namespace zgl::test
