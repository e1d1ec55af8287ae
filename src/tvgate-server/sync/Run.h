#pragma once

#include <optional>
#include <string>

#include "common/proxy/CentralConnection.h"
#include "tvgate-server/sync/imports.h"

namespace tvgate::importing {

/// A stored function's object, which it may have wrapped in an array.
common::Json first_of(const common::Json& value);

/// One run of an import. It owns the node's "busy" mark: however it ends, its status record goes back to the gateway
/// database, once, and says "failed" unless the sync procedure has said otherwise.
class Run {
public:
    /// `record` is what `get_syncdata` gave when it allowed the run.
    Run(const Import& kind, data::DataControlInterface& gateway, const common::log::Channel& log, common::Json record);
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run();

    /// Refuses with 500 when the central database cannot be reached.
    void connect(const common::db::PGConnection_Params& central) { central_.emplace(central); }
    /// The five steps: clear, fetch, stage, apply, record. Call it after `connect`.
    void carry_out(const Filters& filters);

private:
    enum class Outcome { Failed = 0, Succeeded = 1, Unclear = 2 };

    void clear();
    /// An array of at least one row.
    common::Json fetch(const Filters& filters);
    int stage(const common::Json& rows);
    /// What the sync procedure reported; nothing when it did not run to its end.
    std::optional<Outcome> apply();
    void finish(std::optional<Outcome> reported, int loaded);

    /// The number of rows; nothing for a failed query, which is logged.
    std::optional<int> select(data::DataControlInterface& db, const data::Query& query, common::Json& value) const;
    void log_result(const common::Json& result, Outcome outcome) const;
    void write_back(Outcome outcome) noexcept;

    const Import& kind_;
    data::DataControlInterface& gateway_;
    const common::log::Channel& log_;
    common::Json record_;
    std::string root_;
    std::string sync_date_;
    std::optional<data::CentralConnection> central_;
    bool written_back_ = false;
};

}  // namespace tvgate::importing
