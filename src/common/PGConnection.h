#pragma once

#include <memory>

#include "common/PGConnection_Params.h"

struct pg_conn;

namespace common::db {

/// One libpq connection, which is closed when its last holder lets it go.
class PGConnection {
public:
    /// Throws `common::except::Exception` when the database cannot be reached.
    explicit PGConnection(PGConnection_Params params);

    [[nodiscard]] std::shared_ptr<pg_conn> connection() const { return handle_; }
    /// How long to wait for the server's next word on a statement, in milliseconds; -1 without a limit.
    [[nodiscard]] int silence_limit_ms() const;

    /// Opens the connection anew if the server has closed it, or its last user left it inside a transaction.
    /// Throws as the constructor does; the next call then tries again.
    void revive();

private:
    void open();

    PGConnection_Params params_;
    std::shared_ptr<pg_conn> handle_;
};

}  // namespace common::db
