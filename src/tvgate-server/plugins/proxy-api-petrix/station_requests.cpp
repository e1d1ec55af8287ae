// The two requests for a station's configuration, which go on to the station.

#include "kit/relay.h"
#include "stations.h"

namespace tvgate::plug::petrix {
namespace {

using namespace kit;

constexpr Sender kSender{.channel = "/stations/forward", .failure_line_end = " :[HTTP/500]"};
constexpr auto kDataLine = "Data : [ {body} ]{counter} [URL='{url}']";

}  // namespace

struct stations::Relay {
    RelayKind kind;
    const char* accepted;
    StationCall call;
};

void stations::get_forward_station() {
    serve_relay({
        .kind = RelayKind::Forward,
        .accepted = "Принят запрос на получение конфигурации АЗС",
        .call = {.path = "/station/config",
                 .settings = "config_",
                 .channel = "/stations/fwd_config",
                 .lines = {"Отправка запроса на получение конфигурации с АЗС : АЗС='{label}'{counter} [URL='{url}']",
                           "Ответ на запрос получения конфигурации с АЗС :[HTTP/{status}]{counter}", kDataLine}},
    });
}

void stations::get_callback_station() {
    serve_relay({
        .kind = RelayKind::Callback,
        .accepted = "Принят запрос на подготовку передачи конфигурации с АЗС",
        .call = {.path = "/callback/station",
                 .settings = "config_",
                 .channel = "/station/cb_config",
                 .lines = {"Отправка запроса на передачу конфигурации с АЗС : АЗС='{label}'{counter} [URL='{url}']",
                           "Ответ на запрос передачи конфигурации с АЗС :[HTTP/{status}]{counter}", kDataLine}},
    });
}

void stations::serve_relay(const Relay& relay) {
    const auto steps = [&](Exchange& call) {
        call.log.info("{}", relay.accepted);
        const auto station_id = call.query("stationId");
        const auto station = relay_target(call, call.query("apikey"), station_id);
        kit::relay(call, station, relay.call, kSender, station_id, Json::object());
    };
    serve(relay.call.channel, steps, [&](Exchange& call, const Refusal& refusal) {
        call.log.error("{}", refusal.what());
        answer_relay_refusal(call, relay.kind, refusal);
        call.log.error("Запрос не принят :[HTTP/{}]", refusal.response_code());
    });
}

}  // namespace tvgate::plug::petrix
