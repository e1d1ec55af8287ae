#pragma once

#include "tvgate-server/master.h"
#include "tvgate-server/sync/imports.h"

namespace tvgate {

/// "/sync": imports one node's stations, prices or products from the central database. The caller is answered as
/// soon as the run has begun; how it ended goes into the gateway database.
class sync : public master {
public:
    explicit sync(tvgate_server& server);

    [[nodiscard]] std::string url() const { return server().root("") + "/sync"; }

private:
    /// What the caller's company has configured for one import.
    struct Node {
        std::string root;
        int interval_seconds = 0;
        common::db::PGConnection_Params central;
    };

    void default_response() { context().answer(412); }
    void stations_sync() { serve(importing::kStations); }
    void prices_sync() { serve(importing::kPrices); }
    void products_sync() { serve(importing::kProducts); }

    void serve(const importing::Import& kind);
    [[nodiscard]] Node authorised_node(const importing::Import& kind, const common::log::Channel& log) const;
    /// The node's status record, once the gateway database has allowed a run and marked the node as busy.
    common::Json claim(const importing::Import& kind, const Node& node, const common::log::Channel& log);
};

}  // namespace tvgate
