#include "web/service.h"

#include "web/listener.h"
#include "web/worker_pool.h"

namespace web {

/// Destroyed in reverse: first the connections end, then the handlers, then their applications.
struct service::running {
    application_pool applications;
    worker_pool workers;
    listener http;

    running(const web::options& options, application_pool::factory make_root)
        : applications(std::move(make_root)),
          workers(options.worker_threads,
                  [this](context& call) { applications.acquire()->main(call, call.request().path()); }),
          http(options, workers) {}
};

service::service(common::Json settings) : settings_(std::move(settings)), options_(web::options::from(settings_)) {}

service::~service() = default;

std::chrono::seconds service::uptime() const {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::steady_clock::now() - made_at_);
}

void service::start(application_pool::factory make_root) {
    running_ = std::make_unique<running>(options_, std::move(make_root));
}

void service::stop() {
    running_.reset();
}

}  // namespace web
