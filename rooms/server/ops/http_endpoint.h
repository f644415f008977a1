#pragma once
// HttpEndpoint: the operators' HTTP port of the room server. It answers exactly two requests,
// GET /metrics and GET /healthz (HEAD too), and refuses everything else; it is meant for a
// monitoring system on a trusted network, so it binds to loopback unless told otherwise.
//
//   HttpEndpoint http;
//   http.handle("/metrics", [&] { return HttpReply{200, "text/plain; version=0.0.4", reg.render()}; });
//   if (!http.start("127.0.0.1", 9100, error)) ...;   // port 0: any free port, read port()
//   ...
//   http.stop();                                        // also in the destructor
//
// It serves on a thread of its own with non-blocking sockets and poll(), so a client that is slow,
// silent or hostile costs it one of a few connection slots for a bounded time and never reaches the
// room server's loop. Bounds: a request head of at most 4 KiB, 16 connections at once, 3 s to send
// the request and 3 s to take the answer; a body is never read.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ct::rooms::ops {

struct HttpReply {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
};

class HttpEndpoint {
public:
    static constexpr std::size_t kMaxRequestBytes = 4096;
    static constexpr int kMaxConnections = 16;
    static constexpr int kRequestTimeoutMs = 3000;
    static constexpr int kReplyTimeoutMs = 3000;

    HttpEndpoint() = default;
    ~HttpEndpoint();
    HttpEndpoint(const HttpEndpoint&) = delete;
    HttpEndpoint& operator=(const HttpEndpoint&) = delete;

    // A path served on GET and HEAD; set them before start(). The handler runs on the endpoint's
    // thread.
    void handle(std::string path, std::function<HttpReply()> handler);
    // Binds (IPv4 or IPv6 literal, or "localhost") and starts serving. False with `error` set
    // when the address cannot be had.
    bool start(const std::string& host, std::uint16_t port, std::string& error);
    void stop();
    std::uint16_t port() const { return port_; }

    // Requests answered, by status; read from any thread.
    std::uint64_t answered(int status) const;

private:
    void serve();
    std::vector<std::pair<std::string, std::function<HttpReply()>>> routes_;
    int listen_ = -1;
    int wake_[2] = {-1, -1};  // a pipe: stop() writes, the thread's poll wakes
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<std::uint64_t> ok_{0}, refused_{0};
};

// What the endpoint answers for one request head (exposed for tests): the route's reply, 404 for
// any other path, 405 for another method on a served path, 400 for what is not an HTTP/1.x request
// line. `head` is everything up to the blank line.
HttpReply answerRequest(const std::string& head,
                        const std::vector<std::pair<std::string, std::function<HttpReply()>>>& routes,
                        bool& headOnly);

}  // namespace ct::rooms::ops
