/*
 * Ties one node's metrics registry, health state, log sink and HTTP port together. The constructor
 * installs both routes, so they exist before start() can open the port; afterRound() and
 * beginDrain() then feed the health state and gauges that those routes read.
 */
#include "rooms/server/ops/node_ops.h"

#include "rooms/server/ops/json_log.h"
#include "rooms/server/shared_directory.h"

namespace ct::rooms::ops {

NodeOps::NodeOps(NodeOpsOptions options, std::string node)
    : options_(std::move(options)), node_(std::move(node)), metrics_(std::make_shared<ServerMetrics>(registry_)) {
    if (options_.logFormat == LogFormat::Json)
        log_ = std::make_shared<JsonLogSink>(node_, options_.logLevel);
    else
        log_ = std::make_shared<StderrLogSink>(options_.logLevel);
    http_.handle("/metrics", [this] { return HttpReply{200, "text/plain; version=0.0.4; charset=utf-8", registry_.render()}; });
    http_.handle("/healthz", [this] { return health_.reply(); });
}

NodeOps::~NodeOps() { http_.stop(); }  // before the registry and the directory it reads

void NodeOps::watchDirectory(std::shared_ptr<SharedDirectory> directory) {
    // Without a directory, directory_ stays empty and afterRound() leaves the directory gauge and
    // health at their initial good values.
    if (!directory) return;
    directory_ = directory;
    // The pointer goes in twice: once for its counters, once as the owner that keeps them alive.
    metrics_->watchDirectory(directory->counters(), directory);
}

bool NodeOps::start(std::string& error) {
    if (!options_.metricsPort) return true;
    return http_.start(options_.metricsBind, *options_.metricsPort, error);
}

void NodeOps::afterRound() {
    health_.beat();
    if (directory_) {
        const bool up = directory_->available();
        health_.setDirectoryReachable(up);
        metrics_->directoryAvailable.set(up ? 1 : 0);
    }
}

void NodeOps::beginDrain() {
    health_.setDraining();
    metrics_->draining.set(1);
}

void NodeOps::log(LogLevel level, std::string_view event, const std::string& message, std::vector<LogField> fields) {
    writeLog(*log_, level, event, message, std::move(fields));
}

}  // namespace ct::rooms::ops
