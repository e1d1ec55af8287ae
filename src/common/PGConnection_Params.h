#pragma once

#include <string>

namespace common::db {

/// How to reach a PostgreSQL database, and with how many connections.
struct PGConnection_Params {
    static constexpr int kDefaultPort = 5432;

    std::string dbuser;
    std::string dbpass;
    std::string dbname;
    std::string dbhost = "localhost";
    int dbport = kDefaultPort;
    int conn_timeout = 5;  ///< Seconds.
    /// Seconds that a statement may run. A server that stays silent on a statement for that long and `conn_timeout`
    /// more is given up. 0 or less: no limit.
    int query_timeout = 0;
    /// Backslashes in a plain '...' literal stand for themselves, whatever the server, database or role says.
    bool standard_conforming_strings = false;
    int pool_size = 3;
};

}  // namespace common::db
