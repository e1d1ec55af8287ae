#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/json.h"

/// The JSON posts to stations and to the application's processing service: one sender, one settings chain, one loop.
namespace tvgate::plug::nvgoods {

using common::Json;

struct Posted {
    int status = 200;     ///< The peer's; or 502 for a failed transfer, 500 for one not started, 503 without a URL.
    Json answer{};        ///< Null unless the body is JSON.
    std::string error{};  ///< Why there is no status from the peer.
};

// One attempt. `parameters` holds "logger", "SendTimeout" (0 for no limit), "ip_protocol" and the body as "data".

/// To a station: the keys in the body also go into X-API-Key, and "x-request-id" into X-Request-ID.
Posted __forward_post_json(const std::string& url, const Json& parameters);
/// To the processing service, with the two headers that "headers" gives.
Posted __upstream_post_json(const std::string& url, const Json& parameters);

/// Blocks of "params", the most specific first. A name is looked for in all of them before the next name is.
struct SettingsChain {
    std::vector<const Json*> blocks;

    /// The first value that is not negative.
    [[nodiscard]] int amount(std::initializer_list<std::string> names, int fallback) const;
    /// The first value that is not 0.
    [[nodiscard]] int choice(std::initializer_list<std::string> names) const;
};

struct SendPlan {
    int timeout_seconds;
    int pause_seconds;
    int attempts;
    int ip_protocol;

    /// The sender's parameters, but for those of the headers.
    [[nodiscard]] Json parameters(const std::string& logger, Json data) const;
    /// For the log: " [2/5]".
    [[nodiscard]] std::string counter(int attempt) const;

    /// Runs `post` until it gives a status other than 500 and 502. The pause, and then `after_pause`, follow every
    /// failure, the last one too. Both get the number of the attempt. Without attempts the result is 200 and no answer.
    Posted run(const std::function<Posted(int)>& post, const std::function<void(int)>& after_pause = {}) const;
};

}  // namespace tvgate::plug::nvgoods
