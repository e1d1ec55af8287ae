#include "kit/relay.h"

namespace tvgate::plug::kit {

using common::except::require;

Station relay_target(Exchange& call, const std::string& apikey, const std::string& station_id) {
    require(!apikey.empty(), 401, "Ошибка авторизации");
    require(!station_id.empty(), 400, "Неверные даные в запросе");
    return Station::reach(call, ApiConfig::of_station(call, apikey, station_id), station_id);
}

void relay(Exchange& call, const Station& station, const StationCall& kind, const Sender& sender,
           const std::string& station_id, const Json& no_json) {
    const auto keys = station.keys.block(call.plugin);
    const auto outcome = deliver(call.plugin, station.delivery(kind, sender, keys, station_id));
    call.answer_json(outcome.status, outcome.answer.is_null() ? no_json : outcome.answer);
}

void answer_relay_refusal(Exchange& call, RelayKind kind, const Refusal& refusal) {
    const int status = refusal.response_code();
    call.answer_json(status,
                     kind == RelayKind::Forward ? Json::array() : Json{{"err", status}, {"msg", refusal.what()}});
}

}  // namespace tvgate::plug::kit
