#pragma once
// Loader: the settings every loader shares (manager, path, response type, vertical flip, and the
// carried-along crossOrigin, withCredentials and requestHeader, which no read uses).
//
// Loaders run on the event loop's thread and find the platform services (bundle, files, HTTP,
// decoder, worker) installed in platform::services().
#include "kit/Value.h"
#include "lib3d/loaders/LoadingManager.h"

#include <memory>
#include <string>

namespace lib3d::loaders {

class Loader {
public:
    explicit Loader(std::shared_ptr<LoadingManager> manager = nullptr)
        : manager(manager ? std::move(manager) : DefaultLoadingManager()) {}
    virtual ~Loader() = default;

    std::shared_ptr<LoadingManager> manager;
    std::string crossOrigin = "anonymous";
    bool withCredentials = false;
    std::string path;
    kit::Map requestHeader;
    std::string responseType = "text";
    bool flipY = false;

    Loader& setPath(std::string value) {
        path = std::move(value);
        return *this;
    }
    Loader& setCrossOrigin(std::string value) {
        crossOrigin = std::move(value);
        return *this;
    }
};

// The settings' chaining setters returning the concrete loader, so that
// `TextureLoader().setPath(p).loadAsync(url)` reads as one expression.
template <class Derived>
class LoaderOf : public Loader {
public:
    using Loader::Loader;

    Derived& setPath(std::string value) {
        Loader::setPath(std::move(value));
        return static_cast<Derived&>(*this);
    }
    Derived& setCrossOrigin(std::string value) {
        Loader::setCrossOrigin(std::move(value));
        return static_cast<Derived&>(*this);
    }
};

} // namespace lib3d::loaders
