#pragma once
// A test network of separate hosts on this machine: network namespaces joined by a bridge. A hub
// namespace holds the bridge (and the hub's own address, 10.77.0.1); each host is a namespace of
// its own with one veth pair to the bridge and an address 10.77.0.<10+k>. Nothing is routed to or
// from the machine's own namespace, so traffic stays among the namespaces this test made.
//
// Needs root and iproute2 (`ip netns`); unavailable() says why not, for a clean skip. Namespace
// names carry the test process's id, so runs never meet; namespaces left by a run that was killed
// (its process gone) are removed, with whatever still runs in them, before a new network is made.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace ct::test {

class TestNetwork {
public:
    static constexpr const char* kPrefix = "ctnet-";
    static constexpr const char* kHubAddress = "10.77.0.1";

    TestNetwork() {
        std::random_device rd;
        tag_ = std::string(kPrefix) + std::to_string(getpid()) + "-" + std::to_string(rd() % 100000);
    }
    ~TestNetwork() { down(); }
    TestNetwork(const TestNetwork&) = delete;
    TestNetwork& operator=(const TestNetwork&) = delete;

    // Why this machine cannot make one ("" when it can): not root, no `ip`, or namespaces refused.
    static std::string unavailable() {
        if (geteuid() != 0) return "network namespaces need root";
        if (ipPath().empty()) return "iproute2's ip is not installed";
        const std::string probe = std::string(kPrefix) + std::to_string(getpid()) + "-probe";
        if (!run({"netns", "add", probe})) return "ip netns add was refused (no namespaces in this sandbox?)";
        run({"netns", "del", probe});
        return "";
    }

    // Removes the namespaces of earlier runs whose process is gone, then makes the hub and one
    // namespace per host name. False with `error` naming the step that failed.
    bool up(const std::vector<std::string>& hosts, std::string& error) {
        removeStale();
        const std::string hub = ns("hub");
        auto step = [&](std::vector<std::string> args) {
            if (run(args)) return true;
            std::string line = "ip";
            for (const std::string& a : args) line += " " + a;
            error = "failed: " + line;
            return false;
        };
        if (!step({"netns", "add", hub})) return false;
        made_.push_back(hub);
        if (!step({"-n", hub, "link", "set", "lo", "up"}) ||
            !step({"-n", hub, "link", "add", "br0", "type", "bridge", "forward_delay", "0"}) ||
            !step({"-n", hub, "addr", "add", std::string(kHubAddress) + "/24", "dev", "br0"}) ||
            !step({"-n", hub, "link", "set", "br0", "up"}))
            return false;
        for (std::size_t k = 0; k < hosts.size(); ++k) {
            const std::string n = ns(hosts[k]), port = "port" + std::to_string(k);
            if (!step({"netns", "add", n})) return false;
            made_.push_back(n);
            addresses_.push_back(hosts[k]);
            if (!step({"-n", n, "link", "set", "lo", "up"}) ||
                !step({"-n", n, "link", "add", "eth0", "type", "veth", "peer", "name", port, "netns", hub}) ||
                !step({"-n", n, "addr", "add", address(hosts[k]) + "/24", "dev", "eth0"}) ||
                !step({"-n", n, "link", "set", "eth0", "up"}) ||
                !step({"-n", hub, "link", "set", port, "master", "br0"}) ||
                !step({"-n", hub, "link", "set", port, "up"}))
                return false;
        }
        return true;
    }

    // The namespace of a host ("hub" for the bridge's own).
    std::string ns(const std::string& host) const { return tag_ + "-" + host; }
    // A host's address on the bridge.
    std::string address(const std::string& host) const {
        for (std::size_t k = 0; k < addresses_.size(); ++k)
            if (addresses_[k] == host) return "10.77.0." + std::to_string(10 + k);
        return kHubAddress;
    }
    // The start of a command line that runs a program inside a host's namespace.
    std::vector<std::string> launcher(const std::string& host) const { return {ipPath(), "netns", "exec", ns(host)}; }

    // Ends whatever still runs in this network's namespaces and deletes them.
    void down() {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) remove(*it);
        made_.clear();
    }

    static std::string ipPath() {
        for (const char* p : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
            if (access(p, X_OK) == 0) return p;
        return "";
    }

private:
    // Runs `ip args...` quietly; true when it exited 0.
    static bool run(const std::vector<std::string>& args, std::string* out = nullptr) {
        const std::string ip = ipPath();
        if (ip.empty()) return false;
        int pipefd[2] = {-1, -1};
        if (out && pipe(pipefd) != 0) return false;
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 2);
                if (!out) dup2(null, 1);
            }
            if (out) {
                dup2(pipefd[1], 1);
                close(pipefd[0]);
                close(pipefd[1]);
            }
            std::vector<char*> argv{const_cast<char*>(ip.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(ip.c_str(), argv.data());
            _exit(127);
        }
        if (out) {
            close(pipefd[1]);
            char buf[512];
            ssize_t n;
            while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out->append(buf, std::size_t(n));
            close(pipefd[0]);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // Kills what runs in a namespace, then deletes it (its veth pairs go with it).
    static void remove(const std::string& name) {
        std::string pids;
        run({"netns", "pids", name}, &pids);
        std::istringstream in(pids);
        for (pid_t p; in >> p;)
            if (p > 0) kill(p, SIGKILL);
        run({"netns", "del", name});
    }

    // Namespaces named by a test process that no longer runs.
    static void removeStale() {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/run/netns", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(kPrefix, 0) != 0) continue;
            const pid_t owner = pid_t(std::atol(name.c_str() + std::string(kPrefix).size()));
            if (owner <= 0 || owner == getpid()) continue;
            if (kill(owner, 0) == 0 || errno != ESRCH) continue;  // its test still runs
            remove(name);
        }
    }

    std::string tag_;
    std::vector<std::string> made_;      // namespaces, in the order made
    std::vector<std::string> addresses_; // host names, by their index on the bridge
};

}  // namespace ct::test
