#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "common/PGConnection.h"

namespace common::db {

/// A fixed number of connections, handed out first in, first out. Any number of threads may share it.
class PGBackend {
public:
    /// Opens every connection, at least one. Throws `common::except::Exception` when one does not open.
    explicit PGBackend(const PGConnection_Params& params);

    /// Waits for a free connection and reopens it if it has died; throws when that fails. Prefer `PGLease`.
    std::shared_ptr<PGConnection> connection();
    void freeConnection(std::shared_ptr<PGConnection> returned);

    [[nodiscard]] int pool_size() const { return pool_size_; }
    /// The number of free connections.
    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] bool is_empty() const { return size() == 0; }

private:
    mutable std::mutex mutex_;
    std::condition_variable returned_;
    std::deque<std::shared_ptr<PGConnection>> free_;
    int pool_size_;
};

/// A connection that goes back to its pool on every path.
class PGLease {
public:
    explicit PGLease(PGBackend& pool) : pool_(pool), connection_(pool.connection()) {}
    PGLease(const PGLease&) = delete;
    PGLease& operator=(const PGLease&) = delete;
    ~PGLease() { pool_.freeConnection(std::move(connection_)); }

    [[nodiscard]] pg_conn* handle() const { return connection_->connection().get(); }
    [[nodiscard]] int silence_limit_ms() const { return connection_->silence_limit_ms(); }

private:
    PGBackend& pool_;
    std::shared_ptr<PGConnection> connection_;
};

}  // namespace common::db
