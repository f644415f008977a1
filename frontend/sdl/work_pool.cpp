/*
 * Runs queued jobs on worker threads that share three deques under one mutex: urgent_ goes first,
 * then ahead_, then queue_. A job is taken out under the lock but run with it released, so it may
 * submit more work itself. A thread waiting in help() takes jobs through runOneUrgent.
 */
#include "frontend/sdl/work_pool.h"

#include <algorithm>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace ct::sdl {

void lowerThisThreadsPriority() {
#ifdef __linux__
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
#endif
}

WorkPool::WorkPool(int threads) {
    if (threads < 1) threads = std::max(1, int(std::thread::hardware_concurrency()) - 1);
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkPool::~WorkPool() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so a worker about to sleep cannot miss the wake-up.
        stopping_ = true;
        urgent_.clear();
        ahead_.clear();
        queue_.clear();
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void WorkPool::run() {
    lowerThisThreadsPriority();
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !urgent_.empty() || !ahead_.empty() || !queue_.empty(); });
        if (stopping_) return;
        auto& from = !urgent_.empty() ? urgent_ : !ahead_.empty() ? ahead_ : queue_;
        std::function<void()> job = std::move(from.front());
        from.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

bool WorkPool::runOneUrgent(bool ahead) {
    std::unique_lock lock(mutex_);
    // Without `ahead`, an empty urgent_ is picked and the call returns false even if ahead_ holds
    // jobs.
    auto& from = !urgent_.empty() || !ahead ? urgent_ : ahead_;
    if (from.empty()) return false;
    std::function<void()> job = std::move(from.front());
    from.pop_front();
    lock.unlock();
    job();
    return true;
}

}  // namespace ct::sdl
