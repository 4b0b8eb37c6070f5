#pragma once
// Weather: four levels from 0 to 1 (cloud, wind, rain, fog), each moving to its target over a
// 30-second transition. Cloud shows on a cloud plane that drifts with the wind; wind and rain play
// two looping players each; rain also shows 40 streaks around the camera; fog sets the scene's
// linear fog, the sky's opacity and the background. Going indoors fades the wind and rain out and
// hides the streaks. Random events start and stop each kind at rates per game day.
//
// Class-level operations; the state lives in the engine context (World::current().state.weather).
// Levels start at -1 (never set): the first set applies at once. The players are the weather's own
// (stopped on dispose); the streaks are in the scene.
#include "engine/World.h"
#include "kit/Future.h"

namespace engine {

class Weather {
public:
    static WeatherState& state();

    // Keeps and hides the cloud mesh, makes the wind and rain players (a sound that cannot be read
    // fails the result with the player's error) and the hidden streaks, and gives the scene a fog
    // of 0xCCCCCC, near 0.1 and far 0 (no fog) when it has none.
    static kit::Future<void> init(ObjectPtr cloudmesh);
    // The first set of a kind applies at once; a later one starts a transition from the present
    // level.
    static void setCloud(double level);
    static void setWind(double level);
    static void setRain(double level);
    static void setFog(double level);
    // The rates of the random events per game day.
    static void setRandomWeather();
    // Random events, transitions, indoor and outdoor changes, cloud drift and streaks; once a
    // frame with the frame's real seconds.
    static void update(double delta);
    // The fog of a level on the scene's fog, the sky and the background; above 0 it clears the
    // clouds at once.
    static void changeFog(double level);
    static void setSkyOpacity(double opacity);
    static void cloudChange(double level);
    static void rainSound(double level);
    static void windSound(double level);
    // Shows each streak with probability `level`.
    static void rainVisible(double level);
    // True pauses the playing players, false resumes what it paused; in between nothing starts.
    static void mute(bool muted);

    // The value a transition has reached now.
    static double transitionValue(const WeatherLevel& level);
};

} // namespace engine
