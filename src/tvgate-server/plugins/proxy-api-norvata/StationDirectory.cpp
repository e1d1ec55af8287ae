#include "StationDirectory.h"

#include "common/text.h"
#include "kit/relay.h"

namespace tvgate::plug::norvata {
namespace {

using namespace kit;

constexpr Sender kPriceSender{.channel = "/price/forward"};
constexpr Sender kStationSender{.channel = "/station/forward"};
constexpr auto kDataLine = "Data : [ {body} ]{counter} [URL='{url}']";

}  // namespace

/// {label} is the station's id in every line. The "c" before "АЗС" is a Latin letter in some of them.
struct StationDirectory::Relay {
    RelayKind kind;
    Sender sender;
    StationCall call;
    const char* accepted;
    const char* announced = nullptr;  ///< One more line before the first attempt.
    const char* refused = "{text}";
    const char* not_accepted;
    bool names_language = true;  ///< Refusals always do.
};

void StationDirectory::get_forward_price() {
    serve_relay({
        .kind = RelayKind::Forward,
        .sender = kPriceSender,
        .call = {.path = "/station/prices",
                 .settings = "prices_",
                 .channel = "/price/fwd",
                 .lines = {"Отправка запроса на получение прайслиста c АЗС '{label}'{counter} [URL='{url}']",
                           "Ответ на запрос прайслиста с АЗС '{label}' : [HTTP/{status}]{counter}", kDataLine}},
        .accepted = "Принят запрос на получение прайслиста c АЗС '{label}'",
        .not_accepted = "Запрос не принят : АЗС '{label}' : [HTTP/{status}]",
    });
}

void StationDirectory::get_callback_price() {
    serve_relay({
        .kind = RelayKind::Callback,
        .sender = kPriceSender,
        .call = {.path = "/callback/prices",
                 .settings = "prices_",
                 .channel = "/price/callback",
                 .lines = {"Отправка запроса на передачу прайслиста с АЗС : АЗС='{label}'{counter} [URL='{url}']",
                           "Ответ на запрос передачи прайслиста с АЗС : АЗС='{label}' [HTTP/{status}]{counter}",
                           kDataLine}},
        .accepted = "Принят запрос на подготовку передачи прайслиста c АЗС '{label}'",
        .announced = "Отправка запроса на передачу прайслиста с АЗС : АЗС='{label}'",
        .refused = "{text} : Передача прайслиста c АЗС '{label}'",
        .not_accepted = "Запрос не принят :  Передача прайслиста c АЗС '{label}' : [HTTP/{status}]",
    });
}

void StationDirectory::get_forward_station() {
    serve_relay({
        .kind = RelayKind::Forward,
        .sender = kStationSender,
        .call = {.path = "/station/config",
                 .settings = "config_",
                 .channel = "/station/fwd",
                 .lines = {"Отправка запроса на получение конфигурации АЗС : АЗС='{label}'{counter} [URL='{url}']",
                           "Ответ на запрос конфигурации АЗС : АЗС='{label}' [HTTP/{status}]{counter}", kDataLine}},
        .accepted = "Принят запрос на получение конфигурации АЗС '{label}'",
        .not_accepted = "Запрос не принят : Получение конфигурации АЗС '{label}' : [HTTP/{status}]",
        .names_language = false,
    });
}

void StationDirectory::get_callback_station() {
    serve_relay({
        .kind = RelayKind::Callback,
        .sender = kStationSender,
        .call = {.path = "/callback/station",
                 .settings = "config_",
                 .channel = "/station/callback",
                 .lines = {"Отправка запроса на передачу конфигурации с АЗС : АЗС='{label}'{counter} [URL='{url}']",
                           "Ответ на запрос передачи конфигурации с АЗС : АЗС='{label}' [HTTP/{status}]{counter}",
                           kDataLine}},
        .accepted = "Принят запрос на подготовку передачи конфигурации с АЗС '{label}'",
        .not_accepted = "Запрос не принят : Подготовка передачи конфигурации с АЗС '{label}' [HTTP/{status}]",
    });
}

void StationDirectory::serve_relay(const Relay& relay) {
    std::string station_id;
    const auto line = [&](const char* format, const auto&... more) {
        return fmt::format(fmt::runtime(format), fmt::arg("label", station_id), more...);
    };
    const auto steps = [&](Exchange& call) {
        station_id = call.parameter("stationId");
        call.log.info("{}", line(relay.accepted));
        const auto station = relay_target(call, call.parameter("apikey"), station_id);
        if (relay.names_language) {
            call.set_language_ru();
        }
        if (relay.announced != nullptr) {
            call.log.info("{}", line(relay.announced));
            call.log.debug("Data : [ {} ] URL='{}'", station.keys.block(call.plugin),
                           station.endpoint(relay.call.path));
        }
        kit::relay(call, station, relay.call, relay.sender, station_id,
                   relay.kind == RelayKind::Forward ? Json::array() : Json::object());
    };
    serve(relay.call.channel, steps, [&](Exchange& call, const Refusal& refusal) {
        call.log.error("{}", line(relay.refused, fmt::arg("text", refusal.what())));
        call.log.error("{}", line(relay.not_accepted, fmt::arg("status", refusal.response_code())));
        call.set_language_ru();
        answer_relay_refusal(call, relay.kind, refusal);
    });
}

std::optional<std::vector<int>> StationDirectory::station_filter(const Exchange& call) {
    const auto list = call.parameter("stationId");
    if (list.empty()) {
        return std::nullopt;
    }
    auto numbers = common::_str::int_list(list);
    common::except::require(numbers.has_value(), 400, "Не верно задано значение идентификатора АЗС");
    return numbers;
}

}  // namespace tvgate::plug::norvata
