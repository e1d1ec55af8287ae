#pragma once

#include <string>

#include "kit/Station.h"
#include "kit/SubApplication.h"

/// A partner's request for a station's prices or configuration, which is put to the station and answered with its
/// answer.
namespace tvgate::plug::kit {

enum class RelayKind {
    Forward,   ///< The station answers with the data. A refusal is an empty array.
    Callback,  ///< The station acknowledges, and pushes the data later. A refusal is {"err", "msg"}.
};

/// Checks the key and the station id, and finds the station.
Station relay_target(Exchange& call, const std::string& apikey, const std::string& station_id);

/// Posts the station key block, with the station id as the {label} of the log lines. Answers with the station's
/// status and JSON, or with `no_json` when it gave none.
void relay(Exchange& call, const Station& station, const StationCall& kind, const Sender& sender,
           const std::string& station_id, const Json& no_json);

void answer_relay_refusal(Exchange& call, RelayKind kind, const Refusal& refusal);

}  // namespace tvgate::plug::kit
