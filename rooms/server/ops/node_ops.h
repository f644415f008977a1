#pragma once
// NodeOps: everything an operator sees of one room node, set up in one place by the server app:
// the metrics registry and the server's observer that fills it, /healthz, the HTTP port that
// serves both, and the log sink (text or JSON lines).
//
//   NodeOps ops(options, config.serverName);
//   config.log = ops.logSink();  config.observer = ops.observer();
//   RoomServer server(config); server.open(...);
//   ops.start(error);                 // the HTTP port, when options.metricsPort is set
//   loop: server.poll(5); ops.afterRound();
//   first signal: server.beginDrain(); ops.beginDrain();
#include <memory>
#include <optional>
#include <string>

#include "rooms/protocol/log_sink.h"
#include "rooms/server/ops/http_endpoint.h"
#include "rooms/server/ops/metrics.h"
#include "rooms/server/ops/server_metrics.h"

namespace ct::rooms {
class SharedDirectory;
}

namespace ct::rooms::ops {

enum class LogFormat { Text, Json };

struct NodeOpsOptions {
    std::optional<std::uint16_t> metricsPort;  // none: no HTTP port
    std::string metricsBind = "127.0.0.1";
    LogFormat logFormat = LogFormat::Text;
    LogLevel logLevel = LogLevel::Info;
    double drainSeconds = 30;
};

class NodeOps {
public:
    NodeOps(NodeOpsOptions options, std::string node);
    ~NodeOps();

    const NodeOpsOptions& options() const { return options_; }
    std::shared_ptr<LogSink> logSink() const { return log_; }
    std::shared_ptr<ServerMetrics> observer() const { return metrics_; }
    Registry& registry() { return registry_; }
    NodeHealth& health() { return health_; }
    // Reports the shared directory's figures and health (call before start()).
    void watchDirectory(std::shared_ptr<SharedDirectory> directory);

    // Opens the HTTP port (nothing to do without one). False with `error` when it cannot be had.
    bool start(std::string& error);
    std::uint16_t metricsPort() const { return http_.port(); }
    // After every poll round, on the server's thread.
    void afterRound();
    // The node has begun to drain: /healthz answers 503 from now on.
    void beginDrain();

    // One line through the log sink, from the app.
    void log(LogLevel level, std::string_view event, const std::string& message, std::vector<LogField> fields = {});

private:
    NodeOpsOptions options_;
    std::string node_;
    Registry registry_;
    std::shared_ptr<ServerMetrics> metrics_;
    NodeHealth health_;
    HttpEndpoint http_;
    std::shared_ptr<LogSink> log_;
    std::shared_ptr<SharedDirectory> directory_;
};

}  // namespace ct::rooms::ops
