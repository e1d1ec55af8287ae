#include "web/application_pool.h"

namespace web {
namespace {

constexpr std::chrono::seconds kRetryInterval{1};

}  // namespace

application_pool::lease application_pool::acquire() {
    std::unique_lock lock(mutex_);
    while (free_.empty()) {
        if (!growing_ && clock::now() >= next_try_) {
            grow(lock);
        } else if (complete_count_ == 0 && stand_in_) {
            return {*this, std::move(stand_in_)};
        } else if (growing_) {
            changed_.wait(lock);
        } else {
            changed_.wait_until(lock, clock::time_point(next_try_));
        }
    }
    auto last_freed = std::move(free_.back());
    free_.pop_back();
    return {*this, std::move(last_freed)};
}

void application_pool::grow(std::unique_lock<std::mutex>& lock) {
    growing_ = true;
    lock.unlock();
    std::unique_ptr<application> made;
    std::exception_ptr failure;
    try {
        made = make_();
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    growing_ = false;
    changed_.notify_all();

    if (failure) {
        std::rethrow_exception(failure);
    }
    if (made->is_complete()) {
        ++complete_count_;
        free_.push_back(std::move(made));
        stand_in_.reset();
    } else {
        next_try_ = clock::now() + kRetryInterval;
        stand_in_ = complete_count_ == 0 ? std::move(made) : nullptr;
    }
}

void application_pool::take_back(std::unique_ptr<application> returned) {
    {
        const std::scoped_lock lock(mutex_);
        if (returned->is_complete()) {
            free_.push_back(std::move(returned));
        } else if (complete_count_ == 0 && !stand_in_) {
            stand_in_ = std::move(returned);
        }
    }
    changed_.notify_one();
}

}  // namespace web
