#pragma once
// A test HTTPS server on 127.0.0.1: a CA and a server certificate (for IP 127.0.0.1) are made by
// openssl in a temporary folder, and a python3 script serves TLS with them: https_server.py answers
// every request with 200 "secure"; game_server.py is the game server (GameServer.h). The script
// gets the certificate, the key and `args`, prints its port first and may answer lines sent to its
// standard input (command). The server stops when this object goes away (its standard input
// closes) and on its own after a bounded time.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

class HttpsServer {
public:
    // `script` is https_server.py; check ok() before use.
    explicit HttpsServer(const std::string& script, const std::vector<std::string>& args = {}) {
        char pattern[] = "/tmp/zarvane-tls-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            return;
        }
        dir_ = pattern;
        const std::string d = dir_;
        const std::string quiet = " >/dev/null 2>&1";
        const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        if (!run("openssl req -x509" + key + " -keyout " + d + "/ca.key -out " + d +
                 "/ca.pem -days 1 -subj /CN=ZarvaneTestCA" + quiet) ||
            !run("openssl req" + key + " -keyout " + d + "/server.key -out " + d +
                 "/server.csr -subj /CN=127.0.0.1" + quiet) ||
            !run("printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > " + d +
                 "/ext.cnf") ||
            !run("openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
                 "/ca.key -CAcreateserial -out " + d + "/server.pem -days 1 -extfile " + d +
                 "/ext.cnf" + quiet)) {
            return;
        }
        int toChild[2];
        int fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            ::close(toChild[1]);
            ::close(fromChild[0]);
            const std::string cert = d + "/server.pem";
            const std::string keyFile = d + "/server.key";
            std::vector<const char*> argv{"python3", script.c_str(), cert.c_str(), keyFile.c_str()};
            for (const std::string& a : args) {
                argv.push_back(a.c_str());
            }
            argv.push_back(nullptr);
            ::execvp("python3", const_cast<char* const*>(argv.data()));
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        stdin_ = toChild[1];
        out_ = ::fdopen(fromChild[0], "r");
        char line[64];
        if (out_ == nullptr || std::fgets(line, sizeof line, out_) == nullptr ||
            std::sscanf(line, "%d", &port_) != 1) {
            port_ = 0;
        }
    }

    ~HttpsServer() {
        if (stdin_ >= 0) {
            ::close(stdin_);
        }
        if (out_ != nullptr) {
            std::fclose(out_);
        }
        if (pid_ > 0) {
            int status = 0;
            // It stops when its input closes; a stuck one is ended by its own id.
            for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) {
                ::usleep(20'000);
                if (i == 99) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, &status, 0);
                }
            }
        }
        if (!dir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }

    bool ok() const { return port_ > 0; }
    // Sends one line to the script and returns its one-line answer (empty when it has none).
    std::string command(const std::string& line) {
        const std::string text = line + "\n";
        if (stdin_ < 0 || out_ == nullptr) {
            return {};
        }
        // A server that has already stopped fails the command; its closed pipe must not end the
        // whole test program with SIGPIPE.
        sigset_t sigpipe;
        sigset_t old;
        sigemptyset(&sigpipe);
        sigaddset(&sigpipe, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &sigpipe, &old);
        const ssize_t written = ::write(stdin_, text.data(), text.size());
        if (written < 0 && errno == EPIPE) {
            const timespec now{};
            ::sigtimedwait(&sigpipe, nullptr, &now);
        }
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (written != static_cast<ssize_t>(text.size())) {
            return {};
        }
        char answer[256];
        if (std::fgets(answer, sizeof answer, out_) == nullptr) {
            return {};
        }
        std::string s = answer;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) {
            s.pop_back();
        }
        return s;
    }
    std::string dir() const { return dir_; }
    std::string caFile() const { return dir_ + "/ca.pem"; }
    std::string url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    static bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

    std::string dir_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    FILE* out_ = nullptr;
    int port_ = 0;
};

} // namespace testsupport
