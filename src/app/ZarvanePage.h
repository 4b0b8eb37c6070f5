#pragma once
// The game page. Its state owns, for the life of the page, the GL plugin handle, the renderer and
// its multisample render target, the scene, the camera, the frame clock and the 1 s tick. The first
// build measures the view, brings the plugin up, prepares its context, makes the renderer and then
// starts the world; once the world is ready the frame loop draws into the render target, hands its
// texture to the plugin and moves the player, and the tick saves the player's state every second.
//
// Every page step acts only while the page is mounted (F7): a step that finds the page left or
// disposed ends without scheduling another. "Begin" makes a new engine context for the page; the
// page's dispose cancels its timer and releases the engine context, the render target, the
// renderer and every GL object of the page.
#include "app/Page.h"
#include "app/page/MapView.h"
#include "app/ui/Guidance.h"
#include "engine/Input.h"
#include "engine/Session.h"
#include "engine/World.h"
#include "kit/EventLoop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lib3d {
class Object3D;
class Scene;
class Group;
class Camera;
class Clock;
class Material;
class Light;
class WebGLRenderer;
class WebGLMultisampleRenderTarget;
} // namespace lib3d

namespace zgl {
class KestovanGlPlugin;
}

namespace engine {
class VirtualJoystick;
class PointerLockControls;
} // namespace engine

namespace app {

class App;

class ZarvanePage : public Page {
public:
    explicit ZarvanePage(App& app);
    ~ZarvanePage() override;

    class State {
    public:
        explicit State(ZarvanePage& page);
        ~State();

        // The key of the page's input surface, made on first use and shared by every page.
        static std::shared_ptr<engine::ListenableKey> _globalKey();

        // Measures the view on the first build, then draws the loading screen or the 3D view.
        void build(ui::Ui& ui, ImDrawList* list);
        void initSize(ui::Ui& ui);
        kit::Future<void> initPlatformState();
        void initScene();
        void initRenderer();
        kit::Future<void> initPage();
        void animate();
        void render();
        void heartbeat();
        void clientInterval();
        void resetYou();
        kit::Future<void> disconnect();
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
        std::shared_ptr<lib3d::Scene> scene;
        std::shared_ptr<lib3d::Camera> camera;
        std::shared_ptr<lib3d::Clock> clock;
        double dpr = 1.0;
        bool disposed = false;
        std::shared_ptr<lib3d::WebGLMultisampleRenderTarget> rendertarget;
        std::uint32_t sourcetexture = 0;
        bool ready = false;
        std::shared_ptr<engine::VirtualJoystick> _joystick;
        std::int64_t downtime = -1;
        double lastcamx = 0;
        double lastcamy = 0;
        double lastcamz = 0;
        bool riding = false;
        bool clopcreated = false;
        double ridingspeed = 5.0;
        double defaultspeed = 2.0;
        bool _canfly = false;
        std::vector<std::string> msgs;
        std::vector<std::string> wholist;
        std::int64_t numplayers = 0;
        std::vector<std::string> chatlines;
        std::shared_ptr<engine::Session> _session;
        std::string status;
        bool showonline = false;
        std::shared_ptr<lib3d::Group> hotloadgroup;
        std::string placename;
        bool showmap = false;
        double markerx = -1.0;
        double markery = -1.0;
        std::string mapfile;
        std::int64_t mapwidth = 0;
        std::int64_t mapheight = 0;
        bool hasprayer = false;
        bool priestblessing = false;
        double menux = -1.0;
        double menuy = -1.0;
        double ridingoffset = 0.25;
        double animalscale = 1 / 2.4;
        bool praying = false;
        std::int64_t lastreply = -1;
        bool pollready = true;
        double savedx = -99999.0;
        double savedy = -99999.0;
        bool moved = false;
        // The player's online state: 3 while connected to the game server.
        int onlinestate = 0;

        // --- Heads-up display, toolbar, flying and the toolbar's dialogs (page/Hud.cpp) ---
        // The overlay over the base layer, the tips' mask last.
        void buildOverlay(ui::Ui& ui, ImDrawList* list);
        void flyup();
        void flydown();
        void wingflap();
        kit::Future<void> settings();
        kit::Future<void> help();
        void callGuide();
        void dismount(bool left = false);
        // Page steps hold this weakly (see alive_).
        std::weak_ptr<bool> alive() const { return alive_; }
        // The info popup's entries (maps) and the object it belongs to.
        kit::List menuitems;
        std::shared_ptr<lib3d::Object3D> menuobj;
        // The first-run tips.
        ui::Guidance guidance;
        page::MapView mapview;
        // The guide character (hidden until called) and the hoof loop while riding.
        std::shared_ptr<lib3d::Object3D> _guide;
        engine::PlayerPtr horseridingclop;
        kit::TimerHandle guidetimer;

    private:
        void updateMapMarker();
        void wireInput();
        void fail(const std::string& step, const std::exception& e) const;

        std::unique_ptr<engine::PointerLockControls> controls_;
        std::shared_ptr<engine::DomLikeListenableState> surface_;
        kit::TimerHandle frameTimer_;
        // The frame step's delta: the step reads the clock once (render uses it too).
        double stepDelta_ = 0;
        kit::TimerHandle startTimer_;
        // Page steps hold this weakly: a step that outlives the page finds it gone.
        std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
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
