#pragma once
// A few background threads, at a lower priority than the frame loop, for work whose result a later
// frame picks up (sprite pictures made at their exact size, pictures a frame needs all at once).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace ct::sdl {

class WorkPool {
public:
    // `threads` < 1: one fewer than the machine's cores (at least one).
    explicit WorkPool(int threads = 0);
    // Waits for the job in hand on each thread; jobs not started are dropped (their futures then
    // report a broken promise).
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // Runs `job` on a pool thread; the future holds its result. Urgent jobs (a frame waits for
    // them) start before the others; within each kind, in the order given.
    template <class F>
    auto submit(F job, bool urgent = false) -> std::future<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
        std::future<R> result = task->get_future();
        {
            std::lock_guard lock(mutex_);
            (urgent ? urgent_ : queue_).emplace_back([task] { (*task)(); });
        }
        wake_.notify_one();
        return result;
    }
    // Runs `job` on a pool thread after the urgent jobs and before the others: work for the next
    // frame (a growing card's next size), which a wait for this frame's urgent jobs leaves alone.
    template <class F>
    auto submitAhead(F job) -> std::future<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
        std::future<R> result = task->get_future();
        {
            std::lock_guard lock(mutex_);
            ahead_.emplace_back([task] { (*task)(); });
        }
        wake_.notify_one();
        return result;
    }
    // Waits for `f`, meanwhile running urgent jobs on the calling thread (at its own priority: the
    // pool's threads are behind the frame loop's, and a busy machine would keep them waiting);
    // `ahead`: jobs for the next frame too (the frame that waits for them has come).
    template <class T>
    void help(std::future<T>& f, bool ahead = false) {
        while (f.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            if (!runOneUrgent(ahead)) f.wait();
    }
    int threads() const { return int(threads_.size()); }

private:
    void run();
    bool runOneUrgent(bool ahead);
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> urgent_, ahead_, queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Lowers the calling thread's priority (nice 10): on a machine with few cores the frames come first.
void lowerThisThreadsPriority();

}  // namespace ct::sdl
