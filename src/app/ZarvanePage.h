#pragma once
// The game page. Its state owns, for the life of the page, the GL plugin handle, the renderer and
// its multisample render target, the scene, the camera, the frame clock and the 1 s tick. The first
// build measures the view, brings the plugin up, prepares its context, makes the renderer and then
// starts the world; once the world is ready the frame loop draws into the render target, hands its
// texture to the plugin and moves the player, and the tick saves the player's state every second.
//
// The render target is the view's size in pixels times the render scale (RenderScale: a setting,
// the player's preference, or automatic by the frames' cost); the UI shows it over the whole view
// with linear filtering and draws itself at full size over it. At scale 1 the target is the view's
// own size and the picture is the view's, texel for pixel; only a slow machine makes it smaller.
//
// Every page step acts only while the page is mounted: a step that finds the page left or
// disposed ends without scheduling another. "Begin" makes a new engine context for the page; the
// page's dispose cancels its timer and releases the engine context, the render target, the
// renderer and every GL object of the page.
#include "app/Page.h"
#include "app/page/Cast.h"
#include "app/page/Hud.h"
#include "app/page/Online.h"
#include "app/page/PageContext.h"
#include "app/page/PageLink.h"
#include "app/page/Quest.h"
#include "app/page/RenderScale.h"
#include "app/page/Rooms.h"
#include "app/page/Scenery.h"
#include "engine/Actor.h"
#include "engine/Input.h"
#include "engine/Session.h"
#include "engine/World.h"
#include "kit/EventLoop.h"
#include "kit/Lifetime.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lib3d {
class Object3D;
class Scene;
class Camera;
class Clock;
class Material;
class WebGLRenderer;
class WebGLMultisampleRenderTarget;
} // namespace lib3d

namespace zgl {
class KestovanGlPlugin;
}

namespace engine {
class Player;
class VirtualJoystick;
class PointerLockControls;
} // namespace engine

namespace app {

class App;

class ZarvanePage : public Page {
public:
    explicit ZarvanePage(App& app);
    ~ZarvanePage() override;

    // What every part of the page shares: the page's flags (one owner for every part), the
    // world's scene, camera and frame clock, the page's lifetime and the context over them. A base
    // of the state, so that all of it is made before any part.
    struct Shared : page::PageFlags {
        Shared(kit::EventLoop& loop, ui::Ui& ui, std::function<bool()> mounted);

        std::shared_ptr<lib3d::Scene> scene;
        std::shared_ptr<lib3d::Camera> camera;
        std::shared_ptr<lib3d::Clock> clock;
        // Page steps hold a watch of it: a step that outlives the page finds it gone.
        kit::Lifetime alive_;
        page::PageContext context_;
    };

    // The page's state: the GL plugin, the renderer and the frame loop over what the parts share,
    // and the parts, each given by the constructor what it refers to (in the order declared).
    class State : public Shared {
    public:
        explicit State(ZarvanePage& page);
        ~State();

        // Measures the view on the first build, then draws the loading screen or the 3D view.
        void build(ui::Ui& ui, ImDrawList* list);
        void initSize(ui::Ui& ui);
        kit::Future<void> initPlatformState();
        void initScene();
        void initRenderer();
        kit::Future<void> initPage();
        void animate();
        void render();
        // The frame's riding step after a move: the horse follows, or stays at an indoor door.
        void ride(double x, double y);
        void heartbeat();
        kit::Future<void> close();
        void dispose();

        // The world's "surface" meshes draw with [their own, the detail material]; every single
        // Phong material loses its alpha map, shininess and glow.
        static void adjustTerrainNode(lib3d::Object3D& node,
                                      const std::shared_ptr<lib3d::Material>& detail);

        ZarvanePage& page_;
        std::shared_ptr<zgl::KestovanGlPlugin> glRender;
        std::shared_ptr<lib3d::WebGLRenderer> renderer;
        double width = 0;
        double height = 0;
        kit::TimerHandle _timer;
        std::optional<std::pair<double, double>> screensize;
        double dpr = 1.0;
        std::shared_ptr<lib3d::WebGLMultisampleRenderTarget> rendertarget;
        std::uint32_t sourcetexture = 0;
        // The scale of the view's pixels the world is drawn at, and the one the target has.
        page::RenderScale renderScale;
        double targetScale = 1.0;
        std::shared_ptr<engine::VirtualJoystick> _joystick;
        std::int64_t downtime = -1;
        double lastcamx = 0;
        double lastcamy = 0;
        double lastcamz = 0;
        // The looping hoof sound while riding.
        engine::PlayerPtr horseridingclop;
        double ridingspeed = 5.0;
        double defaultspeed = 2.0;
        double ridingoffset = 0.25;
        double animalscale = 1 / 2.4;
        double savedx = -99999.0;
        double savedy = -99999.0;

        // The middle of the world's start-up and its end (the second horn blower, its light, the
        // players, the guide).
        kit::Future<void> buildWorld();
        kit::Future<void> finishWorld();
        // Without a GPU a link takes a frame or more: one met on the way is a step the player
        // feels. Behind the loading screen the world links the program of every material in it,
        // shown or not yet (pooled copies, people and effects out of view, what fades in), for
        // the lights it starts with, and then (with a warm shader cache; else in the step after
        // the first frame) for the lights of the other times of day where the player starts.
        void compileScene();
        void compileTimesOfDay();
        // A GL driver may build code of its own at a program's first draw in a state it has not
        // met (without a GPU, a compile of most of a step). Behind the loading screen while the
        // time allows (with a warm shader cache), then in a part of each frame step, every
        // material of the world is drawn once, as it draws, into a target of one pixel, until all
        // are drawn; one call draws for about `partMs`.
        void drawAhead(int64_t partMs);
        // Whether the page is up and mounted, and the rebuild, for the world's handlers.
        page::PageLink pageLink() { return context_.link(); }

    private:
        // The render scale the settings or the player's preference fix, else automatic.
        page::RenderScale chosenRenderScale() const;
        std::shared_ptr<lib3d::WebGLMultisampleRenderTarget> makeTarget(double scale) const;
        // A new target at the render scale; the old one stays until the plugin shows the new one.
        void followRenderScale();
        // A frame's time from its first draw to its last pixel, for the automatic scale.
        void frameCost(std::int64_t startMicros, std::int64_t doneMicros);
        void drawLoadingScreen(ui::Ui& ui, ImDrawList* list);
        void wireInput();
        void fail(const std::string& step, const std::exception& e) const;
        // A GL start-up step that failed: its line takes the loading screen's place, with a way
        // out, since the world cannot come.
        void failStart(const std::string& step, const std::exception& e);
        void drawStartFailure(ui::Ui& ui, ImDrawList* list);

        std::unique_ptr<engine::PointerLockControls> controls_;
        std::shared_ptr<engine::DomLikeListenableState> surface_;
        kit::TimerHandle frameTimer_;
        // The frame step's delta: the step reads the clock once (render uses it too).
        double stepDelta_ = 0;
        // The target before the last change of scale: the UI may still show its texture until
        // the plugin has the new one.
        std::shared_ptr<lib3d::WebGLMultisampleRenderTarget> retiredTarget_;
        // Set when a cold shader cache left them to the frames: the step after the first links
        // the other times of day's programs.
        bool timesOfDayToLink_ = false;
        // The draws ahead: the nodes, the next one, the pass (for each target, what fades in
        // drawn transparent, then as it is) and the targets; none once all are drawn.
        std::vector<std::shared_ptr<lib3d::Object3D>> ahead_;
        size_t aheadNext_ = 0;
        int aheadPass_ = 0;
        std::vector<std::shared_ptr<lib3d::WebGLMultisampleRenderTarget>> aheadTargets_;
        kit::TimerHandle startTimer_;
        // The loading screen's next animation frame.
        kit::TimerHandle loadingTimer_;
        // The failed GL start-up step's line; empty while none failed.
        std::string startFailure_;
        // Where the last press was, in logical pixels (the tap test).
        double pressX_ = 0;
        double pressY_ = 0;
        // The UI's pictures before the page came: the others are the page's.
        std::vector<std::string> picturesBefore_;

    public:
        // The parts. Each constructor only keeps what it is given; the state's constructor
        // initialises them in this order.
        page::Rooms rooms;
        page::Quest quest;
        page::Online online;
        page::Hud hud;
        page::Scenery scenery;
    };

    void build(ui::Ui& ui, ImDrawList* list) override { state_.build(ui, list); }
    engine::DomLikeListenableState* surface() override;
    kit::Future<void> exit() override { return state_.close(); }
    bool isGamePage() const override { return true; }
    void dispose() override { state_.dispose(); }

    State& state() { return state_; }
    App& app() { return app_; }
    bool mounted() const { return mounted_; }

private:
    friend class State;
    App& app_;
    bool mounted_ = true;
    State state_{*this};
};

} // namespace app
