#include "kit/Station.h"

#include <cmath>

#include "common/exceptions.h"
#include "common/secrets.h"

namespace tvgate::plug::kit {

using namespace common::_js;

StationKeys StationKeys::remembered(std::string apikey, std::string proxykey, std::string nodekey,
                                    std::string nodeapikey) {
    for (const auto* key : {&apikey, &proxykey, &nodekey, &nodeapikey}) {
        common::secrets::keep(*key);
    }
    return {std::move(apikey), std::move(proxykey), std::move(nodekey), std::move(nodeapikey)};
}

std::string StationKeys::list() const {
    return fmt::format("{},{},{},{}", apikey, proxykey, nodekey, nodeapikey);
}

Json StationKeys::block(const PluginRoot& plugin) const {
    return {{"appName", plugin.apiName()}, {"proxykey", proxykey}, {"nodekey", nodekey}, {"nodeapikey", nodeapikey}};
}

Station Station::checked(Exchange& call, const ApiConfig& config, const std::string& station_id,
                         std::string_view line_end) {
    Json record;
    int status = 0;
    std::string error;
    data::DataControlInterface::_check_StationRequest(config.apikey, station_id, config.document, record, status,
                                                      error);
    common::except::require_ok(status, error);
    call.log.debug("Данные проверки АЗС : {}{}", record, line_end);

    const auto text = [&](const char* name) { return _json_str_value(record, name); };
    return {.url = text("url"),
            .uuid = text("StationUUID"),
            .contract_uuid = text("ContractUUID"),
            .keys = StationKeys::remembered(config.apikey, text("proxykey"), text("nodekey"), text("nodeapikey")),
            .block = config.station_block(text("StationUUID"))};
}

Station Station::reach(Exchange& call, const ApiConfig& config, const std::string& station_id) {
    auto station = checked(call, config, station_id);
    require_station_url(station.url);
    return station;
}

std::string Station::endpoint(std::string_view path) const {
    return http::with_query(url + std::string(path), {{"apikey", keys.list()}});
}

Delivery Station::delivery(const StationCall& kind, const Sender& sender, const Json& body, std::string label) const {
    return {.sender = sender,
            .url = endpoint(kind.path),
            .body = body,
            .settings = kind.defaults.overridden_by(find(block, "params"), kind.settings).at_least_once(),
            .accepts = kind.accepts,
            .channel = kind.channel,
            .lines = kind.lines,
            .label = std::move(label),
            .answer_of_last_attempt = kind.answer_of_last_attempt};
}

std::vector<std::string> product_codes(const Json& list) {
    std::vector<std::string> codes;
    if (list.is_array()) {
        for (const auto& code : list) {
            if (code.is_number()) {
                codes.push_back(dump(std::trunc(code.get<double>())));
            }
        }
    }
    return codes;
}

void require_station_url(const std::string& url) {
    common::except::require(!url.empty(), 405, "Не указан URL АЗС для перенаправления запроса");
}

}  // namespace tvgate::plug::kit
