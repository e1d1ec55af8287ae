#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/proxy/station_address.h"
#include "kit/ApiConfig.h"
#include "kit/send_loop.h"

namespace tvgate::plug::kit {

/// Where a station's service is, from its block and the key block.
using data::locate_station;
using data::station_url;
using data::StationAddress;

/// The keys that go with a request to a station.
struct StationKeys {
    std::string apikey;
    std::string proxykey;  ///< The station proves itself with this when it calls back.
    std::string nodekey;
    std::string nodeapikey;

    /// The keys of a call to a station. They are kept out of the log for the rest of the request, since a station
    /// may quote them in its answer.
    static StationKeys remembered(std::string apikey, std::string proxykey, std::string nodekey,
                                  std::string nodeapikey);

    /// The forwarded key list: all four, joined by commas, empty ones included.
    [[nodiscard]] std::string list() const;
    /// The station key block: "appName" and the last three keys.
    [[nodiscard]] Json block(const PluginRoot& plugin) const;
};

/// A kind of POST to a station: a row of a plug-in's table.
struct StationCall {
    const char* path;
    const char* settings;  ///< The prefix of its send settings in the station's "params".
    SendSettings defaults{};
    bool (*accepts)(int status) = only_200;
    const char* channel;
    LoopLines lines;
    bool answer_of_last_attempt = false;  ///< As `Delivery`'s.
};

/// A station that a key may reach, and how.
struct Station {
    std::string url;
    std::string uuid;
    std::string contract_uuid;
    StationKeys keys;
    Json block;  ///< Its block of the API configuration, with "params" and "Config".

    /// Runs the data layer's station check and refuses as that does. The URL may still be empty.
    /// Its line in the log ends with `line_end`.
    static Station checked(Exchange& call, const ApiConfig& config, const std::string& station_id,
                           std::string_view line_end = {});
    /// The same, and refuses an empty URL with 405.
    static Station reach(Exchange& call, const ApiConfig& config, const std::string& station_id);

    /// The URL of `path`, with the key list as its query.
    [[nodiscard]] std::string endpoint(std::string_view path) const;
    /// A call of that kind, for `deliver`. It makes at least one attempt.
    [[nodiscard]] Delivery delivery(const StationCall& kind, const Sender& sender, const Json& body,
                                    std::string label) const;
};

/// A station's list of product codes, as texts. What is no number is skipped, and a fraction is cut off.
std::vector<std::string> product_codes(const Json& list);

/// Refuses with 405 when a station's URL is empty.
void require_station_url(const std::string& url);

}  // namespace tvgate::plug::kit
