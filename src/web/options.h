#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "common/json.h"
#include "common/log.h"

namespace web {

/// What the configuration file says about the service itself.
struct options {
    std::string ip = "127.0.0.1";
    int port = 8080;
    int worker_threads = 16;
    std::chrono::seconds timeout{30};  ///< How long a client may stay silent, or take for a head or a line.
    std::size_t body_limit_bytes = std::size_t{1024} * 1024;
    common::log::Settings logging;

    /// Throws `std::runtime_error`, naming the key, for a value that cannot be meant.
    static options from(const common::Json& settings);
};

/// The configuration file: a JSON object, in which comments are allowed. Throws `std::runtime_error`.
common::Json read_settings(const std::string& file);

}  // namespace web
