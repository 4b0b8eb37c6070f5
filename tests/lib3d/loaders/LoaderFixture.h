#pragma once
// The loaders' tests run on a fake clock with fake platform services: an in-memory bundle and file
// system, a scripted HTTP client, the real decoder and a worker that runs jobs on the loop.
#include "kit/Clock.h"
#include "kit/Console.h"
#include "kit/EventLoop.h"
#include "lib3d/loaders/LoadingManager.h"
#include "platform/AssetBundle.h"
#include "platform/HttpClient.h"
#include "platform/ImageDecoder.h"
#include "platform/LocalFiles.h"
#include "platform/Platform.h"
#include "platform/Worker.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace loadertest {

class LoaderFixture : public ::testing::Test {
protected:
    LoaderFixture() { lib3d::loaders::detail::resetDefaultLoadingManager(); }
    ~LoaderFixture() override { lib3d::loaders::detail::resetDefaultLoadingManager(); }

    platform::Services makeServices() {
        platform::Services s;
        s.loop = &loop;
        s.assets = assets;
        s.files = files;
        s.http = http;
        s.imageDecoder = std::make_shared<platform::StbImageDecoder>();
        s.worker = std::make_shared<platform::InlineWorker>(loop);
        return s;
    }

    // The same services with the real local file system, for files of the corpus read in place.
    platform::Services realFileServices() {
        auto s = makeServices();
        s.files = std::make_shared<platform::LocalFileSystem>(loop);
        return s;
    }

    // Runs every task and zero-delay timer that is due now.
    void settle() { loop.runUntilIdle(); }

    std::shared_ptr<kit::FakeClock> clock = std::make_shared<kit::FakeClock>();
    kit::EventLoop loop{clock};
    std::shared_ptr<platform::FakeAssetBundle> assets =
            std::make_shared<platform::FakeAssetBundle>(loop);
    std::shared_ptr<platform::FakeFileSystem> files =
            std::make_shared<platform::FakeFileSystem>(loop);
    std::shared_ptr<platform::FakeHttpClient> http =
            std::make_shared<platform::FakeHttpClient>(loop);
    platform::ScopedServices scope{makeServices()};
};

// The text of a finished future's error, or "" when it succeeded.
template <class F>
std::string errorText(const F& future) {
    if (!future.isReady()) {
        return "(not finished)";
    }
    try {
        future.get();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace loadertest
