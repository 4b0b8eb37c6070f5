#pragma once
// What the world's handlers need of the game page: whether it is still up and mounted (a handler
// of a page that was left does nothing), and a rebuild that applies a change to the page's state
// and asks for a UI frame, so the overlay shows it at once.
#include <functional>

namespace app::page {

struct PageLink {
    std::function<bool()> mounted;
    std::function<void(const std::function<void()>&)> rebuild;

    bool live() const { return mounted && mounted(); }
    void apply(const std::function<void()>& change) const {
        if (rebuild) {
            rebuild(change);
        } else {
            change();
        }
    }
};

} // namespace app::page
