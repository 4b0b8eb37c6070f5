// The game page's start-up on fake time: the console sequence from the view's measure to the start
// position, the loading screen until the world is ready, then the 3D view.
#include "PageFixture.h"

#include <algorithm>

namespace app::test {
namespace {

using ui::InventoryItem;

// Whether `wanted` appears in `lines` in this order (other lines may come between).
::testing::AssertionResult inOrder(const std::vector<std::string>& lines,
                                   const std::vector<std::string>& wanted) {
    auto at = lines.begin();
    for (const std::string& w : wanted) {
        at = std::find(at, lines.end(), w);
        if (at == lines.end()) {
            return ::testing::AssertionFailure() << "\"" << w << "\" missing or out of order";
        }
        ++at;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(PageTest, StartUpPrintsItsStepsInOrderAndShowsTheLoadingScreenUntilReady) {
    ZarvanePage* p = begin();
    ASSERT_NE(p, nullptr);
    for (const char* text : {"Zarvane", "  is", "Loading"}) {
        EXPECT_NE(find(InventoryItem::Kind::text, text), nullptr) << text;
    }
    EXPECT_FALSE(p->state().ready);
    ASSERT_TRUE(stepUntil([p] { return p->state().ready; }, 20000));
    EXPECT_TRUE(inOrder(lines(), {"screen1440.0 dpr1.0", "begin initialize", "begin prepare context",
                                  "done prepare context", "create scene", "create sky",
                                  "create maps", "create music", "init time", "load terrain",
                                  "loading terrain materials", "loaded terrain materials",
                                  "load terrain detail", "create cloud", "init weather",
                                  "Using default position"}));
    // The view is measured once.
    EXPECT_EQ(linesStartingWith("screen").size(), 1u);
    frame();
    EXPECT_EQ(find(InventoryItem::Kind::text, "Loading"), nullptr);
}

} // namespace
} // namespace app::test
