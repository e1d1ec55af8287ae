#include "web/worker_pool.h"

#include "common/exceptions.h"
#include "common/log.h"
#include "common/secrets.h"

namespace web {
namespace {

const common::log::Channel kLog{"tvgate/web"};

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
    {
        const std::scoped_lock lock(mutex_);
        waiting_.push_back(std::move(call));
    }
    submitted_.notify_one();
}

void worker_pool::work() {
    for (;;) {
        std::unique_lock lock(mutex_);
        submitted_.wait(lock, [this] { return finishing_ || !waiting_.empty(); });
        if (waiting_.empty()) {
            return;
        }
        auto call = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        serve_safely(serve_, call);
    }
}

}  // namespace web
