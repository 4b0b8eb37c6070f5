// The quit path: "detached", the game page's exit, the pending preference writes, status 0; and
// the program itself, ended by a terminate signal, telling a missing bundle, or stopped by a
// malformed setting.
#include "TestFiles.h"
#include "WindowFixture.h"
#include "app/platform/Window.h"
#include "engine/Persistence.h"
#include "gl/platform/NativeLibrary.h"
#include "support/LoopWait.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace app::test {
namespace {

// The program's start and exit are real work: waited for until a hang, never timed.
constexpr int kHangMs = int(std::chrono::milliseconds(testsupport::kHangLimit).count());

class ExitingPage : public Page {
public:
    explicit ExitingPage(std::vector<std::string>& log) : log_(log) {}
    void build(ui::Ui&, ImDrawList*) override {}
    bool isGamePage() const override { return true; }
    kit::Future<void> exit() override {
        log_.push_back("exit");
        return kit::readyFuture();
    }
    void dispose() override { log_.push_back("dispose"); }

private:
    std::vector<std::string>& log_;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(WindowTest, QuitRecordsDetachedRunsTheExitAndWaitsForPreferenceWrites) {
    std::vector<std::string> log;
    app->navigator().push(std::make_shared<ExitingPage>(log));
    frame();
    engine::Persistence::set(engine::prefs::kTurn, 123.5);
    app->quit();
    EXPECT_EQ(app->preferences().pending(), 1);
    ASSERT_TRUE(WAIT_FOR(app->finished()));
    EXPECT_FALSE(app->turn());
    EXPECT_EQ(log, (std::vector<std::string>{"exit", "dispose"}));
    EXPECT_NE(readFile(dir + "/preferences.json").find("\"turn\""), std::string::npos);
    int detached = 0;
    for (const std::string& line : console->lines()) {
        detached += line == "change state:detached";
    }
    EXPECT_EQ(detached, 1);
}

// Runs the program with extra environment, its output in a pipe.
struct Program {
    pid_t pid = -1;
    int out = -1;

    Program(const std::vector<std::string>& env) {
        int fds[2];
        if (pipe(fds) != 0) {
            throw std::runtime_error("pipe");
        }
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            for (const std::string& e : env) {
                putenv(const_cast<char*>(e.c_str()));
            }
            const std::string path = zarvane::test::buildPath("../zarvane");
            execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
    }
    // Waits for the exit (bounded); the status, or -1 for a signal or a time-out.
    int wait(int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 10) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    std::string output() {
        std::string text;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(out, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }
    // True once the program (not the fork before its exec, which has the test's handlers) has its
    // terminate handler in place (bounded wait).
    bool catchesTerminate(int timeoutMs) {
        const std::string exe = std::filesystem::canonical(zarvane::test::buildPath("../zarvane"));
        for (int waited = 0; waited < timeoutMs; waited += 10) {
            std::error_code ec;
            if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) != exe) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
            std::string line;
            while (std::getline(status, line)) {
                if (line.rfind("SigCgt:", 0) == 0 &&
                    (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    ~Program() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) {
            close(out);
        }
    }
};

// The GL library and the driver a window loads would be unloaded with the last window, and the
// leak checker would then report the driver's allocations at exit under no module's name.
TEST(WindowLibrariesTest, WhatAWindowLoadedStaysLoadedAfterItCloses) {
    std::set<std::string> during;
    {
        Window window(Window::Options{.hidden = true});
        during = zgl::loadedLibraries();
    }
    const std::set<std::string> after = zgl::loadedLibraries();
    for (const std::string& path : during) {
        EXPECT_TRUE(after.contains(path)) << path << " was unloaded";
    }
}

TEST_F(WindowTest, TheProgramEndsWithStatusZeroOnATerminateSignal) {
    Program program({"ZARVANE_ASSETS=" + dir, "ZARVANE_PREFERENCES=" + dir + "/p.json",
                     "LIBGL_ALWAYS_SOFTWARE=1", "ALSOFT_DRIVERS=null"});
    ASSERT_TRUE(program.catchesTerminate(kHangMs)) << "the program never caught SIGTERM";
    kill(program.pid, SIGTERM);
    EXPECT_EQ(program.wait(kHangMs), 0);
    EXPECT_NE(program.output().find("change state:detached\n"), std::string::npos);
}

// A wrong bundle folder is told on the console (the window says it too, in place of "Begin"), and
// the program still ends as ever.
TEST_F(WindowTest, TheProgramTellsOnTheConsoleThatItsBundleIsMissing) {
    const std::string none = dir + "/none";
    Program program({"ZARVANE_ASSETS=" + none, "ZARVANE_PREFERENCES=" + dir + "/p.json",
                     "LIBGL_ALWAYS_SOFTWARE=1", "ALSOFT_DRIVERS=null"});
    ASSERT_TRUE(program.catchesTerminate(kHangMs)) << "the program never caught SIGTERM";
    kill(program.pid, SIGTERM);
    EXPECT_EQ(program.wait(kHangMs), 0);
    const std::string out = program.output();
    EXPECT_NE(out.find("The game's files are not where it looked: there is no folder \"" + none +
                       "\".\n"),
              std::string::npos)
            << out;
}

TEST_F(WindowTest, AMalformedSettingStopsTheProgramWithOneLineAndStatusTwo) {
    std::ofstream(dir + "/settings.json") << "{\"seed\": \"x\"}";
    Program program({"ZARVANE_SETTINGS=" + dir + "/settings.json"});
    EXPECT_EQ(program.wait(kHangMs), 2);
    const std::string out = program.output();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find(dir + "/settings.json"), std::string::npos) << out;
}

} // namespace
} // namespace app::test
