#include "ping.h"

#include "common/text.h"
#include "kit/pump_status.h"

namespace tvgate::plug::norvata {
namespace {

using common::except::require;
using namespace common::_js;
using namespace kit;

constexpr auto kSenderChannel = "/ping/forward";

/// "setLock" or "resetLock"; empty for anything else, and when no pump is named.
std::string lock_command(Exchange& call, const PumpQuestion& question) {
    auto command = call.parameter("__lock");
    if (command != "setLock" && command != "resetLock") {
        return "";
    }
    call.log.info("Получена команда на {}блокировку ТРК '{}'", command == "resetLock" ? "раз" : "", question.column);
    return question.column.empty() ? "" : command;
}

constexpr PumpStatusRoute kPumpStatus{
    .lines = {.received = "Принят запрос на проверку доступности ТРК '{pump}' на АЗС '{station}'",
              .accepted = "Запрос успешно принят для перенаправления на АЗС '{station}'",
              .answered = "Получен ответ на проверку доступности ТРК АЗС='{station}' ТРК='{pump}' : [HTTP/{status}]",
              .passed = "Передача данных ответа текущего статуса ТРК АЗС='{station}' ТРК='{pump}' : [HTTP/{status}]"},
    .lock_command = lock_command};

struct Probe {
    std::string url;
    std::chrono::seconds timeout;
};

/// With `force`, a disabled station is asked too.
Probe availability_probe(const ApiConfig& config, const std::string& station_id, bool force) {
    const auto uuid = _json_str_value(config.key_block(), "Stations." + station_id);
    require(!uuid.empty(), 404, "Не удалось определить системный идентификатор АЗС");
    const auto& block = config.station_block(uuid);
    require(!block.is_null(), 404, "Не найден блок настроек АЗС");
    require(force || (_json_bool_value(block, "Enable", false) && _json_bool_value(block, "params.Enable", false)), 405,
            "АЗС отключена от системы");
    const auto url = station_url(config.key_block(), block, kLenient);
    require_station_url(url);
    const int timeout =
        _json_int_value(block, "params.send_timeout", _json_int_value(config.params(), "send_timeout", 10));
    return {.url = url + "/ping/l3", .timeout = std::chrono::seconds(timeout)};
}

}  // namespace

ping::ping(PluginRoot& root) : SubApplication(root, "/ping") {
    map("GET|POST", "", &ping::get_ping);
    map("GET", "/l3", &ping::get_l3_ping);
}

void ping::get_ping() {
    const auto steps = [](Exchange& call) { serve_pump_status(call, kPumpStatus); };
    serve("/ping", steps, [](Exchange& call, const Refusal& refusal) {
        call.log.error("{} : запрос на проверку доступности  АЗС '{}' : [HTTP/{}]", refusal.what(),
                       call.parameter("stationId"), refusal.response_code());
        call.answer(refusal.response_code());
    });
}

void ping::get_l3_ping() {
    const auto steps = [](Exchange& call) {
        const auto apikey = call.query("apikey");
        const auto station_id = call.query("stationId");
        if (apikey.empty() && station_id.empty()) {
            call.answer(200);  // The question is about the gateway itself.
            return;
        }
        call.log.info("Принят запрос на проверку доступности платежной системы на АЗС='{}'", station_id);
        require(!apikey.empty(), 401, "Ошибка авторизации");
        require(!station_id.empty(), 400, "Не указан идентификатор АЗС");
        const auto config = ApiConfig::of_station(call, apikey, station_id, "Запрос не прошел проверку");
        const auto probe = availability_probe(config, station_id, common::_str::str2bool(call.query("force")));

        call.log.info("Перенаправление запроса провенки доступности платежной системы на АЗС='{}'", station_id);
        const auto reply = forward_get_request(call.plugin.channel(kSenderChannel), probe.url, {}, probe.timeout);
        call.log.info("Получен ответ на проверку доступности АЗС='{}' :[HTTP/{}]", station_id, reply.status);
        const auto answer = parse(reply.text).value_or(Json());
        if (!answer.is_null()) {
            call.log.debug("Data : [{}]", answer);
        }
        call.answer_json_if_any(reply.status, answer);
    };
    serve("/ping/l3", steps, [](Exchange& call, const Refusal& refusal) {
        call.log.error("Ошибка проверки доступности платежной системы на АЗС='{}' :{} :[HTTP/{}]",
                       call.query("stationId"), refusal.what(), refusal.response_code());
        call.answer(refusal.response_code());
    });
}

}  // namespace tvgate::plug::norvata
