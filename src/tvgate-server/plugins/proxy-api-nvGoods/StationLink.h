#pragma once

#include <string>

#include "Call.h"
#include "kit/Station.h"
#include "posts.h"

namespace tvgate::plug::nvgoods {

/// A kind of call to a station's goods service.
struct StationOperation {
    std::string (*url)(const std::string& station_url);
    const char* settings;  ///< The word in the names of its own settings: "send_fwd_<word>_timeout".
    const char* sending_line;
    const char* repeat_line;
    const char* no_answer;  ///< For a failure that the sender has no text for.
    int least_attempts = 0;
    bool reads_ip_fwd_protocol = true;
};

/// The station of a request, which the caller's key may reach.
struct StationLink {
    kit::ApiConfig config;
    kit::Station station;

    /// Checks the key and the station that `call` names.
    static StationLink open(Call& call);

    [[nodiscard]] const Json& payments() const { return common::_js::find(station.block, "Config.mapPayments"); }

    /// Posts `data`, with the keys and the station's id added. Any JSON is an answer, whatever its status; without
    /// one it refuses.
    Posted ask(const Call& call, const StationOperation& operation, Json data) const;
    /// The same, with the ids of the call's order added too.
    Posted ask_about_order(const Call& call, const StationOperation& operation, Json data) const;
};

}  // namespace tvgate::plug::nvgoods
