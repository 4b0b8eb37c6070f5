#pragma once
// The animation mode constants shared by tracks, interpolants, actions and the mixer. Plain
// integers, as the rest of the library's constant table.
namespace lib3d {

// Loop modes of an action.
inline constexpr int loopOnce = 2200;
inline constexpr int loopRepeat = 2201;
inline constexpr int loopPingPong = 2202;

// Interpolation of a track.
inline constexpr int interpolateDiscrete = 2300;
inline constexpr int interpolateLinear = 2301;
inline constexpr int interpolateSmooth = 2302;

// Blend modes of clips and actions.
inline constexpr int blendModeNormal = 2500;
inline constexpr int blendModeAdditive = 2501;

} // namespace lib3d
