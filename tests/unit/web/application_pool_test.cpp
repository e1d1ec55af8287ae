#include "web/application_pool.h"

#include <future>

#include <gmock/gmock.h>

#include "web/service.h"

namespace web {
namespace {

class Root : public application {
public:
    Root(web::service& owner, bool complete) : application(owner), complete_(complete) {}
    [[nodiscard]] bool is_complete() const override { return complete_; }

private:
    bool complete_;
};

class ApplicationPool : public testing::Test {
protected:
    service owner{common::Json::object()};
    std::atomic<bool> database_is_up = true;
    std::atomic<int> made = 0;
    application_pool pool{[this] {
        auto root = std::make_unique<Root>(owner, database_is_up);
        ++made;
        made.notify_all();
        return root;
    }};
};

TEST_F(ApplicationPool, LendsTheOneFreedLast) {
    const application* freed_last = nullptr;
    {
        const auto first = pool.acquire();
        const auto second = pool.acquire();
        freed_last = first.operator->();
    }
    EXPECT_EQ(pool.acquire().operator->(), freed_last);
    EXPECT_EQ(made, 2);
}

TEST_F(ApplicationPool, ReusesAStandInBetweenTries) {
    database_is_up = false;
    for (int request = 0; request < 1000; ++request) {
        EXPECT_FALSE(pool.acquire()->is_complete());
    }
    EXPECT_LT(made, 100);
}

TEST_F(ApplicationPool, WaitsForABusyCompleteOneRatherThanLendAStandIn) {
    std::future<bool> waiting;
    {
        const auto busy = pool.acquire();
        database_is_up = false;
        waiting = std::async(std::launch::async, [this] { return pool.acquire()->is_complete(); });
        made.wait(1);
    }
    EXPECT_TRUE(waiting.get());
}

}  // namespace
}  // namespace web
