// How a station is reached, and DataControlInterface's check of whether it may be.

#include "common/proxy/station_address.h"

#include "common/exceptions.h"
#include "common/proxy/DataControlInterface.h"
#include "common/secrets.h"
#include "common/text.h"

namespace tvgate::data {
namespace {

using common::except::require;
using namespace common::_js;

constexpr int kHighestPort = 65534;
constexpr auto kNoStationBlock = "Не найден блок настроек АЗС";

Json routing_record(const std::string& apikey, const std::string& station_id, const Json& config) {
    const auto& key_block = find(config, apikey);
    require(!key_block.is_null(), 401, "Ошибка авторизации API");
    require(strict_bool(key_block, "Enable", false), 405, "Работа с API отключена");
    require(!find(key_block, "Stations").is_null(), 404, "Не найдена конфигурация АЗС");
    const auto uuid = _json_str_value(key_block, "Stations." + station_id);
    require(!uuid.empty(), 404, "Не удалось определить системный идентификатор АЗС");
    const auto& station = find(key_block, "StationIds." + uuid);
    require(!station.is_null(), 404, kNoStationBlock);
    require(_json_bool_value(station, "Enable", false), 405, "АЗС отключена от системы");
    require(!find(station, "params").is_null(), 404, kNoStationBlock);
    require(_json_bool_value(station, "params.Enable", false), 405, "АЗС отключена от платежной системы");

    Json record{{"StationUUID", uuid}, {"StationId", station_id}, {"apikey", apikey}};
    set_unless_empty(record, "url", station_url(key_block, station, kLenient));
    set_unless_empty(record, "proxykey", _json_str_value(key_block, "params.proxykey"));
    set_unless_empty(record, "nodeapikey", _json_str_value(station, "params.nodeapikey"));
    set_unless_empty(record, "nodekey", _json_str_value(station, "params.nodekey"));
    set_unless_empty(record, "ContractUUID", _json_str_value(key_block, "ContractId"));
    for (const std::string name : {"send_timeout", "send_attempts", "send_pause"}) {
        const auto path = "params." + name;
        if (const int value = _json_int_value(station, path, _json_int_value(key_block, path, -1)); value > 0) {
            record[name] = value;
        }
    }
    return record;
}

}  // namespace

StationAddress locate_station(const Json& key_block, const Json& station_block, const Reading& read) {
    auto url = read.text(station_block, "params.url", "");
    if (url.empty()) {
        const auto host = read.text(station_block, "params.host", "");
        const auto path = read.text(station_block, "params.path", read.text(key_block, "params.peer_root", ""));
        const int port = read.integer(station_block, "params.port", read.integer(key_block, "params.peer_port", 0));
        if (host.empty() || path.empty()) {
            return {.fault = host.empty() ? StationAddress::Fault::NoHost : StationAddress::Fault::NoPath};
        }
        url = fmt::format("{}://{}{}{}", read.flag(station_block, "params.ssl", false) ? "https" : "http", host,
                          port >= 1 && port <= kHighestPort ? fmt::format(":{}", port) : "", path);
    }
    common::secrets::remember_url(url);  // Its host may hold a password, which the log may show.
    return {.url = common::_str::without_trailing_slashes(url)};
}

std::string station_url(const Json& key_block, const Json& station_block, const Reading& read) {
    auto address = locate_station(key_block, station_block, read);
    require(address.fault != StationAddress::Fault::NoHost, 405, "Не указан ip адрес АЗС");
    require(address.fault != StationAddress::Fault::NoPath, 405, "Не задан путь расположения сервисов для АЗС");
    return std::move(address.url);
}

void DataControlInterface::_check_StationRequest(const std::string& apikey, const std::string& station_id,
                                                 const Json& config, Json& out, int& status, std::string& error) {
    try {
        const auto record = routing_record(apikey, station_id, config);
        if (!out.is_object()) {
            out = Json::object();
        }
        out.update(record);
        status = 200;
    } catch (const common::except::ExceptionHTTP& refusal) {
        status = refusal.response_code();
        error = refusal.what();
    }
}

}  // namespace tvgate::data
