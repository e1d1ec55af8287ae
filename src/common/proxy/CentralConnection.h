#pragma once

#include "common/proxy/DataControlInterface.h"

namespace tvgate::data {

/// One request's own connection to the central database, open for as long as this object lives.
class CentralConnection {
public:
    /// Refuses with 500 when the database cannot be reached or does not pass the test.
    explicit CentralConnection(const common::db::PGConnection_Params& params);
    CentralConnection(const CentralConnection&) = delete;
    CentralConnection& operator=(const CentralConnection&) = delete;
    ~CentralConnection() { db_.db_finish(); }

    DataControlInterface& db() { return db_; }

private:
    DataControlInterface db_;
};

}  // namespace tvgate::data
