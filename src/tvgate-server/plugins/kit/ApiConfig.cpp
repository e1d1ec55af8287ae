#include "kit/ApiConfig.h"

#include "common/exceptions.h"
#include "common/text.h"

namespace tvgate::plug::kit {

using common::except::require;
using common::except::require_ok;
using namespace common::_js;

ApiConfig ApiConfig::of_key(Exchange& call, const std::string& apikey, std::string_view refusal) {
    ApiConfig config{.apikey = apikey, .document = {}};
    require_ok(call.db.getKeyParams(apikey, "", config.document, call.plugin.apiName()), refusal);
    return config;
}

ApiConfig ApiConfig::of_station(Exchange& call, const std::string& apikey, const std::string& station_id,
                                std::string_view refusal) {
    ApiConfig config{.apikey = apikey, .document = {}};
    require_ok(call.db.getStationParams(apikey, station_id, config.document, call.plugin.apiName()), refusal);
    return config;
}

const Json& ApiConfig::station_block(const std::string& uuid) const {
    return find(key_block(), "StationIds." + uuid);
}

std::string ApiConfig::partner_base_url() const {
    auto url = common::_str::without_trailing_slashes(_json_str_value(params(), "upstream_baseurl"));
    require(!url.empty(), 405, "Не указан базовый URL процессинга приложения");
    return url;
}

bool ApiConfig::owns(const Json& order) const {
    const auto contract = _json_str_value(order, "ContractUUID");
    return contract.empty() || contract == _json_str_value(key_block(), "ContractId");
}

}  // namespace tvgate::plug::kit
