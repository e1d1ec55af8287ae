#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "web/application.h"

namespace web {

/// Root applications, made on demand and lent to one request at a time; the one freed last is lent first.
///
/// One that came up incomplete (without its database, say) is only a stand-in. It serves while no complete one exists,
/// free or busy, and a replacement is tried at most once a second. So a server that started before its database
/// recovers by itself, and a database that takes no more connections makes requests wait rather than fail.
class application_pool {
public:
    using factory = std::function<std::unique_ptr<application>()>;

    /// An application that goes back to the pool.
    class lease {
    public:
        lease(application_pool& pool, std::unique_ptr<application> lent) : pool_(pool), lent_(std::move(lent)) {}
        lease(const lease&) = delete;
        lease& operator=(const lease&) = delete;
        ~lease() { pool_.take_back(std::move(lent_)); }

        application* operator->() const { return lent_.get(); }

    private:
        application_pool& pool_;
        std::unique_ptr<application> lent_;
    };

    explicit application_pool(factory make) : make_(std::move(make)) {}

    /// Throws what the factory throws.
    lease acquire();

private:
    using clock = std::chrono::steady_clock;

    void grow(std::unique_lock<std::mutex>& lock);
    void take_back(std::unique_ptr<application> returned);

    factory make_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<application>> free_;
    std::unique_ptr<application> stand_in_;
    int complete_count_ = 0;
    /// One is made at a time, so that two cannot each get half of the database's last connections.
    bool growing_ = false;
    clock::time_point next_try_;
};

}  // namespace web
