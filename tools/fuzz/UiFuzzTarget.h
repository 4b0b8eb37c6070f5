#pragma once
// The UI input fuzz target's body, shared by its libFuzzer program (built by tools/fuzz/run.sh)
// and by the replay test that runs its seeds and crash fixtures. It draws with GL: it needs the
// headless back end's environment (Mesa's software rasteriser, surfaceless EGL).
#include <cstddef>
#include <cstdint>

namespace fuzz {

// Bytes as a player's input to a headless app over slow frames (keys, chords, text, clicks,
// moves, the wheel; dialogs with and without a text field opened and closed on the way). Traps
// when typed text does not land whole and in order, when a click does not land where it was
// pressed and released, or when given input is left waiting.
int uiInput(const uint8_t* data, size_t size);

} // namespace fuzz
