#pragma once
// A redis-server of a test's own, on a free loopback port, with nothing saved to disk (and a
// password when given one). Tests that need it skip when the program is not installed
// (tools/install-deps.sh installs it).
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/prctl.h>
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
    bool start() {
        if (port_ == 0) port_ = freePort();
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
        for (int i = 0; i < 200; ++i) {
            if (answers()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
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
    bool answers() const {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port_);
        bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (ok && !password_.empty()) {
            const std::string auth = "*2\r\n$4\r\nAUTH\r\n$" + std::to_string(password_.size()) + "\r\n" + password_ + "\r\n";
            ok = write(fd, auth.data(), auth.size()) == ssize_t(auth.size());
            char buf[16] = {};
            ok = ok && read(fd, buf, sizeof buf) > 0 && buf[0] == '+';
        }
        if (ok) {
            const char ping[] = "PING\r\n";
            ok = write(fd, ping, sizeof ping - 1) == ssize_t(sizeof ping - 1);
            char buf[16] = {};
            ok = ok && read(fd, buf, sizeof buf) > 0 && buf[0] == '+';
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
