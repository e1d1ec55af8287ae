#include "kit/pump_status.h"

#include "common/exceptions.h"
#include "common/proxy/station_address.h"
#include "common/text.h"
#include "kit/amounts.h"

namespace tvgate::plug::kit {
namespace {

using common::_str::leading_int;
using common::except::require;
using namespace common::_js;

constexpr int kAllPumpsStatus = 201;
constexpr int kPumpFree = 200;
constexpr int kPumpFuelling = 410;
constexpr int kPumpAwaitsPayment = 411;

void check(const PumpQuestion& question) {
    require(!question.apikey.empty(), 401, "Ошибка авторизации");
    require(!question.station_id.empty(), 400, "Не верно заданы параметры запроса");
    require(leading_int(question.station_id).has_value(), 400, "Не верно задано значение идентификатора АЗС");
    require(question.column.empty() || question.column == kAllPumps || leading_int(question.column).has_value(), 400,
            "Не верно задано значение номера ТРК");
}

Station enabled_station(const ApiConfig& config, const std::string& station_id) {
    const auto& key_block = config.key_block();
    require(!find(key_block, "Stations").is_null(), 404, "Не найдена конфигурация АЗС");
    const auto uuid = strict_str(key_block, "Stations." + station_id);
    require(!uuid.empty(), 404, "Не удалось определить системный идентификатор АЗС");
    const auto& block = config.station_block(uuid);
    require(!find(block, "params").is_null(), 404, "Не найден блок настроек АЗС");
    require(strict_bool(block, "Enable", false), 405, "АЗС отключена от системы");
    require(strict_bool(block, "params.Enable", false), 405, "АЗС отключена от платежной системы");
    auto url = data::station_url(key_block, block, kStrict);
    require_station_url(url);
    return {.url = std::move(url),
            .uuid = uuid,
            .contract_uuid = strict_str(key_block, "ContractId"),
            .keys = {config.apikey, strict_str(key_block, "params.proxykey"), strict_str(block, "params.nodekey"),
                     strict_str(block, "params.nodeapikey")},
            .block = block};
}

std::string state_name(const Json& pump) {
    constexpr int kNozzleTaken = 2;
    constexpr int kFree = 3;
    if (auto name = strict_str(pump, "Status"); !name.empty()) {
        return name;
    }
    switch (strict_int(pump, "statId", -1)) {
        case kFree:
            return "Free";
        case kNozzleTaken:
            return "TakenRefuelingNozzle";
        default:
            return "Unknown";
    }
}

double with_two_decimals(double value) {
    return common::_str::leading_number(common::_str::dbl2str(value, 2)).value_or(value);
}

}  // namespace

PumpQuestion PumpQuestion::of(const Exchange& call) {
    return {.apikey = call.parameter("apikey"),
            .station_id = call.parameter("stationId"),
            .column = call.parameter("columnId")};
}

PumpSource PumpSource::find(Exchange& call, const PumpQuestion& question) {
    check(question);
    const auto config = ApiConfig::of_station(call, question.apikey, question.station_id, "Запрос не прошел проверку");
    auto station = enabled_station(config, question.station_id);
    const int timeout =
        strict_int(station.block, "params.send_timeout", strict_int(config.params(), "send_timeout", 10));
    return {.station = std::move(station), .timeout = std::chrono::seconds(timeout)};
}

Reply PumpSource::ask(const common::log::Channel& log, const std::string& column,
                      const std::string& lock_command) const {
    return forward_get_request(
        log, station.url + "/ping",
        {{"__lock", lock_command}, {"apikey", station.keys.list()}, {"columnId", column.empty() ? kAllPumps : column}},
        timeout);
}

Json _parse_output_trk_status(const Json& pump, const Json& station_block) {
    if (strict_int(pump, "curlerr", 0) != 0) {
        return {};
    }
    const int status = strict_int(pump, "HTTP", 400);
    const int code = strict_int(pump, "prodcod", -1);
    const auto fuel = code == -1 ? "" : strict_str(station_block, fmt::format("Config.Products.{}", code));
    const auto order = strict_str(pump, "ExtendedId");

    Json converted{{"HTTP", status}};
    if (status == kPumpFree) {
        converted["Status"] = state_name(pump);
        if (code != -1) {
            converted["FuelExtId"] = code;
        }
        set_unless_empty(converted, "FuelId", fuel);
    } else if (status != kPumpFuelling && status != kPumpAwaitsPayment) {
        set_unless_empty(converted, "Description", strict_str(pump, "Description"));
    } else if (!order.empty() && !fuel.empty()) {
        converted.update({{"Litre", with_two_decimals(rounded_volume(strict_dbl(pump, "Litre", 0)))},
                          {"Sum", rounded_money(strict_dbl(pump, "Sum", 0))},
                          {"FuelExtId", code},
                          {"FuelId", fuel},
                          {"ExtendedId", order}});
    }
    return converted;
}

Json partner_pump_status(const Reply& reply, const Json& station_block) {
    const auto answer = parse(reply.text).value_or(Json());
    if (reply.status != kAllPumpsStatus) {
        return answer.is_null() ? Json() : _parse_output_trk_status(answer, station_block);
    }
    Json pumps;
    if (answer.is_object()) {
        for (const auto& pump : answer.items()) {
            pumps[pump.key()] = _parse_output_trk_status(pump.value(), station_block);
        }
    }
    return pumps;
}

}  // namespace tvgate::plug::kit
