#include "web/worker_pool.h"

#include "common/exceptions.h"
#include "common/log.h"
#include "common/secrets.h"

namespace web {
namespace {

const common::log::Channel kLog{"tvgate/web"};

/// Waking a thread costs more than a quick request does, so a few idle workers stay awake for a moment.
constexpr std::size_t kMaxWatchers = 3;
constexpr std::chrono::microseconds kWatchTime{100};

/// Whatever a handler does, its client gets an answer and the process lives.
void serve_safely(const worker_pool::handler& serve, context& call) {
    const common::secrets::Scope secrets;
    try {
        serve(call);
    } catch (...) {
        kLog.error("Необработанное исключение : {} : {} {}", common::except::current_text(), call.request().method(),
                   call.request().path());
        call.response() = {.status = 500};
    }
    call.complete_response();
}

}  // namespace

worker_pool::worker_pool(int threads, handler serve) : serve_(std::move(serve)) {
    try {
        for (int started = 0; started < threads; ++started) {
            threads_.emplace_back([this] { work(); });
        }
    } catch (...) {
        finish();
        throw;
    }
}

worker_pool::~worker_pool() {
    finish();
}

void worker_pool::finish() {
    {
        const std::scoped_lock lock(mutex_);
        finishing_ = true;
    }
    submitted_.notify_all();
    threads_.clear();
}

void worker_pool::submit(context call) {
    std::unique_lock lock(mutex_);
    waiting_.push_back(std::move(call));
    has_waiting_ = true;
    const bool needs_waking = waiting_.size() > watchers_;
    lock.unlock();
    if (needs_waking) {
        submitted_.notify_one();
    }
}

void worker_pool::work() {
    while (auto call = next_request()) {
        serve_safely(serve_, *call);
    }
}

/// Nothing once the pool is finishing and no request is left.
std::optional<context> worker_pool::next_request() {
    std::unique_lock lock(mutex_);
    if (waiting_.empty() && watchers_ < kMaxWatchers) {
        ++watchers_;
        lock.unlock();
        const auto until = std::chrono::steady_clock::now() + kWatchTime;
        while (!(has_waiting_ && lock.try_lock()) && std::chrono::steady_clock::now() < until) {
            // No yield here: on a busy machine, requests would wait for a watcher that has lost its turn.
        }
        if (!lock) {
            lock.lock();
        }
        --watchers_;
    }
    submitted_.wait(lock, [this] { return finishing_ || !waiting_.empty(); });
    if (waiting_.empty()) {
        return std::nullopt;
    }
    auto call = std::move(waiting_.front());
    waiting_.pop_front();
    has_waiting_ = !waiting_.empty();
    return call;
}

}  // namespace web
