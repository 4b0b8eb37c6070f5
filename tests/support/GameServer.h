#pragma once
// The loopback game server (game_server.py over HttpsServer's test CA): switches set at run time,
// and the log of every request, one JSON object a line, read back as kit values.
#include "kit/Json.h"
#include "kit/Value.h"
#include "support/HttpsServer.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

class GameServer {
public:
    // `script` is game_server.py; check ok() before use. The server ends with this object, or by
    // itself after `lifetimeSeconds`: a backstop for a hung test process, far beyond any test's
    // real run on a busy machine (a server gone mid-test would fail requests the test expects).
    explicit GameServer(const std::string& script, int lifetimeSeconds = 1800)
        : server_(script, {logPath(), std::to_string(lifetimeSeconds)}) {}
    ~GameServer() {
        if (!logDir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(logDir_, ignored);
        }
    }

    bool ok() const { return server_.ok(); }
    std::string caFile() const { return server_.caFile(); }
    std::string url() const { return server_.url("/zarvane"); }

    // Sets switches from a JSON object text, such as R"({"bots": 3})"; true when taken.
    bool set(const std::string& json) { return server_.command(json) == "ok"; }

    // Every request so far, in order: {"t", "path", "connection" (the serial number of the
    // connection it came on, from 1: a new number is a new TLS handshake), "cookie" ("none", "ok"
    // or "wrong"), "session", "position" (the decoded form field, null when absent), "reply"}.
    std::vector<kit::Value> log() const {
        std::vector<kit::Value> entries;
        std::ifstream in(logPath());
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty()) {
                entries.push_back(kit::parseJson(line));
            }
        }
        return entries;
    }

private:
    // The log sits in a folder of its own beside the certificates' (the server's own folder is
    // made in its constructor, after this path is needed).
    std::string logPath() const {
        if (logDir_.empty()) {
            char pattern[] = "/tmp/zarvane-game-XXXXXX";
            if (::mkdtemp(pattern) != nullptr) {
                logDir_ = pattern;
            }
        }
        return logDir_ + "/requests.jsonl";
    }

    mutable std::string logDir_;
    HttpsServer server_;
};

} // namespace testsupport
