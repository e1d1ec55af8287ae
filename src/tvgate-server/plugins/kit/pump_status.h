#pragma once

#include <chrono>
#include <string>

#include "kit/Station.h"

/// A station's "/ping": the live state of its pumps.
namespace tvgate::plug::kit {

constexpr auto kAllPumps = "_ALL_";

struct PumpQuestion {
    std::string apikey;
    std::string station_id;
    std::string column;  ///< A pump's number; empty or `kAllPumps` for all.

    /// From the query, or from a POST's form.
    static PumpQuestion of(const Exchange& call);
};

/// A station's "/ping", ready to be asked.
struct PumpSource {
    Station station;
    std::chrono::seconds timeout;

    /// Checks the question, the key and the station. Unlike `Station::reach`, it reads the configuration strictly.
    static PumpSource find(Exchange& call, const PumpQuestion& question);

    /// One GET. `lock_command` is left out when it is empty.
    [[nodiscard]] Reply ask(const common::log::Channel& log, const std::string& column,
                            const std::string& lock_command = {}) const;
};

/// One pump of a station's answer, in the partner's form; null when the station could not reach the pump.
Json _parse_output_trk_status(const Json& pump, const Json& station_block);

/// A station's whole answer in the partner's form: with status 201 it holds every pump under its number.
Json partner_pump_status(const Reply& reply, const Json& station_block);

}  // namespace tvgate::plug::kit
