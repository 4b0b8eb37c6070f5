#include "app/Page.h"

namespace app {

void Navigator::pop() {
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
