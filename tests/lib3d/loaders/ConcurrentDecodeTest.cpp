// Two decodes on the real worker pool: both complete, on the loop's thread, in whichever order the
// decodes finish.
#include "lib3d/core/Blob.h"
#include "lib3d/loaders/LoadingManager.h"
#include "lib3d/loaders/TextureLoader.h"
#include "lib3d/textures/Texture.h"
#include "platform/Platform.h"
#include "support/LoopWait.h"
#include "support/PngWriter.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(ConcurrentDecode, BothCompleteOnTheLoopThread) {
    lib3d::loaders::detail::resetDefaultLoadingManager();
    kit::EventLoop loop;
    // The real services: stb_image and a pool of two decode threads.
    platform::ScopedServices scope(platform::makeRealServices(loop, ""));

    // A large image and a small one: the small one may well finish first.
    std::vector<uint8_t> big(512 * 512 * 3);
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = uint8_t(i * 7);
    }
    auto large =
            std::make_shared<lib3d::Blob>(testsupport::encodePng(512, 512, 3, big), kit::Map{});
    auto small =
            std::make_shared<lib3d::Blob>(testsupport::encodePng(1, 1, 3, {1, 2, 3}), kit::Map{});

    const auto loopThread = std::this_thread::get_id();
    std::vector<int> order;
    bool onLoop = true;
    lib3d::loaders::TextureLoader loader;
    auto a = loader.load(large, [&](const auto&) {
        onLoop = onLoop && std::this_thread::get_id() == loopThread;
        order.push_back(512);
    });
    auto b = loader.load(small, [&](const auto&) {
        onLoop = onLoop && std::this_thread::get_id() == loopThread;
        order.push_back(1);
    });
    ASSERT_TRUE(testsupport::pumpUntilReady(loop, a));
    ASSERT_TRUE(testsupport::pumpUntilReady(loop, b));
    EXPECT_TRUE(onLoop);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0] + order[1], 513);
    EXPECT_EQ(a.get()->source->image()->width, 512);
    EXPECT_EQ(b.get()->source->image()->width, 1);
    lib3d::loaders::detail::resetDefaultLoadingManager();
}

} // namespace
