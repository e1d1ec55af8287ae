#include "common/PGBackend.h"

#include <algorithm>

namespace common::db {

PGBackend::PGBackend(const PGConnection_Params& params) : pool_size_(std::max(params.pool_size, 1)) {
    for (int opened = 0; opened < pool_size_; ++opened) {
        free_.push_back(std::make_shared<PGConnection>(params));
    }
}

std::shared_ptr<PGConnection> PGBackend::connection() {
    std::unique_lock lock(mutex_);
    returned_.wait(lock, [this] { return !free_.empty(); });
    auto taken = std::move(free_.front());
    free_.pop_front();
    lock.unlock();

    try {
        taken->revive();
    } catch (...) {
        freeConnection(std::move(taken));
        throw;
    }
    return taken;
}

void PGBackend::freeConnection(std::shared_ptr<PGConnection> returned) {
    {
        const std::scoped_lock lock(mutex_);
        free_.push_back(std::move(returned));
    }
    returned_.notify_one();
}

std::size_t PGBackend::size() const {
    const std::scoped_lock lock(mutex_);
    return free_.size();
}

}  // namespace common::db
