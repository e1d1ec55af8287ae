#pragma once

#include <optional>
#include <vector>

#include "kit/SubApplication.h"

namespace tvgate::plug::norvata {

/// What "/price" and "/station" share: a list from the gateway's database, and two requests that go on to one station.
class StationDirectory : public kit::SubApplication {
protected:
    using SubApplication::SubApplication;

    /// The station numbers of the parameter "stationId"; nothing when it is empty.
    static std::optional<std::vector<int>> station_filter(const kit::Exchange& call);

    void get_forward_price();
    void get_callback_price();
    void get_forward_station();
    void get_callback_station();

private:
    struct Relay;
    void serve_relay(const Relay& relay);
};

}  // namespace tvgate::plug::norvata
