#pragma once
// A blocking loopback HTTP/1.x client for tests: sends raw bytes, reads the answer to the end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace ct::test {

inline int connectLoopback(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

// Everything the peer sends until it closes, or until `timeoutMs` passes without a byte.
inline std::string readAll(int fd, int timeoutMs = 5000) {
    std::string out;
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) break;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.append(buf, std::size_t(n));
    }
    return out;
}

struct HttpAnswer {
    int status = 0;  // 0: no answer
    std::string head, body;
};

inline HttpAnswer httpRaw(std::uint16_t port, const std::string& request) {
    HttpAnswer a;
    const int fd = connectLoopback(port);
    if (fd < 0) return a;
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    const std::string all = readAll(fd);
    close(fd);
    const std::size_t end = all.find("\r\n\r\n");
    if (all.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return a;
    a.status = std::atoi(all.c_str() + 9);
    a.head = all.substr(0, end);
    a.body = all.substr(end + 4);
    return a;
}

inline HttpAnswer httpGet(std::uint16_t port, const std::string& path) {
    return httpRaw(port, "GET " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
}

}  // namespace ct::test
