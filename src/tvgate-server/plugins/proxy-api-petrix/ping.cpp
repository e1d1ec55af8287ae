#include "ping.h"

#include "kit/pump_status.h"

namespace tvgate::plug::petrix {

using namespace kit;

// An empty URL is asked all the same: the failed transfer is the answer.
constexpr PumpStatusRoute kPumpStatus{
    .empty_url = EmptyUrl::Asked,
    .lines = {.received = "Принят запрос запрос на проверку доступности ТРК на АЗС",
              .accepted = "Запрос успешно принят для перенаправления на АЗС:[HTTP/200]",
              .answered = "Получен ответ на проверку доступности ТРК АЗС='{station}' ТРК='{pump}' :[HTTP/{status}]",
              .passed = "Передача данных ответа текущего статуса ТРК АЗС='{station}' ТРК='{pump}' :[HTTP/{status}]"}};

ping::ping(PluginRoot& root) : SubApplication(root, "/ping") {
    map("GET|POST", "", &ping::get_ping);
    map("GET", "/l3", &ping::get_l3_ping);
}

void ping::get_ping() {
    const auto steps = [](Exchange& call) { serve_pump_status(call, kPumpStatus); };
    serve("/ping", steps, [](Exchange& call, const Refusal& refusal) {
        call.log.error("{} :[HTTP/{}]", refusal.what(), refusal.response_code());
        call.answer(refusal.response_code());
    });
}

}  // namespace tvgate::plug::petrix
