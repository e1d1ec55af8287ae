#pragma once

#include <memory>

#include "web/options.h"
#include "web/worker_pool.h"

namespace web {

/// The listening socket and the I/O threads, which read whole requests and hand them to the workers. A client that is
/// idle or slow therefore holds no worker.
class listener {
public:
    /// Throws `std::runtime_error` when the address cannot be had.
    listener(const options& settings, worker_pool& workers);
    /// Stops accepting, closes the idle connections and waits until the others have their answers.
    ~listener();

private:
    class state;
    std::unique_ptr<state> state_;
};

}  // namespace web
