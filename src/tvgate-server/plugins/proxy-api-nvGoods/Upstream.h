#pragma once

#include <string>

#include "Call.h"
#include "posts.h"

namespace tvgate::plug::nvgoods {

/// The application's processing service, which is told when an order's state changes.
struct Upstream {
    /// Below the handler's own log channel.
    struct Channels {
        const char* loop;
        const char* sender;
    };

    std::string url;
    SendPlan plan;

    /// Refuses with 405 when the key names none.
    static Upstream of(const kit::ApiConfig& config);

    /// The outcome is only logged, where the order's state is called `state`.
    void notify(const Call& call, const Channels& channels, Json notice, const std::string& state) const;
};

}  // namespace tvgate::plug::nvgoods
