#pragma once

#include <string>
#include <string_view>

#include "kit/Exchange.h"

namespace tvgate::plug::kit {

/// What the gateway database says about one API key.
struct ApiConfig {
    std::string apikey;
    Json document;  ///< As the look-ups give it: the key block, under the key's own name.

    /// The key alone, without its stations. Refuses with the look-up's status and `refusal`.
    static ApiConfig of_key(Exchange& call, const std::string& apikey, std::string_view refusal);
    /// With one station and its "Config". Refuses with the look-up's status and `refusal`.
    static ApiConfig of_station(Exchange& call, const std::string& apikey, const std::string& station_id,
                                std::string_view refusal = "Ошибка запроса параметров АЗС");

    [[nodiscard]] const Json& key_block() const { return common::_js::find(document, apikey); }
    [[nodiscard]] const Json& params() const { return common::_js::find(key_block(), "params"); }
    [[nodiscard]] const Json& station_block(const std::string& uuid) const;
    [[nodiscard]] std::string service_id() const { return common::_js::_json_str_value(key_block(), "api.Id"); }

    /// Where the partner's back-end is, without trailing slashes. Refuses with 405 when that is not set.
    [[nodiscard]] std::string partner_base_url() const;
    /// False for a stored order that names another contract than this key's.
    [[nodiscard]] bool owns(const Json& order) const;
};

}  // namespace tvgate::plug::kit
