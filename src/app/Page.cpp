/*
 * Takes pages off the stack, at once or, during a build, when it ends. Each page leaves the stack
 * before its dispose() runs.
 */
#include "app/Page.h"

namespace app {

void Navigator::pop() {
    if (building_) {
        deferredPops_.push_back(top());
        return;
    }
    popNow();
}

void Navigator::endBuild() {
    building_ = false;
    std::vector<Page*> pops;
    pops.swap(deferredPops_);
    for (Page* page : pops) {
        // Two requests for one page pop it once: after the first, top() differs.
        if (page != nullptr && top() == page) {
            popNow();
        }
    }
}

void Navigator::popNow() {
    if (pages_.size() <= 1) {
        return;
    }
    std::shared_ptr<Page> page = std::move(pages_.back());
    pages_.pop_back();
    page->dispose();
}

void Navigator::clear() {
    while (!pages_.empty()) {
        std::shared_ptr<Page> page = std::move(pages_.back());
        pages_.pop_back();
        page->dispose();
    }
}

} // namespace app
