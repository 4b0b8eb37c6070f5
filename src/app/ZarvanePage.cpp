#include "app/ZarvanePage.h"

#include "app/App.h"
#include "app/page/GpuResources.h"
#include "app/page/Overlay.h"
#include "app/ui/Ui.h"
#include "effects/EffectsState.h"
#include "effects/SkyShader.h"
#include "effects/VolumetricFire.h"
#include "engine/Actor.h"
#include "engine/BaseObject.h"
#include "engine/Camera.h"
#include "engine/Config.h"
#include "engine/Joystick.h"
#include "engine/Light.h"
#include "engine/Maps.h"
#include "engine/Math.h"
#include "engine/Mob.h"
#include "engine/Musics.h"
#include "engine/Persistence.h"
#include "engine/Room.h"
#include "engine/Sound.h"
#include "engine/Space.h"
#include "engine/System.h"
#include "engine/Texture.h"
#include "engine/Time.h"
#include "engine/Updateable.h"
#include "engine/Weather.h"
#include "engine/World.h"
#include "engine/You.h"
#include "gl/KestovanGlPlugin.h"
#include "gl/openGL/OpenGLContextDesktop.h"
#include "gl/plugin/KestovanGlNativePlugin.h"
#include "kit/Console.h"
#include "kit/Future.h"
#include "kit/NumberText.h"
#include "lib3d/addons/loaders/MTLLoader.h"
#include "lib3d/addons/loaders/OBJLoader.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/Clock.h"
#include "lib3d/core/Constants.h"
#include "lib3d/core/Kinds.h"
#include "lib3d/geometries/PlaneGeometry.h"
#include "lib3d/geometries/SphereGeometry.h"
#include "lib3d/lights/Light.h"
#include "lib3d/loaders/LoadingManager.h"
#include "lib3d/loaders/TextureLoader.h"
#include "lib3d/materials/Material.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/MeshStandardMaterial.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/materials/Uniform.h"
#include "lib3d/math/MathUtils.h"
#include "lib3d/objects/Group.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/webgl/WebGLPrograms.h"
#include "lib3d/renderers/webgl/WebGLRenderStates.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"
#include "lib3d/renderers/webgl/WebGLShadowMap.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/Texture.h"
#include "platform/AudioPlayer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <imgui.h>
#include <numbers>
#include <optional>
#include <utility>

namespace app {

namespace {

constexpr ui::FontKey kTitleFont{20, true};
constexpr ui::FontKey kIsFont{18, false};
constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kYellow = IM_COL32(255, 235, 59, 255);
constexpr ImU32 kBlack = IM_COL32(0, 0, 0, 255);
constexpr const char* kLoadingPicture = "icons/ark2.jpg";
constexpr float kLoadingBoxWidth = 400;
constexpr float kLoadingBoxHeight = 60;
constexpr float kLoadingGap = 25;
// A failed start-up: the box in place of the loading line, its title and its way out.
constexpr float kFailureBoxWidth = 560;
constexpr float kFailurePadding = 16;
constexpr const char* kFailureTitle = "Zarvane could not start";
constexpr const char* kFailureExit = "Exit game";
// "Loading" grows to this scale and back once a second.
constexpr double kLoadingGrowth = 0.2;
// A release farther than this from its press, on either axis, is a drag and no tap.
constexpr double kTapSlop = 10;
// The loading screen's animation frame period: about 30 frames a second, where "Loading" moves
// by under a pixel a frame. The screen covers the window and is drawn on the thread that builds
// the world, so on a software rasteriser every frame of it delays the loads.
constexpr int64_t kLoadingFrameMs = 33;
// A step longer than this is reported.
constexpr double kLongDelta = 0.2;
constexpr int64_t kFrameMs = 40;
// The world's own compile behind the loading screen tells a warm shader cache from a cold one: at
// the start place, on 8 cores without a GPU, it takes 70-90 ms warm and 280-320 ms cold.
constexpr int64_t kWarmCompileMs = 150;
// Preparing the world's programs and the driver's code for them: at most this long behind the
// loading screen (about all of it with a warm shader cache), in parts of this length there so
// the loading screen still moves, and in parts of this length in the frames after (a draw that
// builds the driver's code takes most of a frame's time).
constexpr int64_t kPrepareMs = 800;
constexpr int64_t kPreparePartMs = 100;
constexpr int64_t kAheadPartMs = 30;
constexpr int64_t kInactiveMs = 1000;
// A wall closer than this along the step's movement stops it.
constexpr double kWallDistance = 0.4;
// Riding: the horse turns after the camera over this long; a dismount indoors leaves it this far
// behind the player; the hoof loop's volume while moving and while standing.
constexpr double kHorseTurnSeconds = 0.5;
constexpr double kHorseBehind = 1.5;
constexpr double kClopMoving = 0.5;
constexpr double kClopStanding = 0.01;

} // namespace

ZarvanePage::ZarvanePage(App& app) : app_(app) {
    // A new engine context for this page: the previous page's registries and timers go, the
    // application's lifecycle state carries over.
    engine::World& world = engine::World::current();
    if (world.hasLoop()) {
        world.dispose();
    }
    world.start(std::shared_ptr<kit::EventLoop>(std::shared_ptr<void>(), &app.loop()),
                app.settings().engine);
    // The configured scenery's fires are volumetric fires.
    effects::VolumetricFire::registerFactory();
    engine::System::appstate() = name(app.lifecycle().state());
}

ZarvanePage::~ZarvanePage() {
    state_.dispose();
}

engine::DomLikeListenableState* ZarvanePage::surface() {
    return page::surfaceKey()->currentState.get();
}

ZarvanePage::Shared::Shared(kit::EventLoop& loop, ui::Ui& ui, std::function<bool()> mounted)
    : alive_(), context_{.flags = *this,
                         .loop = loop,
                         .ui = ui,
                         .scene = scene,
                         .camera = camera,
                         .clock = clock,
                         .alive = alive_.watch(),
                         .mounted = std::move(mounted)} {}

ZarvanePage::State::State(ZarvanePage& page)
    : Shared(page.app_.loop(), page.app_.ui(), [&page] { return page.mounted_; }), page_(page),
      picturesBefore_(page.app_.ui().picturePaths()), rooms(context_, placename),
      quest(context_, rooms, [this](bool left) { hud.dismount(left); }), online(context_, rooms),
      hud(context_, rooms, quest, online,
          {.horseridingclop = horseridingclop,
           .defaultspeed = defaultspeed,
           .close = [this] { return close(); },
           .makerWebAddress = page.app_.settings().makerWebAddress}),
      scenery(context_, rooms, quest,
              [this](double x, double y, kit::List items, std::shared_ptr<lib3d::Object3D> object) {
                  hud.openPopup(x, y, std::move(items), std::move(object));
              }) {}

ZarvanePage::State::~State() = default;

void ZarvanePage::State::fail(const std::string& step, const std::exception& e) const {
    kit::console::log(step + " failed: " + e.what());
}

void ZarvanePage::State::failStart(const std::string& step, const std::exception& e) {
    fail(step, e);
    startFailure_ = step + " failed: " + e.what();
    page_.app_.ui().requestFrame();
}

void ZarvanePage::State::build(ui::Ui& ui, ImDrawList* list) {
    if (!surface_) {
        engine::DomLikeListenable listenable(page::surfaceKey(), nullptr);
        surface_ = listenable.build();
    }
    surface_->box = engine::SurfaceBox{0, 0, ui.width(), ui.height()};
    initSize(ui);
    if (ready) {
        // The view's black frame is the window's clear colour (every UI frame starts from opaque
        // black), so the opaque view is drawn straight onto it: one full-window pass fewer.
        if (glRender && glRender->textureId()) {
            if (zgl::GlBackend* backend = page_.app_.glPlugin().backend(*glRender->textureId())) {
                ui.textureView(list, backend->texture(),
                               {0, 0, static_cast<float>(width), static_cast<float>(height)});
            }
        }
        if (showmap) {
            hud.updateMapMarker();
        }
        hud.build(ui, list);
        return;
    }
    if (!startFailure_.empty()) {
        drawStartFailure(ui, list);
        return;
    }
    drawLoadingScreen(ui, list);
    hud.build(ui, list);
}

void ZarvanePage::State::drawStartFailure(ui::Ui& ui, ImDrawList* list) {
    // The loading picture, and over it a black box: the title, the failed step's line (wrapped)
    // and the way back to the splash page.
    ui.picture(list, kLoadingPicture, {0, 0, ui.width(), ui.height()}, true, true);
    const float wrap = std::min(kFailureBoxWidth, ui.width()) - 2 * kFailurePadding;
    const ImVec2 title = ui.measure(kFailureTitle, kTitleFont);
    const ImVec2 line = ui.measure(startFailure_, kIsFont, wrap);
    const ImVec2 label = ui.measure(kFailureExit, kIsFont);
    const ui::Rect button{0, 0, label.x + 2 * kFailurePadding, label.y + kFailurePadding};
    const float w = wrap + 2 * kFailurePadding;
    const float h = title.y + line.y + button.h + 2 * kLoadingGap + 2 * kFailurePadding;
    const float x = ui.width() / 2 - w / 2;
    float y = ui.height() / 2 - h / 2;
    list->AddRectFilled(ImVec2(x, y), ImVec2(x + w, y + h), kBlack, 10);
    y += kFailurePadding;
    ui.text(list, kFailureTitle, {ui.width() / 2 - title.x / 2, y}, kTitleFont, kYellow);
    y += title.y + kLoadingGap;
    ui.text(list, startFailure_, {x + kFailurePadding, y}, kIsFont, kWhite, wrap);
    y += line.y + kLoadingGap;
    const ui::Rect b{ui.width() / 2 - button.w / 2, y, button.w, button.h};
    list->AddRect(b.min(), b.max(), kWhite, 0, 0, 2);
    ui.text(list, kFailureExit, {b.x + kFailurePadding, b.y + kFailurePadding / 2}, kIsFont,
            kWhite);
    if (ui.button("##startfailure", kFailureExit, b)) {
        close();
    }
}

void ZarvanePage::State::drawLoadingScreen(ui::Ui& ui, ImDrawList* list) {
    // The picture covering the window (black until it arrives: the frame starts cleared to
    // black); over it, centred, a black box with one line: "Zarvane", "  is", a gap and "Loading"
    // growing and shrinking about its own centre. The screen is redrawn every frame while the
    // world loads on the same thread, so it draws no full-window layer twice.
    ui.picture(list, kLoadingPicture, {0, 0, ui.width(), ui.height()}, true, true);
    const ImVec2 box(ui.width() / 2 - kLoadingBoxWidth / 2,
                     ui.height() / 2 - kLoadingBoxHeight / 2);
    list->AddRectFilled(box, ImVec2(box.x + kLoadingBoxWidth, box.y + kLoadingBoxHeight), kBlack,
                        10);
    const ImVec2 title = ui.measure("Zarvane", kTitleFont);
    const ImVec2 is = ui.measure("  is", kIsFont);
    const ImVec2 loading = ui.measure("Loading", kTitleFont);
    const float middle = ui.height() / 2;
    float x = ui.width() / 2 - (title.x + is.x + kLoadingGap + loading.x) / 2;
    ui.text(list, "Zarvane", {x, middle - title.y / 2}, kTitleFont, kWhite);
    x += title.x;
    ui.text(list, "  is", {x, middle - is.y / 2}, kIsFont, kWhite);
    x += is.x + kLoadingGap;
    const double phase = static_cast<double>(page_.app_.loop().clock().nowMs() % 1000) / 1000.0;
    const auto scale = static_cast<float>(
            1 + kLoadingGrowth * (1 - std::cos(phase * 2 * std::numbers::pi)) / 2);
    const ui::FontKey grown{kTitleFont.size * scale, true};
    const ImVec2 size = ui.measure("Loading", grown);
    ui.text(list, "Loading", {x + loading.x / 2 - size.x / 2, middle - size.y / 2}, grown, kYellow);
    if (!loadingTimer_.isActive()) {
        kit::Lifetime::Watch alive = alive_;
        loadingTimer_ = page_.app_.loop().runAfter(kLoadingFrameMs, [this, alive] {
            if (!alive.expired() && !ready) {
                page_.app_.ui().requestFrame();
            }
        });
    }
}

void ZarvanePage::State::initSize(ui::Ui& ui) {
    if (screensize) {
        return;
    }
    screensize = std::make_pair(static_cast<double>(ui.width()), static_cast<double>(ui.height()));
    dpr = page_.app_.window().devicePixelRatio();
    kit::console::log("screen" + kit::numberText(screensize->first) + " dpr" +
                      kit::numberText(dpr));
    initPlatformState();
}

kit::Future<void> ZarvanePage::State::initPlatformState() {
    kit::Lifetime::Watch alive = alive_;
    width = screensize->first;
    height = screensize->second;
    glRender = std::make_shared<zgl::KestovanGlPlugin>(page_.app_.loop());
    kit::Map options{{"antialias", kit::Value(true)},
                     {"alpha", kit::Value(false)},
                     {"width", kit::Value(static_cast<int64_t>(width))},
                     {"height", kit::Value(static_cast<int64_t>(height))},
                     {"dpr", kit::Value(dpr)}};
    kit::console::log("begin initialize");
    std::shared_ptr<zgl::KestovanGlPlugin> plugin = glRender;
    try {
        co_await plugin->initialize(std::move(options));
    } catch (const std::exception& e) {
        if (!alive.expired()) {
            failStart("GL initialize", e);
        }
        co_return;
    }
    if (alive.expired() || disposed) {
        co_return;
    }
    page_.app_.ui().requestFrame();
    startTimer_ = page_.app_.loop().runAfter(100, [this, alive] {
        if (alive.expired() || disposed) {
            return;
        }
        [](State* self, kit::Lifetime::Watch alive) -> kit::Future<void> {
            kit::console::log("begin prepare context");
            std::shared_ptr<zgl::KestovanGlPlugin> plugin = self->glRender;
            try {
                co_await plugin->prepareContext();
            } catch (const std::exception& e) {
                if (!alive.expired()) {
                    self->failStart("GL prepare context", e);
                }
                co_return;
            }
            if (alive.expired() || self->disposed) {
                co_return;
            }
            kit::console::log("done prepare context");
            self->initScene();
        }(this, alive);
    });
}

void ZarvanePage::State::initScene() {
    try {
        initRenderer();
    } catch (const std::exception& e) {
        failStart("renderer", e);
        return;
    }
    initPage();
}

void ZarvanePage::State::initRenderer() {
    lib3d::WebGLRendererOptions options;
    options.width = width;
    options.height = height;
    options.gl = glRender->gl();
    options.antialias = true;
    options.canvas = glRender->element();
    renderer = std::make_shared<lib3d::WebGLRenderer>(options);
    renderScale = chosenRenderScale();
    targetScale = renderScale.scale();
    // Sizes that follow the pixels drawn (points, the transmission pass) follow the scale too.
    renderer->setPixelRatio(dpr * targetScale);
    renderer->setSize(width, height);
    renderer->shadowMap->enabled = true;
    page_.app_.setLiveRenderer(renderer);
    rendertarget = makeTarget(targetScale);
    renderer->setRenderTarget(rendertarget);
    sourcetexture = renderer->getRenderTargetGLTexture(rendertarget);
}

page::RenderScale ZarvanePage::State::chosenRenderScale() const {
    if (const std::string& setting = page_.app_.settings().renderScale; !setting.empty()) {
        if (const std::optional<std::optional<double>> scale = page::RenderScale::parse(setting)) {
            return page::RenderScale(*scale);
        }
    }
    if (const auto stored = page_.app_.preferences().get(engine::prefs::kRenderScale)) {
        if (const double* scale = std::get_if<double>(&*stored)) {
            return page::RenderScale(page::RenderScale::known(*scale));
        }
    }
    page::RenderScale::Options options;
    // Below scale 1 the picture is magnified from a smaller target anyway, and there it is drawn
    // single-sampled: on the software rasteriser the samples make the driver's draws wait for the
    // rasteriser, and a multisampled frame costs about twice a single-sampled one of the same size
    // (at the start place by noon, scale 1: 327 against 157 ms of the rasteriser's CPU, 78 against
    // 47 ms from the first draw to the last pixel). The rule counts that on the way back up.
    if (page_.app_.viewSamples() > 0) {
        options.pixelCost[0] = 2;
    }
    return page::RenderScale(std::nullopt, options);
}

std::shared_ptr<lib3d::WebGLMultisampleRenderTarget>
ZarvanePage::State::makeTarget(double scale) const {
    auto targetOptions = std::make_shared<lib3d::WebGLRenderTargetOptions>();
    targetOptions->format = lib3d::RGBAFormat;
    auto target = std::make_shared<lib3d::WebGLMultisampleRenderTarget>(
            static_cast<int>(width * dpr * scale), static_cast<int>(height * dpr * scale),
            targetOptions);
    // Multisampled at the window's size only (why: chosenRenderScale).
    target->setSamples(scale == 1 ? page_.app_.viewSamples() : 0);
    return target;
}

void ZarvanePage::State::followRenderScale() {
    targetScale = renderScale.scale();
    retiredTarget_ = rendertarget;
    rendertarget = makeTarget(targetScale);
    renderer->setPixelRatio(dpr * targetScale);
}

void ZarvanePage::State::frameCost(std::int64_t startMicros, std::int64_t doneMicros) {
    if (renderScale.frame(doneMicros / 1000, static_cast<double>(doneMicros - startMicros) / 1e3)) {
        kit::console::log("render scale " + kit::numberText(renderScale.scale()));
    }
}

void ZarvanePage::State::adjustTerrainNode(lib3d::Object3D& node,
                                           const std::shared_ptr<lib3d::Material>& detail) {
    if (!node.isMesh() || !node.material.isObject()) {
        return;
    }
    std::shared_ptr<lib3d::Material> own = node.material.get<lib3d::Material>();
    if (!own) {
        return;
    }
    own->alphaMap = nullptr;
    own->shininess = 0.0;
    if (own->emissive) {
        *own->emissive = lib3d::math::Color(0.0, 0.0, 0.0);
    } else {
        own->emissive = std::make_shared<lib3d::math::Color>(0.0, 0.0, 0.0);
    }
    if (node.name.str().find("surface") != std::string::npos) {
        node.material = kit::Value(kit::List{kit::Value(own), kit::Value(detail)});
    }
}

kit::Future<void> ZarvanePage::State::initPage() {
    kit::Lifetime::Watch alive = alive_;
    using engine::Persistence;
    namespace prefs = engine::prefs;
    bool firstRun = false;
    try {
        // Engine settings.
        engine::System::running() = true;
        const double hour = co_await Persistence::getDouble(prefs::kTime,
                                                            engine::World::current().random() * 24);
        if (alive.expired()) {
            co_return;
        }
        engine::Time::setTime(hour);
        engine::Time::daylength() = 1.0;
        engine::Room::init();
        defaultspeed *= 1.5;
        engine::You::state().speed = defaultspeed;
        online._session = std::make_shared<engine::Session>();
        camera = std::make_shared<lib3d::PerspectiveCamera>(60, width / height, 0.04, 4000);
        engine::Camera::init(camera, width, height);
        engine::Texture::fontfamily() = "NanumMyeongjo";
        camera->position().y = 999;
        engine::BaseObject::touchthreshold() = 0.1;
        // The frame clock reads the loop's clock, as every timer of the page does.
        clock = std::make_shared<lib3d::Clock>(page_.app_.loop().sharedClock());

        kit::console::log("create scene");
        scene = std::make_shared<lib3d::Scene>();
        scene->add(scenery.hotloadgroup);
        auto ambient = std::make_shared<lib3d::AmbientLight>(kit::Value(int64_t{0xffffff}));
        scene->add(ambient);

        kit::console::log("create sky");
        auto skymaterial = std::make_shared<lib3d::ShaderMaterial>(effects::SkyShader::get());
        lib3d::Uniforms uniforms;
        const auto record = [](kit::Value v) {
            return std::make_shared<lib3d::Uniform>(std::move(v));
        };
        uniforms.set("turbidity", record(10.0));
        uniforms.set("reileigh", record(2.0));
        uniforms.set("mieCoefficient", record(0.005));
        uniforms.set("mieDirectionalG", record(0.8));
        uniforms.set("luminance", record(1.0));
        uniforms.set("inclination", record(int64_t{0}));
        uniforms.set("azimuth", record(int64_t{0}));
        uniforms.set("opacity", record(1.0));
        uniforms.set("sunPosition",
                     record(kit::Value(std::make_shared<lib3d::Vector3>(0, 100, 0))));
        skymaterial->uniforms = std::move(uniforms);
        scene->add(std::make_shared<lib3d::Mesh>(
                std::make_shared<lib3d::SphereGeometry>(-1000, 32, 15), kit::Value(skymaterial)));

        auto sun = std::make_shared<lib3d::Mesh>(
                std::make_shared<lib3d::SphereGeometry>(20000, 16, 8),
                kit::Value(std::make_shared<lib3d::MeshBasicMaterial>(
                        kit::Map{{"color", kit::Value(int64_t{0xffffff})}})));
        sun->position().y = -700000;
        auto sunlight = std::make_shared<lib3d::SpotLight>(kit::Value(int64_t{0x888888}));
        sunlight->intensity = 0.4;
        sunlight->penumbra = 1.0;
        sun->add(sunlight);
        scene->add(sun);

        kit::console::log("create maps");
        engine::Maps::init(
                {std::make_shared<engine::MapItem>("assets/maps/maplarge.jpg", 301, 371, 338, 450,
                                                   -7.61, 11.05, 17.73, -12.99),
                 std::make_shared<engine::MapItem>("assets/maps/map.jpg", 13, 977, 122, 588, -2.36,
                                                   9.52, 4.94, -2.32)});

        kit::console::log("create music");
        engine::Musics::init({std::make_shared<engine::MusicItem>("sounds/hatikvah.mp3", 0.5),
                              std::make_shared<engine::MusicItem>("sounds/harp.mp3", 0.1),
                              std::make_shared<engine::MusicItem>("sounds/harp2.mp3", 0.1),
                              std::make_shared<engine::MusicItem>("sounds/harp3.mp3", 0.1)});
        const bool musicmute = co_await Persistence::getBool(prefs::kMusicMute, false);
        if (alive.expired()) {
            co_return;
        }
        engine::Musics::setMute(musicmute);
        const bool mute = co_await Persistence::getBool(prefs::kMute, false);
        if (alive.expired()) {
            co_return;
        }
        engine::Sound::setMute(mute);

        kit::console::log("init time");
        engine::Time::init(sun, skymaterial, ambient);

        kit::console::log("load terrain");
        auto manager = std::make_shared<lib3d::loaders::LoadingManager>();
        lib3d::loaders::MTLLoader mtlLoader(manager);
        mtlLoader.setPath("assets/models/temple/");
        kit::console::log("loading terrain materials");
        std::shared_ptr<lib3d::loaders::MaterialCreator> materials =
                co_await mtlLoader.loadAsync("temple.mtl");
        if (alive.expired()) {
            co_return;
        }
        kit::console::log("loaded terrain materials");
        co_await materials->preload();
        if (alive.expired()) {
            co_return;
        }
        lib3d::loaders::OBJLoader objLoader;
        objLoader.setMaterials(materials);
        std::shared_ptr<lib3d::Group> terrain =
                co_await objLoader.loadAsync("assets/models/temple/temple.obj");
        if (alive.expired()) {
            co_return;
        }
        kit::console::log("load terrain detail");
        std::shared_ptr<lib3d::Texture> detailmap =
                co_await lib3d::loaders::TextureLoader().loadAsync(
                        std::string("assets/models/temple/detailmap.png"));
        if (alive.expired()) {
            co_return;
        }
        detailmap->wrapS = lib3d::RepeatWrapping;
        detailmap->wrapT = lib3d::RepeatWrapping;
        detailmap->setNeedsUpdate(true);
        detailmap->repeat.set(2, 2);
        auto detail = std::make_shared<lib3d::MeshBasicMaterial>(
                kit::Map{{"map", kit::Value(detailmap)}, {"transparent", kit::Value(true)}});
        scene->add(terrain);
        engine::Space::init(terrain, scene);
        terrain->traverse([&detail](lib3d::Object3D& node) { adjustTerrainNode(node, detail); });

        kit::console::log("create cloud");
        std::shared_ptr<lib3d::Texture> clouds = co_await lib3d::loaders::TextureLoader().loadAsync(
                std::string("assets/textures/clouds.png"));
        if (alive.expired()) {
            co_return;
        }
        clouds->wrapS = lib3d::RepeatWrapping;
        clouds->wrapT = lib3d::RepeatWrapping;
        clouds->setNeedsUpdate(true);
        clouds->matrixAutoUpdate = true;
        clouds->repeat.set(50, 50);
        auto cloud = std::make_shared<lib3d::Mesh>(
                std::make_shared<lib3d::PlaneGeometry>(2000, 2000),
                kit::Value(std::make_shared<lib3d::MeshStandardMaterial>(
                        kit::Map{{"map", kit::Value(clouds)}, {"transparent", kit::Value(true)}})));
        cloud->rotation().setX(lib3d::math::MathUtils::degToRad(90));
        scene->add(cloud);
        engine::Space::worldToLocalSurfaceObj(cloud, 7.7, 1, 15);

        kit::console::log("init weather");
        co_await engine::Weather::init(cloud);
        if (alive.expired()) {
            co_return;
        }
        const char* levels[] = {prefs::kCloud, prefs::kWind, prefs::kRain, prefs::kFog};
        void (*setters[])(double) = {engine::Weather::setCloud, engine::Weather::setWind,
                                     engine::Weather::setRain, engine::Weather::setFog};
        for (int i = 0; i < 4; ++i) {
            const double level = co_await Persistence::getDouble(levels[i], 0.0);
            if (alive.expired()) {
                co_return;
            }
            setters[i](level);
        }
        engine::Weather::setRandomWeather();
        if (mute) {
            // A muted world starts with the weather's sounds off too.
            engine::Weather::mute(true);
        }

        // Stored quest flags, each written only while the page lives.
        const std::array<std::pair<const char*, bool*>, 3> flags{
                {{prefs::kCanFly, &_canfly},
                 {prefs::kPriestBlessing, &priestblessing},
                 {prefs::kHasPrayer, &hasprayer}}};
        for (const auto& [key, flag] : flags) {
            const std::optional<bool> stored =
                    co_await kit::whileAlive(alive, Persistence::getBool(key, *flag));
            if (!stored) {
                co_return;
            }
            *flag = *stored;
        }

        // The rooms with the people, animals and objects in them; the input wiring among them.
        co_await buildWorld();
        if (alive.expired()) {
            co_return;
        }

        // Scenery: the placed scenery starts loading here, not awaited.
        scenery.hotload();
        // Configured scenery: static copies first, then the pools the frame loop moves about.
        co_await engine::Config::loadconfig();
        if (alive.expired()) {
            co_return;
        }
        co_await engine::Config::createAllObjects(scene);
        if (alive.expired()) {
            co_return;
        }
        co_await engine::Config::createPoolObjects(scene);
        if (alive.expired()) {
            co_return;
        }

        // The second horn blower and its light, the players, the guide.
        co_await finishWorld();
        if (alive.expired()) {
            co_return;
        }

        // Start position.
        // A first run has no "posx": nothing more is read then.
        std::optional<double> posx;
        std::optional<double> posy;
        const bool stored = (co_await Persistence::get(prefs::kPosX)).has_value();
        if (alive.expired()) {
            co_return;
        }
        if (stored) {
            posx = co_await Persistence::getDouble(prefs::kPosX);
            if (alive.expired()) {
                co_return;
            }
            posy = co_await Persistence::getDouble(prefs::kPosY);
            if (alive.expired()) {
                co_return;
            }
        }
        // A saved place off the world (a file edited by hand or gone wrong) would start the
        // player in the void, and the heartbeat would save it again: it is ignored.
        if (posx && posy && !engine::Space::withinWorld(*posx, *posy)) {
            kit::console::log("The saved position (" + kit::numberText(*posx) + ", " +
                              kit::numberText(*posy) + ") is outside the world; ignored");
            posx.reset();
        }
        if (!posx || !posy) {
            kit::console::log("Using default position");
            engine::Space::worldToLocalSurfaceObj(camera, 8.59, 1.31,
                                                  engine::Camera::cameraoffset());
            engine::Camera::setTurn(-90);
            firstRun = true;
        } else {
            engine::Space::worldToLocalSurfaceObj(camera, *posx, *posy,
                                                  engine::Camera::cameraoffset());
            const double turn = co_await Persistence::getDouble(prefs::kTurn, 0);
            if (alive.expired()) {
                co_return;
            }
            // Folded into [0, 360) as scripted turns are: a huge stored turn would leave a drag no
            // room to change it, and each heartbeat would save it again. (One that is not finite
            // reads as absent.)
            engine::Camera::setTurn(engine::Math::standardAngle(turn));
        }
        // A start beside the court east of the inner courts is greeted by the horns.
        if (rooms.roomC && engine::Space::getDistanceBetweenObjs(*camera, *rooms.roomC) < 2) {
            kit::console::log("animating shofar");
            co_await quest.animateShofar();
            if (alive.expired()) {
                co_return;
            }
        }
    } catch (const std::exception& e) {
        if (!alive.expired()) {
            fail("world start-up", e);
        }
        co_return;
    }

    // Go. The frame step draws before it applies the hide distance and the night-only lights: run
    // once here, they let the first draw show the lights the world shows from where the player
    // starts, and link no programs for a light count no frame draws.
    engine::Space::update();
    engine::Light::update();
    const int64_t compileStarted = engine::System::currentMilliseconds();
    compileScene();
    const bool warmCache = engine::System::currentMilliseconds() - compileStarted <= kWarmCompileMs;
    // The draws ahead go to targets of the frame's formats and of each sample count the scale can
    // take (the driver's code depends on it), one pixel in size: the frame's own pixels stay as
    // they are.
    for (const double scale : renderScale.automatic() ? std::vector<double>{1, 0.75}
                                                      : std::vector<double>{targetScale}) {
        std::shared_ptr<lib3d::WebGLMultisampleRenderTarget> target = makeTarget(scale);
        if (!aheadTargets_.empty() && aheadTargets_.back()->samples() == target->samples()) {
            continue;
        }
        target->setSize(1, 1);
        aheadTargets_.push_back(std::move(target));
    }
    ahead_ = renderer->drawnAhead(*scene);
    // Behind the loading screen, while the time allows: the other times of day's programs, then
    // the draws ahead, a part at a time with the loading screen's frames between; what the time
    // leaves is drawn ahead in the first frames. With a cold shader cache all of it takes several
    // times as long and would keep the loading screen up for seconds: it all waits for the frames
    // then, where a cold start meets the driver's compiles anyway.
    if (warmCache) {
        const int64_t prepareUntil = engine::System::currentMilliseconds() + kPrepareMs;
        compileTimesOfDay();
        while (!aheadTargets_.empty() && engine::System::currentMilliseconds() < prepareUntil) {
            drawAhead(
                    std::min(kPreparePartMs, prepareUntil - engine::System::currentMilliseconds()));
            co_await kit::delay(page_.app_.loop(), 0);
            if (alive.expired() || disposed) {
                co_return;
            }
        }
    }
    ready = true;
    page_.app_.ui().requestFrame();
    if (firstRun) {
        // The first-run tips, over the first frame that shows the toolbar.
        page_.app_.ui().afterFrame([this, alive] {
            if (!alive.expired()) {
                hud.guidance.show();
            }
        });
    }
    animate();
    // Set after the first step, which shows the world, so the links do not hold it back.
    timesOfDayToLink_ = !warmCache;
    _timer = page_.app_.loop().runEvery(1000, [this, alive] {
        if (alive.expired()) {
            return;
        }
        online.clientInterval();
        heartbeat();
    });
}

void ZarvanePage::State::compileScene() {
    // What fades in as it shows draws transparent from its first fade on: both looks.
    std::vector<std::shared_ptr<lib3d::Material>> fading;
    for (const std::shared_ptr<lib3d::Object3D>& object : engine::Space::fadeInObjects()) {
        for (std::shared_ptr<lib3d::Material>& material :
             engine::Texture::opaqueMaterials(*object)) {
            fading.push_back(std::move(material));
        }
    }
    for (const bool transparent : {true, false}) {
        for (const std::shared_ptr<lib3d::Material>& material : fading) {
            material->transparent = transparent;
        }
        renderer->compile(scene, camera);
    }
}

void ZarvanePage::State::drawAhead(int64_t partMs) {
    const int64_t until = engine::System::currentMilliseconds() + partMs;
    // Two passes a target: the first draws what fades in as it draws once it fades, the second as
    // it is now.
    std::vector<std::shared_ptr<lib3d::Material>> fading;
    if (aheadPass_ % 2 == 0) {
        for (const std::shared_ptr<lib3d::Object3D>& object : engine::Space::fadeInObjects()) {
            for (std::shared_ptr<lib3d::Material>& material :
                 engine::Texture::opaqueMaterials(*object)) {
                if (!material->transparent) {
                    // A changed look chooses its program afresh, as a fade's start does.
                    fading.push_back(material);
                    material->transparent = true;
                    material->setNeedsUpdate(true);
                }
            }
        }
    }
    struct Restore {
        lib3d::WebGLRenderer& renderer;
        std::shared_ptr<lib3d::RenderTarget> previous;
        std::vector<std::shared_ptr<lib3d::Material>>& fading;
        ~Restore() {
            for (const std::shared_ptr<lib3d::Material>& material : fading) {
                material->transparent = false;
                material->setNeedsUpdate(true);
            }
            renderer.setRenderTarget(previous);
        }
    } restore{*renderer, rendertarget, fading};
    renderer->setRenderTarget(aheadTargets_[aheadPass_ / 2]);
    aheadNext_ = renderer->drawAhead(scene, camera, ahead_, aheadNext_, [until] {
        return engine::System::currentMilliseconds() < until;
    });
    if (aheadNext_ < ahead_.size()) {
        return;
    }
    aheadNext_ = 0;
    if (++aheadPass_ == 2 * static_cast<int>(aheadTargets_.size())) {
        ahead_.clear();
        for (const std::shared_ptr<lib3d::WebGLMultisampleRenderTarget>& target : aheadTargets_) {
            target->dispose();
        }
        aheadTargets_.clear();
    }
}

void ZarvanePage::State::compileTimesOfDay() {
    std::vector<std::pair<lib3d::Object3D*, bool>> nightOnly;
    scene->traverse([&nightOnly](lib3d::Object3D& node) {
        if (const lib3d::Light* light = lib3d::as<lib3d::Light>(&node);
            light != nullptr && engine::Light::isNightOnly(*light)) {
            nightOnly.emplace_back(&node, node.visible);
        }
    });
    // The lights of the times of day here, in the order the hours bring them: the day,
    // nightfall's first frames (the lights within a hide distance wait for the hide step) and the
    // night. The frames hold light counts from one to the next, and so do the compiles: the day
    // goes round from the present (the counts the frames hold now) until a round links nothing,
    // which it does once the few counts a round can reach are all linked.
    const std::array<std::pair<bool, bool>, 3> timesOfDay{
            {{false, true}, {true, false}, {true, true}}};
    const size_t now = engine::Light::night() ? 2 : 0;
    size_t linked = 0;
    do {
        linked = renderer->programCache->programs.size();
        for (size_t i = 1; i <= timesOfDay.size(); ++i) {
            const auto [night, settled] = timesOfDay[(now + i) % timesOfDay.size()];
            engine::Light::showNightOnly(night, settled);
            compileScene();
        }
    } while (renderer->programCache->programs.size() != linked);
    for (const auto& [node, visible] : nightOnly) {
        node->visible = visible;
    }
    // The next frame counts its lights afresh, as the first one did.
    renderer->renderStates->dispose();
}

void ZarvanePage::State::wireInput() {
    _joystick = std::make_shared<engine::VirtualJoystick>();
    controls_ = std::make_unique<engine::PointerLockControls>(camera, page::surfaceKey());
    engine::DomLikeListenableState& dom = controls_->domElement();
    kit::Lifetime::Watch alive = alive_;
    for (const char* type : {"keyup", "keydown"}) {
        dom.addEventListener(type, [this, alive, type](engine::InputEvent& e) {
            if (alive.expired() || !_joystick) {
                return;
            }
            if (auto* key = std::get_if<engine::KeyRecord>(&e)) {
                _joystick->keyboard.onKeyChange(key->keyId, type);
            }
        });
    }
    dom.addEventListener("pointerdown", [this, alive](engine::InputEvent& e) {
        if (alive.expired()) {
            return;
        }
        downtime = engine::System::currentMilliseconds();
        auto* p = std::get_if<engine::WebPointerEvent>(&e);
        if (p != nullptr) {
            pressX_ = p->clientX;
            pressY_ = p->clientY;
        }
        if (p != nullptr && _joystick) {
            _joystick->onTouchDown(p->clientX, p->clientY);
        }
    });
    dom.addEventListener("pointerup", [this, alive](engine::InputEvent& e) {
        if (alive.expired() || !scene) {
            return;
        }
        auto* p = std::get_if<engine::WebPointerEvent>(&e);
        if (p == nullptr) {
            return;
        }
        // A release that travelled from its press is the end of a look drag, not a tap.
        const bool tap = std::abs(p->clientX - pressX_) <= kTapSlop &&
                         std::abs(p->clientY - pressY_) <= kTapSlop;
        if (!tap || !engine::BaseObject::touchup(downtime, *p, scene, width, height)) {
            engine::BaseObject::deselectHighLights();
            hud.menux = -1;
            page_.app_.ui().requestFrame();
        }
    });
    dom.addEventListener("pointerup", [this, alive](engine::InputEvent&) {
        if (!alive.expired() && _joystick) {
            _joystick->onTouchUp();
        }
    });
    dom.addEventListener("pointermove", [this, alive](engine::InputEvent& e) {
        if (alive.expired() || !_joystick) {
            return;
        }
        if (auto* p = std::get_if<engine::WebPointerEvent>(&e)) {
            // A drag step is its own small move: a fixed 1/60 s, so it reads no frame clock.
            _joystick->onTouch(p->clientX, p->clientY, 1.0 / 60, width, height);
        }
    });
}

void ZarvanePage::State::animate() {
    kit::Lifetime::Watch alive = alive_;
    if (engine::System::appstate() != "resumed") {
        frameTimer_ = page_.app_.loop().runAfter(kInactiveMs, [this, alive] {
            if (!alive.expired()) {
                animate();
            }
        });
        return;
    }
    if (!page_.mounted_ || disposed || !ready) {
        return;
    }
    // One clock reading per step: the whole step's delta.
    const double delta = clock->getDelta();
    stepDelta_ = delta;
    lastcamx = camera->position().x;
    lastcamy = camera->position().y;
    lastcamz = camera->position().z;
    if (showmap) {
        page_.app_.ui().requestFrame();
    }
    engine::World& world = engine::World::current();
    engine::Actor::update(delta);
    if (world.random() < 0.1) {
        engine::Mob::update();
    }
    engine::Updateables::update(delta, clock->elapsedTime);
    render();
    engine::Sound::update();
    if (world.random() < 0.1) {
        engine::Musics::update();
    }
    engine::Time::update(delta);
    engine::Weather::update(delta);
    engine::Room::update();
    if (riding && moved) {
        const double r = std::fmod(clock->elapsedTime * 5, std::numbers::pi);
        engine::Camera::setPitch(0.35 * std::sin(r < 0 ? r + std::numbers::pi : r));
    }
    if (timesOfDayToLink_) {
        timesOfDayToLink_ = false;
        compileTimesOfDay();
    } else if (!aheadTargets_.empty()) {
        drawAhead(kAheadPartMs);
    }
    page_.app_.ui().requestFrame();
    // One loop: a step run out of turn replaces the next one already set.
    frameTimer_.cancel();
    frameTimer_ = page_.app_.loop().runAfter(kFrameMs, [this, alive] {
        if (!alive.expired()) {
            animate();
        }
    });
}

void ZarvanePage::State::render() {
    const std::int64_t started = page_.app_.loop().clock().nowMicros();
    if (retiredTarget_) {
        retiredTarget_->dispose();
        retiredTarget_.reset();
    }
    const bool rescaled = renderScale.scale() != targetScale;
    if (rescaled) {
        followRenderScale();
    }
    // The UI's frame resets the renderer's state, its current target with it.
    renderer->setRenderTarget(rendertarget);
    renderer->render(scene, camera);
    glRender->gl()->flush();
    if (rescaled) {
        sourcetexture = renderer->getRenderTargetGLTexture(rendertarget);
    }
    glRender->updateTexture(sourcetexture);
    if (renderScale.automatic()) {
        kit::Lifetime::Watch alive = alive_;
        page_.app_.whenNextFrameDone([this, alive, started](std::int64_t done) {
            if (!alive.expired()) {
                frameCost(started, done);
            }
        });
    }
    if (stepDelta_ > kLongDelta) {
        kit::console::log("delta too long" + kit::numberText(stepDelta_) + " " +
                          kit::numberText(camera->far()));
    }
    if (_joystick) {
        // The step's own delta (one reading per step); the joystick caps it at 0.05 s.
        _joystick->update(stepDelta_);
    }
    engine::Space::update();
    engine::Light::update();
    engine::BaseObject::update();
    engine::Texture::update();
    if (camera->position().x == lastcamx && camera->position().z == lastcamz) {
        return;
    }
    const double wall = engine::Space::distanceWall(lastcamx, lastcamy, lastcamz);
    if (wall >= 0 && wall < kWallDistance) {
        kit::console::log("wall intersect");
        camera->position().x = lastcamx;
        camera->position().z = lastcamz;
    }
    engine::You::state().speed = riding ? ridingspeed : defaultspeed;
    const lib3d::Vector3 you = engine::You::getWorldPos();
    engine::Config::showPoolsObjects(you.x, you.y);
    if (riding) {
        ride(you.x, you.y);
    }
    engine::You::update();
}

void ZarvanePage::State::ride(double x, double y) {
    const engine::Space::Obj horse = rooms._horse;
    if (engine::You::indoors()) {
        // No horse indoors: the player gets off, and the horse stays behind on the way in.
        kit::console::log("exit horse");
        riding = false;
        if (horseridingclop) {
            horseridingclop->stop();
        }
        if (horse) {
            const lib3d::math::Vector2 behind =
                    engine::Math::vectorMoveFoward(engine::You::getMoveDir(), -kHorseBehind, x, y);
            engine::Space::worldToLocalSurfaceObj(horse, behind.x, behind.y, 0);
        }
        engine::Camera::cameraoffset() = page::hud::kLowest;
        engine::Sound::play(std::string("sounds/horse.mp3"), {.volume = 0.5});
        if (horse) {
            engine::BaseObject::reenableDistanceTrigger(horse);
        }
        return;
    }
    engine::Camera::cameraoffset() = ridingoffset;
    if (horse) {
        engine::Space::worldToLocalSurfaceObj(horse, x, y, 0);
        engine::Space::objTurnLerp(horse, engine::Camera::turn(), kHorseTurnSeconds);
    }
}

void ZarvanePage::State::heartbeat() {
    if (engine::System::appstate() != "resumed") {
        return;
    }
    using engine::Persistence;
    namespace prefs = engine::prefs;
    const lib3d::Vector3 p = engine::You::getWorldPos();
    if (p.x != savedx || p.y != savedy) {
        moved = true;
        Persistence::set(prefs::kPosX, p.x);
        Persistence::set(prefs::kPosY, p.y);
        savedx = p.x;
        savedy = p.y;
    } else {
        moved = false;
    }
    if (riding && horseridingclop) {
        horseridingclop->setVolume(moved ? kClopMoving : kClopStanding);
    }
    Persistence::set(prefs::kTurn, engine::Camera::turn());
    Persistence::set(prefs::kTime, engine::Time::hour());
    Persistence::set(prefs::kRain, engine::Weather::state().rain.level);
    Persistence::set(prefs::kWind, engine::Weather::state().wind.level);
    Persistence::set(prefs::kCloud, engine::Weather::state().cloud.level);
    Persistence::set(prefs::kFog, engine::Weather::state().fog.level);
}

kit::Future<void> ZarvanePage::State::close() {
    kit::Lifetime::Watch alive = alive_;
    kit::console::log("close");
    engine::Weather::mute(true);
    engine::Musics::setMute(true);
    engine::Sound::setMute(true);
    engine::Room::mute(true);
    engine::You::state().immobile = false;
    engine::You::state().immobileturn = false;
    if (clopcreated && horseridingclop) {
        horseridingclop->stop();
    }
    if (ready) {
        // No more polls or saves; the disconnect (bounded by the session's time-outs) goes first.
        _timer.cancel();
        co_await online.disconnect();
        if (alive.expired()) {
            co_return;
        }
        // In memory only: the stored preferences keep their values.
        ready = false;
        hasprayer = false;
        praying = false;
        priestblessing = false;
        online.removedhorn = false;
        engine::System::running() = false;
        page_.app_.ui().requestFrame();
    }
    App& app = page_.app_;
    if (app.navigator().top() == &page_) {
        app.navigator().pop();
        app.ui().requestFrame();
    }
}

void ZarvanePage::State::dispose() {
    if (disposed) {
        return;
    }
    kit::console::log(" dispose ............. ");
    disposed = true;
    page_.mounted_ = false;
    _timer.cancel();
    frameTimer_.cancel();
    startTimer_.cancel();
    loadingTimer_.cancel();
    controls_.reset();
    online.dispose();
    // The input surface outlives the page: a dialog or prompt left open lets go of the keyboard
    // here, or the next page would never see a key.
    if (engine::DomLikeListenableState* held = page::surfaceKey()->currentState.get()) {
        held->skipFocus = false;
    }
    if (engine::World::current().hasLoop()) {
        engine::World::current().dispose();
    }
    // The scene's GL objects go through the renderer that made them, on the window's context.
    page_.app_.window().makeCurrent();
    if (scene && renderer) {
        releaseGpuResources(*scene);
    }
    // The effects' shared state (the fire's textures, whose pixels went with the scene, the water's
    // plane, the shader descriptions) goes with the world, so a second start loads it afresh.
    effects::Effects::dispose();
    for (const auto& target : {rendertarget, retiredTarget_}) {
        if (target) {
            target->dispose();
        }
    }
    ahead_.clear();
    for (const std::shared_ptr<lib3d::WebGLMultisampleRenderTarget>& target : aheadTargets_) {
        target->dispose();
    }
    if (renderer) {
        renderer->dispose();
    }
    if (glRender && glRender->textureId()) {
        glRender->dispose();
    }
    // The pictures the page brought into the UI go with it.
    ui::Ui& ui = page_.app_.ui();
    for (const std::string& path : ui.picturePaths()) {
        if (std::find(picturesBefore_.begin(), picturesBefore_.end(), path) ==
            picturesBefore_.end()) {
            ui.releasePicture(path);
        }
    }
    alive_.end();
}

} // namespace app
