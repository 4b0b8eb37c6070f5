#pragma once
// A page of the application and the page stack (routes). The top page is built on every UI frame;
// the pages beneath it stay and show again when it is popped. The stack owns its pages and
// disposes a page when it is popped.
#include "kit/Future.h"

#include <memory>
#include <vector>

struct ImDrawList;

namespace engine {
class DomLikeListenableState;
}

namespace app {

namespace ui {
class Ui;
}

class Page {
public:
    virtual ~Page() = default;
    // Draws the page for this UI frame into `list` (the whole window).
    virtual void build(ui::Ui& ui, ImDrawList* list) = 0;
    // The page's input surface, which gets the input records (game pages); null for others.
    virtual engine::DomLikeListenableState* surface() { return nullptr; }
    // The page's own exit when the process quits while it is up (game pages).
    virtual kit::Future<void> exit() { return kit::readyFuture(); }
    virtual bool isGamePage() const { return false; }
    virtual void dispose() {}
};

class Navigator {
public:
    void push(std::shared_ptr<Page> page) { pages_.push_back(std::move(page)); }
    // Pops and disposes the top page (nothing when only the home page is left). Asked for while a
    // page is being built (its own toolbar may leave it), the pop waits for the build's end: the
    // page's code is still running on it.
    void pop();
    // Bracket a build of the top page; the end runs the pops asked for meanwhile, each only while
    // the page it was asked for is still on top.
    void beginBuild() { building_ = true; }
    void endBuild();
    Page* top() const { return pages_.empty() ? nullptr : pages_.back().get(); }
    std::shared_ptr<Page> topShared() const { return pages_.empty() ? nullptr : pages_.back(); }
    size_t size() const { return pages_.size(); }
    // Disposes every page, top first.
    void clear();

private:
    void popNow();

    std::vector<std::shared_ptr<Page>> pages_;
    bool building_ = false;
    std::vector<Page*> deferredPops_;
};

} // namespace app
