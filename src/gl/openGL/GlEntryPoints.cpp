/*
 * Looks up GL functions by name the first time they are needed and remembers the outcome. A
 * wrapper in the header with an empty slot enters bind(), which runs loadLibrary() if no library
 * is kept, asks loadFunction() for the address, and stores it in the slot belonging to that Id.
 * The name array and the storing switch are both expanded from ZGL_ENTRY_POINTS, so an Id's number
 * is also its index here.
 */
#include "gl/openGL/GlEntryPoints.h"

#include "kit/Errors.h"

#include <string>

namespace zgl {

namespace {

const char* const kNames[] = {
#define ZGL_ENTRY_NAME(ret, name, params, args) #name,
        ZGL_ENTRY_POINTS(ZGL_ENTRY_NAME)
#undef ZGL_ENTRY_NAME
};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == GlEntryPoints::kCount);

} // namespace

GlEntryPoints::GlEntryPoints(std::shared_ptr<NativeLibraryLoader> loader)
    : loader_(std::move(loader)) {}

const std::shared_ptr<GlEntryPoints>& GlEntryPoints::system() {
    // Never destroyed: entry points stay bound for the life of the process, also during static
    // destruction.
    static const auto* table = new std::shared_ptr<GlEntryPoints>(
            std::make_shared<GlEntryPoints>(std::make_shared<SystemLibraryLoader>()));
    return *table;
}

const char* GlEntryPoints::name(Id id) {
    // The index is not checked: Id::count would read one past the last name.
    return kNames[static_cast<int>(id)];
}

void GlEntryPoints::loadLibrary() {
    std::shared_ptr<NativeLibrary> library;
    std::shared_ptr<NativeLibrary> resolverLibrary;
    try {
        library = loader_->open(kGlLibraryName);
    } catch (const LibraryError&) {
        throw kit::StateError(std::string("failed to load OpenGL library ") + kGlLibraryName);
    }
    try {
        resolverLibrary = loader_->open(kResolverLibraryName);
    } catch (const LibraryError&) {
        throw kit::StateError(std::string("failed to load OpenGL library ") + kResolverLibraryName);
    }
    void* resolver = resolverLibrary->lookup(kResolverName);
    if (resolver == nullptr) {
        throw kit::StateError(std::string("failed to loookup ") + kResolverName + " function");
    }
    // Kept only once all three steps succeeded, so that a failure leaves the table as it was.
    library_ = std::move(library);
    resolverLibrary_ = std::move(resolverLibrary);
    resolver_ = reinterpret_cast<void* (*)(const char*)>(resolver);
}

void* GlEntryPoints::loadFunction(const char* name) {
    // An exported symbol wins; the resolver is asked for names the library does not export.
    if (void* address = library_ ? library_->lookup(name) : nullptr) {
        return address;
    }
    return loadDynamicFunction(name);
}

void* GlEntryPoints::loadDynamicFunction(const char* name) {
    return resolver_ ? resolver_(name) : nullptr;
}

void* GlEntryPoints::bind(Id id) {
    const int index = static_cast<int>(id);
    void* address = nullptr;
    // A wrapper comes here with an empty slot, so a flag already set means an earlier lookup gave
    // null. The address then stays null and the throw below follows without another lookup.
    if (!bound_[index]) {
        if (!library_) {
            loadLibrary();
        }
        address = loadFunction(kNames[index]);
        switch (id) {
#define ZGL_ENTRY_STORE(ret, name, params, args)                                                   \
    case Id::name:                                                                                 \
        name##_ = reinterpret_cast<decltype(name##_)>(address);                                    \
        break;
            ZGL_ENTRY_POINTS(ZGL_ENTRY_STORE)
#undef ZGL_ENTRY_STORE
            case Id::count:
                break;
        }
        // Set for a null address too. A throw from loadLibrary() leaves before this line, which is
        // what lets the next call retry.
        bound_[index] = true;
    }
    if (address == nullptr) {
        throw kit::UnsupportedError(
                std::string("GL entry point ") + kNames[index] +
                " is not available: the GL library and driver give no address for it");
    }
    return address;
}

} // namespace zgl
