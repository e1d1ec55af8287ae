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

using Reason = StationUnavailable::Reason;

void require_that(bool condition, Reason reason, const char* text) {
    if (!condition) {
        throw StationUnavailable(text, reason);
    }
}

std::string address_of(const Json& key_block, const Json& station_block, const Reading& read, EmptyUrl empty_url) {
    try {
        auto url = data::station_url(key_block, station_block, read);
        if (empty_url == EmptyUrl::Refused) {
            require_station_url(url);
        }
        return url;
    } catch (const common::except::ExceptionHTTP& refusal) {
        throw StationUnavailable(refusal.what(), Reason::NoAddress);
    }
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

/// With status 201 the answer holds every pump under its number; a station without pumps gives {}.
Json partner_pump_status(const Reply& reply, const Json& station_block) {
    const auto answer = parse(reply.text).value_or(Json());
    if (reply.status != kAllPumpsStatus) {
        return answer.is_null() ? Json() : _parse_output_trk_status(answer, station_block);
    }
    if (!answer.is_object()) {
        return {};
    }
    auto pumps = Json::object();
    for (const auto& pump : answer.items()) {
        pumps[pump.key()] = _parse_output_trk_status(pump.value(), station_block);
    }
    return pumps;
}

}  // namespace

PumpQuestion PumpQuestion::of(const Exchange& call, const PumpParameters& names) {
    return {.apikey = call.parameter(names.apikey),
            .station_id = call.parameter(names.station),
            .column = call.parameter(names.pump)};
}

PumpSource PumpSource::find(Exchange& call, const PumpQuestion& question, EmptyUrl empty_url) {
    check(question);
    const auto config = ApiConfig::of_station(call, question.apikey, question.station_id, "Запрос не прошел проверку");
    return of(config, question.station_id, kStrict, empty_url);
}

PumpSource PumpSource::of(const ApiConfig& config, const std::string& station_id, const Reading& read,
                          EmptyUrl empty_url) {
    const auto& key_block = config.key_block();
    require_that(!common::_js::find(key_block, "Stations").is_null(), Reason::NotListed, "Не найдена конфигурация АЗС");
    const auto uuid = strict_str(key_block, "Stations." + station_id);
    require_that(!uuid.empty(), Reason::NoSystemId, "Не удалось определить системный идентификатор АЗС");
    const auto& block = config.station_block(uuid);
    require_that(!common::_js::find(block, "params").is_null(), Reason::NotListed, "Не найден блок настроек АЗС");
    require_that(read.flag(block, "Enable", false), Reason::Disabled, "АЗС отключена от системы");
    require_that(read.flag(block, "params.Enable", false), Reason::Disabled, "АЗС отключена от платежной системы");

    const int timeout = read.integer(block, "params.send_timeout", strict_int(key_block, "params.send_timeout", 10));
    return {.station = {.url = address_of(key_block, block, read, empty_url),
                        .uuid = uuid,
                        .contract_uuid = strict_str(key_block, "ContractId"),
                        .keys = StationKeys::remembered(config.apikey, strict_str(key_block, "params.proxykey"),
                                                        read.text(block, "params.nodekey", ""),
                                                        read.text(block, "params.nodeapikey", "")),
                        .block = block},
            .timeout = std::chrono::seconds(timeout)};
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

void serve_pump_status(Exchange& call, const PumpStatusRoute& route) {
    const auto question = PumpQuestion::of(call, route.names);
    const auto say = [&](std::string_view line, int status = 0) {
        if (line.empty()) {
            return;
        }
        call.log.info("{}", fmt::format(fmt::runtime(line), fmt::arg("station", question.station_id),
                                        fmt::arg("pump", question.column), fmt::arg("status", status)));
    };
    say(route.lines.received);
    const auto lock_command = route.lock_command ? route.lock_command(call, question) : "";
    call.response().set_header("Content-Encoding", "utf-8");
    call.set_language_ru();

    const auto source = PumpSource::find(call, question, route.empty_url);
    say(route.lines.accepted);
    say(route.lines.forwarded);
    const auto reply = source.ask(call.plugin.channel(route.channel), question.column, lock_command);
    say(route.lines.answered, reply.status);
    answer_pump_status(call, reply, source.station.block);
    say(route.lines.passed, reply.status);
}

void answer_pump_status(Exchange& call, const Reply& reply, const Json& station_block) {
    if (!reply.text.empty()) {
        call.log.debug("Data : [{}]", reply.text);
    }
    const auto pumps = partner_pump_status(reply, station_block);
    if (!pumps.is_null()) {
        call.log.debug("Data : [ {} ]", pumps);
    }
    call.answer_json_if_any(reply.status, pumps);
}

}  // namespace tvgate::plug::kit
