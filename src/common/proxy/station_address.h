#pragma once

#include <string>

#include "common/json.h"

namespace tvgate::data {

struct StationAddress {
    enum class Fault { None, NoHost, NoPath };

    std::string url{};
    Fault fault = Fault::None;
};

/// Where a station's service is: the station block's "params.url", or else a URL from its "ssl", "host", "port" and
/// "path", with the key block's "peer_port" and "peer_root" as defaults. Without trailing slashes, so it may be empty.
StationAddress locate_station(const common::Json& key_block, const common::Json& station_block,
                              const common::_js::Reading& read);

/// The same, but refuses with 405 when host or path is missing.
std::string station_url(const common::Json& key_block, const common::Json& station_block,
                        const common::_js::Reading& read);

}  // namespace tvgate::data
