#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "web/context.h"

namespace web {

/// The threads that run handlers. A connection has at most one request waiting, which bounds the queue.
class worker_pool {
public:
    using handler = std::function<void(context&)>;

    worker_pool(int threads, handler serve);
    /// Lets every request that was submitted finish.
    ~worker_pool();

    void submit(context call);

private:
    void work();
    std::optional<context> next_request();
    void finish();

    handler serve_;
    std::mutex mutex_;
    std::condition_variable submitted_;
    std::deque<context> waiting_;
    std::atomic<bool> has_waiting_ = false;
    std::size_t watchers_ = 0;  ///< Workers that are watching `has_waiting_`, and need no waking.
    bool finishing_ = false;
    std::vector<std::jthread> threads_;
};

}  // namespace web
