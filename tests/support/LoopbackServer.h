/*
 * Serves canned replies over real sockets and records what clients sent. One thread accepts
 * connections and starts a further thread for each, which reads a request, stores it, looks its
 * path up in the route table and sends the reply. The routes, the stored requests, the counters
 * and the stop flag are shared between these threads and the test, all under one mutex. Set a
 * route before the client asks for it, because an unknown path gets a 404. Destruction sets the
 * stop flag and joins the threads.
 */
#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 (an ephemeral port) for the HTTP client's and the game
// session's tests. Each connection is served on its own thread by a route table and closed after
// one reply; the server keeps every request (line, headers, body) and counts connections. It
// stops (and every stalled reply gives up) when it is destroyed.
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

class LoopbackServer {
public:
    // The defaults make an empty 200 reply. Content-Length and Connection are added when it is
    // sent, so they do not belong in headers.
    struct Reply {
        int status = 200;
        std::string reason = "OK";
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        bool stall = false; // send nothing until the server stops
    };

    LoopbackServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port; getsockname below reads back which one it was.
        addr.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, when the listener and all the members the thread uses are ready.
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    // The order matters: the acceptor is joined first because it alone adds to connections_, so
    // the list is final before its threads are joined. The listener is closed last, as the
    // acceptor polls it until it ends.
    ~LoopbackServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        stopped_.notify_all();
        acceptor_.join();
        for (auto& t : connections_) {
            t.join();
        }
        ::close(listener_);
    }

    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Replaces an earlier reply for the same path. The path is matched exactly, including any
    // query. A request that has already been looked up keeps its own copy of the old reply.
    void route(const std::string& path, Reply reply) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(reply);
    }

    struct Received {
        std::string line;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // The value of the first header of that name (any letter case), or "".
        std::string header(const std::string& name) const {
            for (const auto& [k, v] : headers) {
                // The sizes are compared first because this form of std::equal reads as many
                // characters from name as k has.
                if (k.size() == name.size() &&
                    std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
                        // The casts are needed because tolower is undefined for negative char
                        // values.
                        return std::tolower(static_cast<unsigned char>(a)) ==
                               std::tolower(static_cast<unsigned char>(b));
                    })) {
                    return v;
                }
            }
            return "";
        }
    };

    // The request lines received, in order.
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> lines;
        for (const auto& r : received_) {
            lines.push_back(r.line);
        }
        return lines;
    }
    // The whole requests received, in order.
    std::vector<Received> received() const {
        // Returns a copy, so the test can read it while connections go on adding requests.
        std::lock_guard lock(mutex_);
        return received_;
    }
    // Connections accepted so far.
    int connections() const {
        std::lock_guard lock(mutex_);
        return connectionCount_;
    }
    // Stalled replies whose client closed the connection first.
    int closedByClient() const {
        std::lock_guard lock(mutex_);
        return closedByClient_;
    }

private:
    void acceptLoop() {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) {
                    return;
                }
            }
            pollfd p{listener_, POLLIN, 0};
            // The short timeout brings the loop back to the stop flag about every 50 ms; a
            // blocking accept could hold up the destructor's join for good.
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) {
                continue;
            }
            {
                std::lock_guard lock(mutex_);
                // Counted before anything is read, so a connection that never sends a whole
                // request counts too, though it does not appear in received().
                ++connectionCount_;
            }
            // Finished threads stay in the list until the destructor joins them.
            connections_.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(int fd) {
        std::string request;
        char buf[4096];
        // The headers may arrive in several pieces, and the last piece may already hold the start
        // of the body. Two seconds of silence or a closed connection ends the attempt, with
        // nothing recorded.
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) {
                ::close(fd);
                return;
            }
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                ::close(fd);
                return;
            }
            request.append(buf, size_t(n));
        }
        const size_t headerEnd = request.find("\r\n\r\n");
        Received received;
        received.line = request.substr(0, request.find("\r\n"));
        size_t pos = received.line.size() + 2;
        // For "GET /x HTTP/1.1" with the one header "A: b", the line has 15 characters, so pos
        // starts at 17. The header ends at 21, which is also headerEnd, and pos moves to 23 and
        // stops the loop. The last header's line end is part of the blank-line marker, so the
        // search for it succeeds.
        while (pos < headerEnd) {
            const size_t end = request.find("\r\n", pos);
            const std::string h = request.substr(pos, end - pos);
            const size_t colon = h.find(':');
            if (colon != std::string::npos) {
                size_t v = colon + 1;
                while (v < h.size() && h[v] == ' ') {
                    ++v;
                }
                received.headers.emplace_back(h.substr(0, colon), h.substr(v));
            }
            pos = end + 2;
        }
        const std::string lengthText = received.header("Content-Length");
        const size_t length = lengthText.empty() ? 0 : std::stoul(lengthText);
        // Whatever came in behind the headers begins the body. Without a Content-Length nothing
        // more is read.
        received.body = request.substr(headerEnd + 4);
        while (received.body.size() < length) {
            pollfd p{fd, POLLIN, 0};
            // Unlike missing headers, a body cut short is still recorded and answered.
            if (::poll(&p, 1, 2000) <= 0) {
                break;
            }
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                break;
            }
            received.body.append(buf, size_t(n));
        }
        const std::string& line = received.line;
        // The path lies between the first two spaces: in "GET /x HTTP/1.1" they are at 3 and 6,
        // which gives the 2 characters from 4.
        const size_t a = line.find(' ');
        const size_t b = line.find(' ', a + 1);
        const std::string path = line.substr(a + 1, b - a - 1);
        Reply reply;
        {
            std::lock_guard lock(mutex_);
            // Stored before any reply goes out, so a client that has its answer can count on
            // finding its request in received(). The reply is copied, so the lock is not held
            // while sending.
            received_.push_back(received);
            auto it = routes_.find(path);
            if (it != routes_.end()) {
                reply = it->second;
            } else {
                reply.status = 404;
                reply.reason = "Not Found";
            }
        }
        if (reply.stall) {
            // Until the server stops, the client closes the connection, or 10 s pass.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            std::unique_lock lock(mutex_);
            // Waiting releases the mutex, so other connections and the test can go on. Every 20 ms
            // it wakes to look at the client, or at once when the server stops.
            while (!stopped_.wait_for(lock, std::chrono::milliseconds(20), [this] {
                return stopping_;
            }) && std::chrono::steady_clock::now() < until) {
                char byte = 0;
                // Peeking without blocking returns 0 only when the client has closed its side;
                // unread bytes give 1 and a quiet open connection gives -1, and both keep the
                // stall going. The lock is held again here, which the counter needs.
                if (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
                    ++closedByClient_;
                    break;
                }
            }
            ::close(fd);
            return;
        }
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
        for (const auto& [k, v] : reply.headers) {
            out += k + ": " + v + "\r\n";
        }
        out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        out += reply.body;
        size_t sent = 0;
        while (sent < out.size()) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client
            // that has gone into an error return instead of a SIGPIPE that would end the test
            // program.
            const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += size_t(n);
        }
        ::close(fd);
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    // Touched by the acceptor thread alone until that thread is joined, so it needs no lock.
    std::vector<std::thread> connections_;
    // Guards the members below it; mutable so that the const getters can lock it.
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::map<std::string, Reply> routes_;
    std::vector<Received> received_;
    int connectionCount_ = 0;
    int closedByClient_ = 0;
};

} // namespace testsupport
