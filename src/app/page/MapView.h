#pragma once

namespace app::page {

// The zoomable view of the map: zoom 1 to 4 times about the pointer with the wheel, a drag pans
// while zoomed, a double click toggles full screen. The view's own state, kept between frames.
struct MapView {
    float zoom = 1;
    float panx = 0; // the shift of the zoomed map, in view pixels
    float pany = 0;
    bool fullscreen = false;
};

} // namespace app::page
