#pragma once
// Mob: the characters that walk and talk. Walks are chains of one-shot delays registered in the
// mob's "timers"; each step checks the walk's id (and, for random walks and patrols, whether the
// world runs) so that a replaced or stopped walk ends by itself. Talk is two queues (speech in
// order, chatter at random) that update() reads on about one frame in ten, showing one line each
// as a text label over the mob.
#include "kit/Future.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lib3d {
class Object3D;
}

namespace engine {

// Points [x, y], [x, y, z] or [x, y, z, speed] in world units; shared with the caller, who sees a
// two-number point completed with 0.0.
using Path = std::vector<std::vector<double>>;
using PathPtr = std::shared_ptr<Path>;

struct MoveToOptions {
    std::optional<double> actionduration{};
    bool facedir = true;
    int64_t id = -1;
    size_t index = 0;
    std::optional<bool> surfaceonly{};
};

struct RandomWalkOptions {
    int64_t id = -1;
    bool reset = false;
    std::optional<bool> surfaceonly{};
    std::optional<double> z{};
};

struct MoveToLoopOptions {
    int64_t id = -1;
    size_t index = 0;
    bool randomposition = false;
};

struct SpeechOptions {
    std::optional<double> delay{};
    double randwait = 10;
    std::optional<double> scale{};
};

struct ChatterOptions {
    std::optional<double> delay{};
    std::optional<double> scale{};
    bool start = true;
};

struct TextOptions {
    double width = 200;
    std::optional<double> scale{};
    std::optional<double> backgroundopacity{};
    std::optional<uint32_t> textcolor{};
};

// A due line: the mob, the line, the label's height, width and scale.
struct MobLine {
    std::shared_ptr<lib3d::Object3D> mob;
    std::string line;
    double z = 0;
    double width = 200;
    std::optional<double> scale;
};

class Mob {
public:
    using Obj = std::shared_ptr<lib3d::Object3D>;

    // --- walking ---
    // Walks the path from `index`; completes with the estimate (a new walk), -1 (a continued one)
    // or none (a replaced one). kit::ArgumentError naming the mob and the point for an empty path,
    // an index past its end, or a speed that is not a positive finite number; nothing moves then.
    static kit::Future<std::optional<double>> moveTo(Obj obj, PathPtr path,
                                                     MoveToOptions options = {});
    static void placeBeforeCamera(const Obj& obj, const std::string& action, double time,
                                  double distance, std::optional<double> offset = std::nullopt);
    static std::string getName(const Obj& obj);
    static void setName(const Obj& obj, const std::string& name);
    static kit::Future<void> randomwalk(Obj obj, double radius, RandomWalkOptions options = {});
    // A closed patrol over points [x, y, z, speed].
    static kit::Future<void> moveToLoop(Obj obj, PathPtr path, MoveToLoopOptions options = {});
    static void setInitTurn(const Obj& obj, int64_t turn);
    static std::optional<double> getOrigTurn(const Obj& obj);

    // --- talk ---
    static std::vector<Obj> speechlist();
    static std::vector<Obj> chatterlist();
    static double setSpeech(const Obj& obj, const std::vector<std::string>& lines, double width,
                            double z, SpeechOptions options = {});
    static void setChatter(const Obj& obj, const std::vector<std::string>& lines, int64_t width,
                           int64_t z, ChatterOptions options = {});
    static void pauseChatter(const Obj& obj);
    static void startChatter(const Obj& obj);
    static double randomNextChat(const Obj& obj);
    static double nextSpeechTime(const Obj& obj);
    static std::optional<MobLine> nextChatter();
    static std::optional<MobLine> nextSpeech();
    static void update();
    // Shows the text as the object's label once it is drawn, replacing the old one; a failed text
    // keeps the old label. On screen the label is never taller than its text image's pixels
    // (against Camera::screenheight()), however close the camera comes.
    static kit::Future<void> setText(Obj obj, std::string text, double z, TextOptions options = {});
    static void clearText(const Obj& obj);
};

} // namespace engine
