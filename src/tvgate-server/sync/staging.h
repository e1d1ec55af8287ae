#pragma once

#include <string>

#include "common/proxy/DataControlInterface.h"
#include "tvgate-server/sync/imports.h"

/// The gateway database's staging tables, where central rows wait for their sync procedure.
namespace tvgate::importing {

/// Refuses with 500, and raises an alert on `log`, while there is no gateway database.
void require_database(const data::DataControlInterface& db, const common::log::Channel& log);

/// Removes a node's rows up to a sync date. Returns an HTTP status, and logs a failure.
int _clear_temp_data(data::DataControlInterface& db, const Import& kind, const std::string& root,
                     const std::string& sync_date);

/// Stores an array of central rows, each by itself, so that a rejected row costs no other. Returns how many went in.
int _load_temp_data(data::DataControlInterface& db, const Import& kind, const common::Json& rows,
                    const common::log::Channel& log);

}  // namespace tvgate::importing
