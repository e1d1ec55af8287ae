#include "StationLink.h"

#include "kit/Station.h"

namespace tvgate::plug::nvrx {

using namespace common::_js;

namespace {

constexpr int kDefaultTimeoutSeconds = 20;

std::string url_of(const ApiConfig& config, const Json& station) {
    require(_json_bool_value(station, "Enable", false) && _json_bool_value(station, "params.Enable", false), 405,
            Code::notAcceptable, "АЗС отключена от системы");
    auto address = kit::locate_station(config.key_block(), station, kLenient);
    require(address.fault != kit::StationAddress::Fault::NoHost, 405, Code::badValue,
            "Не указан URL АЗС для перенаправления запроса (отсутствует ip адрес АЗС)");
    require(address.fault != kit::StationAddress::Fault::NoPath, 405, Code::notAcceptable,
            "Не указан URL АЗС для перенаправления запроса (отсутствует путь сервисов АЗС)");
    return std::move(address.url);
}

int timeout_in(const Json& block, int fallback) {
    return _json_int_value(block, "params.send_nvrxdump_timeout", fallback);
}

}  // namespace

StationLink::StationLink(const ApiConfig& config, const Json& station)
    : url_(url_of(config, station)),
      keys_(kit::StationKeys::remembered(config.apikey, _json_str_value(config.params(), "proxykey"),
                                         _json_str_value(station, "params.nodekey"),
                                         _json_str_value(station, "params.nodeapikey"))),
      timeout_(timeout_in(station, timeout_in(config.key_block(), kDefaultTimeoutSeconds))) {}

kit::Reply StationLink::__forward_post_request(const Exchange& call, const char* channel, std::string_view path,
                                               const StationQuery& query) const {
    Json body{{"appname", call.plugin.apiName()}, {"peerkey", keys_.proxykey}, {"nodekey", keys_.nodekey},
              {"nodeapikey", keys_.nodeapikey},   {"q", query.lines},          {"qparam", query.request}};
    set_unless_empty(body, "type", query.type);
    const auto url =
        http::with_query(url_ + http::encode(path, "/"),
                         {{"apikey", fmt::format("{},{},{}", keys_.proxykey, keys_.nodekey, keys_.nodeapikey)}});
    const auto limit = timeout_.count() == 0 ? http::kNoTimeLimit : timeout_;
    return kit::Sender{.channel = channel, .abridges_log = true}.post(call.plugin, url, body, limit);
}

void relay(Exchange& call, kit::Reply reply) {
    if (reply.text.empty()) {
        reply.text = dump(Failure(reply.status, Code::nullData, "Ошибка получения данных с АЗС").body());
    }
    call.response().content_type = "application/json";
    call.answer(reply.status, std::move(reply.text));
}

}  // namespace tvgate::plug::nvrx
