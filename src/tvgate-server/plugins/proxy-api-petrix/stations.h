#pragma once

#include <functional>
#include <string>

#include "errors.h"
#include "kit/contract.h"

namespace tvgate::plug::petrix {

/// How a failure is logged; that changes as a handler gets on.
struct FailureLog {
    const char* line = "{} :HTTP [{}]";  ///< Of the text and the status.
    bool shows_answer = false;
};

/// How a handler judges the contract of a key. The three differ in order, status and text.
struct KeyTest {
    const char* unknown_key;
    bool flags_first;  ///< Whether "disabled" is found before "incomplete".
    int incomplete_status;
    Code incomplete_code;

    [[nodiscard]] kit::Contract contract_of(kit::Exchange& call, const std::string& apikey) const;
};

/// The header X-API-Key. Refuses with 401 without one.
std::string partner_key(const kit::Exchange& call);

/// "/stations": the stations of the key's company and the companies below it.
class stations : public kit::SubApplication {
public:
    explicit stations(kit::PluginRoot& root);

private:
    void get_stations();

    // Stored data with the station's live state: station_state.cpp.
    void get_stations_id(const std::string& station_id);
    void get_station_column(const std::string& station_id, const std::string& column);

    // Requests that go on to the station: station_requests.cpp.
    struct Relay;
    void get_forward_station();
    void get_callback_station();
    void serve_relay(const Relay& relay);

    /// The frame of a handler whose refusals are the API's error object.
    void serve_api(const std::function<void(kit::Exchange&, FailureLog&)>& steps);
};

}  // namespace tvgate::plug::petrix
