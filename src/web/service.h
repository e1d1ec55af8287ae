#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "common/json.h"
#include "web/application_pool.h"
#include "web/options.h"

namespace web {

/// The HTTP service: its settings, and while it runs, its socket, its workers and their root applications.
class service {
public:
    /// Throws `std::runtime_error` for settings that cannot be meant.
    explicit service(common::Json settings);
    ~service();

    /// The whole configuration file.
    [[nodiscard]] const common::Json& settings() const { return settings_; }
    [[nodiscard]] const web::options& options() const { return options_; }
    /// Since the service was made; a restart does not reset it.
    [[nodiscard]] std::chrono::seconds uptime() const;

    /// Listens and serves on threads of its own. Throws `std::runtime_error` when the address cannot be had.
    void start(application_pool::factory make_root);

    /// Accepts nothing new, waits for every handler, work after its answer included, and drops the root applications.
    void stop();

private:
    struct running;

    common::Json settings_;
    web::options options_;
    std::chrono::steady_clock::time_point made_at_ = std::chrono::steady_clock::now();
    std::unique_ptr<running> running_;
};

}  // namespace web
