/*
 * Serves small HTTP replies from one background thread that multiplexes its clients with poll().
 * start() binds the socket, makes the wake pipe and launches serve(), which gathers each request
 * head, has answerRequest() pick the reply, and sends the text wireReply() builds. Each connection
 * gets one reply and is then closed. Routes are read without a lock, so handle() has to be called
 * before start().
 */
#include "rooms/server/ops/http_endpoint.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace ct::rooms::ops {

namespace {

using Clock = std::chrono::steady_clock;

const char* reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        default: return "Error";
    }
}

// Content-Length gives the full body size even for HEAD, where the body itself is left off.
// "Connection: close" matches serve(), which closes after one reply.
std::string wireReply(const HttpReply& r, bool headOnly) {
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + ' ' + reason(r.status) + "\r\n";
    out += "Content-Type: " + r.contentType + "\r\n";
    out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    if (r.status == 405) out += "Allow: GET, HEAD\r\n";
    out += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    if (!headOnly) out += r.body;
    return out;
}

HttpReply plain(int status, std::string body) { return HttpReply{status, "text/plain; charset=utf-8", std::move(body)}; }

// One client, from accept to close. Bytes collect in `in` until the head is complete; then
// `writing` turns true for good and `out` is sent from offset `sent`. The deadline is set once for
// each of the two phases, so trickling bytes does not extend it.
struct Conn {
    int fd = -1;
    std::string in, out;
    std::size_t sent = 0;
    bool writing = false;
    Clock::time_point deadline;
};

}  // namespace

// Splits the request line at exactly two spaces. In "GET /metrics?x=1 HTTP/1.1" they are at 3 and
// 16, and cutting the query leaves the target "/metrics". The path is matched before the method is
// checked, so a POST to an unknown path gives 404, not 405. If a path is registered twice, the
// first handler answers.
HttpReply answerRequest(const std::string& head,
                        const std::vector<std::pair<std::string, std::function<HttpReply()>>>& routes,
                        bool& headOnly) {
    headOnly = false;
    const std::size_t eol = head.find_first_of("\r\n");
    const std::string line = head.substr(0, eol);
    const std::size_t sp1 = line.find(' ');
    const std::size_t sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos || line.find(' ', sp2 + 1) != std::string::npos)
        return plain(400, "bad request\n");
    const std::string method = line.substr(0, sp1);
    std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string version = line.substr(sp2 + 1);
    if (version != "HTTP/1.0" && version != "HTTP/1.1") return plain(400, "bad request\n");
    if (target.empty() || target[0] != '/') return plain(400, "bad request\n");
    target = target.substr(0, target.find('?'));  // a scraper's query string changes nothing
    for (const auto& [path, handler] : routes) {
        if (path != target) continue;
        if (method != "GET" && method != "HEAD") return plain(405, "only GET\n");
        headOnly = method == "HEAD";
        return handler();
    }
    return plain(404, "not found: only /metrics and /healthz\n");
}

HttpEndpoint::~HttpEndpoint() { stop(); }

void HttpEndpoint::handle(std::string path, std::function<HttpReply()> handler) {
    routes_.emplace_back(std::move(path), std::move(handler));
}

bool HttpEndpoint::start(const std::string& host, std::uint16_t port, std::string& error) {
    // A second call while the thread exists changes nothing and reports success, whatever address
    // it names.
    if (thread_.joinable()) return true;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        error = "metrics address " + host + ": " + gai_strerror(rc);
        return false;
    }
    int fd = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    bool ok = fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
              bind(fd, found->ai_addr, found->ai_addrlen) == 0 && listen(fd, kMaxConnections) == 0;
    freeaddrinfo(found);
    if (!ok) {
        error = "metrics port " + host + ":" + service + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    // With port 0 the system chooses, so the real port is read back from the socket for port().
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("metrics: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // The thread starts last because serve() reads listen_ and wake_ without a lock.
    listen_ = fd;
    thread_ = std::thread([this] { serve(); });
    return true;
}

// Wakes poll() through the pipe, joins, and only then closes these descriptors, so the thread
// never polls a number the system has handed out again. Calling it twice, or without start(), does
// nothing: the thread is not joinable and the descriptors are -1.
void HttpEndpoint::stop() {
    if (thread_.joinable()) {
        const char c = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
        thread_.join();
    }
    for (int* fd : {&listen_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

// Every status but 200 shares one count, so asking for 404 or for 408 gives the same number.
std::uint64_t HttpEndpoint::answered(int status) const {
    return status == 200 ? ok_.load(std::memory_order_relaxed) : refused_.load(std::memory_order_relaxed);
}

void HttpEndpoint::serve() {
    std::vector<Conn> conns;
    std::vector<pollfd> fds;
    auto finish = [&](Conn& c, const HttpReply& r, bool headOnly) {
        (r.status == 200 ? ok_ : refused_).fetch_add(1, std::memory_order_relaxed);
        c.out = wireReply(r, headOnly);
        c.sent = 0;
        c.writing = true;
        c.deadline = Clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    };
    for (;;) {
        fds.clear();
        // Slot 0 is the wake pipe, slot 1 the listener, and connection i sits at i + 2; the code
        // below relies on this order.
        fds.push_back({wake_[0], POLLIN, 0});
        // At capacity the listener is left alone: new clients wait in the backlog, bounded by the
        // time-outs of the ones being served.
        fds.push_back({listen_, short(int(conns.size()) < kMaxConnections ? POLLIN : 0), 0});
        auto next = Clock::now() + std::chrono::seconds(1);
        for (const Conn& c : conns) {
            fds.push_back({c.fd, short(c.writing ? POLLOUT : POLLIN), 0});
            next = std::min(next, c.deadline);
        }
        const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        // duration_cast rounds down, so 1 ms is added; otherwise the last fraction of a
        // millisecond before a deadline would be spent in polls that return at once.
        if (::poll(fds.data(), fds.size(), int(std::max<long long>(0, waitMs)) + 1) < 0 && errno != EINTR) return;
        if (fds[0].revents) return;  // stop()
        if (fds[1].revents & POLLIN) {
            while (int(conns.size()) < kMaxConnections) {
                const int fd = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) break;
                Conn c;
                c.fd = fd;
                c.deadline = Clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
                conns.push_back(std::move(c));
            }
        }
        const auto now = Clock::now();
        for (std::size_t i = 0; i < conns.size(); ++i) {
            Conn& c = conns[i];
            // Connections just accepted have no pollfd yet, and one moved into a freed slot no
            // longer lines up with its own. The bounds and fd checks give both 0 events, and they
            // wait for the next round.
            const short revents = i + 2 < fds.size() && fds[i + 2].fd == c.fd ? fds[i + 2].revents : 0;
            bool done = false;
            if (!c.writing && (revents & (POLLIN | POLLHUP | POLLERR))) {
                char buf[1024];
                const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    done = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
                } else {
                    c.in.append(buf, std::size_t(n));
                    std::size_t end = c.in.find("\r\n\r\n");
                    if (end == std::string::npos) end = c.in.find("\n\n");
                    // A head that ends too late falls through to the 431 branch, since the buffer
                    // is then over the limit as well.
                    if (end != std::string::npos && end < kMaxRequestBytes) {
                        bool headOnly = false;
                        const HttpReply r = answerRequest(c.in.substr(0, end), routes_, headOnly);
                        finish(c, r, headOnly);
                    } else if (c.in.size() > kMaxRequestBytes) {
                        finish(c, plain(431, "request too large\n"), false);
                    }
                }
            } else if (c.writing && (revents & (POLLOUT | POLLHUP | POLLERR))) {
                // A send may take only part of the reply; `sent` lets the next round carry on from
                // there. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, which by default
                // ends the process.
                const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
                if (n > 0) c.sent += std::size_t(n);
                done = c.sent == c.out.size() || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
            }
            if (!done && now >= c.deadline) {
                if (!c.writing) {
                    // One try at telling it why; a client that reads nothing is closed either way.
                    const std::string r = wireReply(plain(408, "request timeout\n"), false);
                    [[maybe_unused]] ssize_t n = ::send(c.fd, r.data(), r.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                    refused_.fetch_add(1, std::memory_order_relaxed);
                }
                done = true;
            }
            if (done) {
                ::close(c.fd);
                // Order does not matter, so the last connection fills the gap, and --i makes the
                // loop visit it in this pass. At i = 0 the unsigned wrap is undone by ++i.
                conns[i] = std::move(conns.back());
                conns.pop_back();
                --i;
            }
        }
    }
}

}  // namespace ct::rooms::ops
