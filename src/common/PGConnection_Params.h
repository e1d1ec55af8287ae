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
    int pool_size = 3;
};

}  // namespace common::db
