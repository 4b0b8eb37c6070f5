#pragma once
// The splash page: over the picture "icons/ark.jpg" scaled to cover the window, a centred column
// of the title box ("Zarvane"), and a rounded panel in an orange-to-yellow gradient holding the
// seven story lines and the "Begin" button, which opens a new game page on top (start()). The page
// is drawn from constants on every frame. When the game cannot start (its files are missing) the
// panel holds the lines saying why in place of the story and "Begin"; when another game holds the
// saved state, a line under the panel says that this one saves nothing.
#include "app/Page.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace app {

class App;

class ZarvaneSplashPage : public Page {
public:
    static constexpr const char* kPicture = "icons/ark.jpg";
    static const std::array<const char*, 7> kStory;
    static constexpr const char* kNotSaving =
            "Another Zarvane game is running: this one will not save your progress.";

    explicit ZarvaneSplashPage(App& app);

    class State {
    public:
        explicit State(ZarvaneSplashPage& page) : page_(page) {}
        void build(ui::Ui& ui, ImDrawList* list);
        // Pushes a new game page over the splash page.
        void start();

    private:
        ZarvaneSplashPage& page_;
    };

    // Makes the game page that "Begin" opens (none: the button does nothing).
    std::function<std::shared_ptr<Page>()> gamePage;

    void build(ui::Ui& ui, ImDrawList* list) override { state_.build(ui, list); }
    State& state() { return state_; }

private:
    App& app_;
    State state_{*this};
};

} // namespace app
