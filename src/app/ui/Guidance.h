#pragma once
// The first-run tips: a user-guidance controller over the UI layer. The overlay names its anchors
// every frame (a number, a rectangle, the tip's lines); once shown, the controller lays a mask of
// 50 % black over the page and shows the tip of one anchor at a time in ascending order of the
// numbers, fading it in over 200 ms: black text on a white box with corners of radius 4, at most
// 250 wide, with a 10 by 10 pointer to its anchor. Any click or key press given while a tip shows
// brings the next; the mask takes the clicks from the controls under it until the last tip is
// dismissed.
#include "app/ui/Ui.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace app::ui {

class Guidance {
public:
    static constexpr double kFadeSeconds = 0.2;
    static constexpr float kMaxWidth = 250;
    static constexpr float kPointer = 10;

    // Starts the tips with the lowest anchor.
    void show();
    bool showing() const { return showing_; }
    // The anchor whose tip shows, -1 when none.
    int current() const { return showing_ ? current_ : -1; }

    // Names an anchor for this frame.
    void anchor(int number, const Rect& rect, std::vector<std::string> lines);
    // Draws the mask and the current tip over the frame (after the page's own drawing) and
    // advances on a press; then forgets this frame's anchors.
    void draw(Ui& ui);

private:
    struct Anchor {
        Rect rect;
        std::vector<std::string> lines;
    };
    std::map<int, Anchor> anchors_;
    bool showing_ = false;
    // Anchors up to this number are done.
    int done_ = -1;
    int current_ = -1;
    double shownAt_ = -1;
    // The UI frame that first showed the current tip.
    std::int64_t shownFrame_ = -1;
};

} // namespace app::ui
