#pragma once
// A redis-server of a test's own, on a free loopback port, with nothing saved to disk (and a
// password when given one). Tests that need it skip when the program is not installed
// (tools/install-deps.sh installs it).
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace ct::test {

class RedisProcess {
public:
    // `password`: the server asks for it (requirepass, written to a config file of its own).
    explicit RedisProcess(std::string password = "") : password_(std::move(password)) {}
    ~RedisProcess() {
        stop();
        if (!config_.empty()) ::unlink(config_.c_str());
    }
    RedisProcess(const RedisProcess&) = delete;
    RedisProcess& operator=(const RedisProcess&) = delete;

    static bool installed() { return std::system("command -v redis-server >/dev/null 2>&1") == 0; }

    // Starts on a free port (or the port it had before, for a restart). False when it did not answer.
    // A free port may be taken by another program before this one binds it: then another port,
    // unless it is a restart. Whoever answers must be this process, not another test's server.
    bool start() {
        const bool restart = port_ != 0;
        for (int attempt = 0; attempt < (restart ? 1 : 5); ++attempt) {
            if (!restart) port_ = freePort();
            if (!spawn()) return false;
            // A deadline, not a delay: a loaded machine may take seconds to start it.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < end) {
                if (waitpid(pid_, nullptr, WNOHANG) == pid_) {  // it gave up (the port was taken)
                    pid_ = -1;
                    break;
                }
                if (answers()) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (pid_ > 0) return false;  // alive but silent
        }
        return false;
    }
    // SIGKILL: gone at once, with everything it held.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    std::uint16_t port() const { return port_; }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

    static std::uint16_t freePort() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        close(fd);
        return ntohs(a.sin_port);
    }

private:
    bool spawn() {
        if (!password_.empty() && config_.empty()) {
            char path[] = "/tmp/ct-redis-XXXXXX";
            const int fd = mkstemp(path);
            if (fd < 0) return false;
            const std::string line = "requirepass " + password_ + "\n";
            const bool written = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
            ::close(fd);
            config_ = path;
            if (!written) return false;
        }
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // no Redis left running after a killed test
            const std::string port = std::to_string(port_);
            const int devnull = ::open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            if (!config_.empty())
                execlp("redis-server", "redis-server", config_.c_str(), "--port", port.c_str(), "--bind", "127.0.0.1", "--save",
                       "", "--appendonly", "no", "--dir", "/tmp", static_cast<char*>(nullptr));
            else
                execlp("redis-server", "redis-server", "--port", port.c_str(), "--bind", "127.0.0.1", "--save", "",
                       "--appendonly", "no", "--dir", "/tmp", static_cast<char*>(nullptr));
            _exit(127);
        }
        return true;
    }
    // The server on the port answers, and it is this process (its INFO names its process id).
    bool answers() const {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port_);
        const timeval patience{2, 0};  // whatever listens there might never answer
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (ok && !password_.empty()) {
            const std::string auth = "*2\r\n$4\r\nAUTH\r\n$" + std::to_string(password_.size()) + "\r\n" + password_ + "\r\n";
            ok = write(fd, auth.data(), auth.size()) == ssize_t(auth.size());
            char buf[16] = {};
            ok = ok && read(fd, buf, sizeof buf) > 0 && buf[0] == '+';
        }
        if (ok) {
            const char info[] = "INFO server\r\n";
            ok = write(fd, info, sizeof info - 1) == ssize_t(sizeof info - 1);
            const std::string key = "\r\nprocess_id:";
            std::string text;
            char buf[4096];
            auto whole = [&] {
                const std::size_t at = text.find(key);
                return at != std::string::npos && text.find("\r\n", at + key.size()) != std::string::npos;
            };
            for (ssize_t n; ok && !whole() && text.size() < (1 << 16) && (n = read(fd, buf, sizeof buf)) > 0;)
                text.append(buf, std::size_t(n));
            const std::string want = key + std::to_string(pid_) + "\r\n";
            ok = ok && text.find(want) != std::string::npos;
        }
        close(fd);
        return ok;
    }

    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    std::string password_;
    std::string config_;  // the config file holding the password
};

}  // namespace ct::test
