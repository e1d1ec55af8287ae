#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "common/exceptions.h"
#include "kit/Station.h"

/// A station's "/ping": the live state of its pumps.
namespace tvgate::plug::kit {

constexpr auto kAllPumps = "_ALL_";

/// The names under which a partner puts its question.
struct PumpParameters {
    const char* apikey = "apikey";
    const char* station = "stationId";
    const char* pump = "columnId";
};

struct PumpQuestion {
    std::string apikey;
    std::string station_id;
    std::string column;  ///< A pump's number; empty or `kAllPumps` for all.

    /// From the query, or from a POST's form.
    static PumpQuestion of(const Exchange& call, const PumpParameters& names = {});
};

/// Why a configuration leads to no station: 404 for one that it does not list, else 405. A plug-in that has statuses
/// of its own for these catches this and goes by the reason.
struct StationUnavailable : common::except::ExceptionHTTP {
    enum class Reason { NotListed, NoSystemId, Disabled, NoAddress };

    StationUnavailable(const std::string& text, Reason why)
        : ExceptionHTTP(text, why == Reason::NotListed || why == Reason::NoSystemId ? 404 : 405), reason(why) {}

    Reason reason;
};

/// What comes of a station URL that is empty once its trailing '/' and ' ' are gone.
enum class EmptyUrl {
    Refused,  ///< 405 "Не указан URL АЗС для перенаправления запроса", as `Station::reach` does.
    Asked,  ///< The station is asked there all the same, and the transfer fails.
};

/// A station's "/ping", ready to be asked.
struct PumpSource {
    Station station;
    std::chrono::seconds timeout;

    /// Checks the question, the key and the station. Unlike `Station::reach`, it reads the configuration strictly.
    static PumpSource find(Exchange& call, const PumpQuestion& question, EmptyUrl empty_url = EmptyUrl::Refused);

    /// From a configuration that is already there. Throws `StationUnavailable`.
    static PumpSource of(const ApiConfig& config, const std::string& station_id, const common::_js::Reading& read,
                         EmptyUrl empty_url = EmptyUrl::Refused);

    /// One GET. `lock_command` is left out when it is empty.
    [[nodiscard]] Reply ask(const common::log::Channel& log, const std::string& column,
                            const std::string& lock_command = {}) const;
};

/// Logs the station's reply, and answers the partner with it in the partner's form.
void answer_pump_status(Exchange& call, const Reply& reply, const Json& station_block);

/// A route that asks a station for the state of its pumps, in a partner's words. Its lines are logged at level info,
/// those that it gives; "{station}" and "{pump}" stand for the question's station and pump, and "{status}" for the
/// station's status.
struct PumpStatusRoute {
    struct Lines {
        std::string_view received;  ///< Before anything is checked.
        std::string_view accepted;  ///< Once the key and the station have passed.
        std::string_view forwarded = "Перенаправление запроса на проверку доступности ТРК АЗС='{station}'";
        std::string_view answered;  ///< Once the station has answered.
        std::string_view passed;    ///< Once the partner has its answer.
    };

    PumpParameters names{};
    const char* channel = "/ping/forward";  ///< Of the call to the station.
    EmptyUrl empty_url = EmptyUrl::Refused;
    Lines lines;
    /// A plug-in's own step before the station is looked for. It gives the lock command for the station; empty for
    /// none.
    std::string (*lock_command)(Exchange& call, const PumpQuestion& question) = nullptr;
};

/// The steps of such a route, for `serve`: reads the question, checks it, the key and the station, asks the station
/// and answers with its reply in the partner's form. Refuses by throwing, as `PumpSource::find` does.
void serve_pump_status(Exchange& call, const PumpStatusRoute& route);

/// One pump of a station's answer, in the partner's form; null when the station could not reach the pump.
Json _parse_output_trk_status(const Json& pump, const Json& station_block);

}  // namespace tvgate::plug::kit
