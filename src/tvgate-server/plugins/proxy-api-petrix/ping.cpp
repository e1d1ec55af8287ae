#include "ping.h"

#include "kit/pump_status.h"

namespace tvgate::plug::petrix {

using namespace kit;

ping::ping(PluginRoot& root) : SubApplication(root, "/ping") {
    map("GET|POST", "", &ping::get_ping);
    map("GET", "/l3", &ping::get_l3_ping);
}

void ping::get_ping() {
    const auto steps = [](Exchange& call) {
        call.log.info("Принят запрос запрос на проверку доступности ТРК на АЗС");
        call.response().set_header("Content-Encoding", "utf-8");
        call.set_language_ru();
        const auto question = PumpQuestion::of(call);
        // An empty URL is asked all the same: the failed transfer is the answer.
        const auto source = PumpSource::find(call, question, EmptyUrl::Asked);

        call.log.info("Запрос успешно принят для перенаправления на АЗС:[HTTP/200]");
        call.log.info("Перенаправление запроса на проверку доступности ТРК АЗС='{}'", question.station_id);
        const auto reply = source.ask(call.plugin.channel("/ping/forward"), question.column);
        const auto summary =
            fmt::format("АЗС='{}' ТРК='{}' :[HTTP/{}]", question.station_id, question.column, reply.status);
        call.log.info("Получен ответ на проверку доступности ТРК {}", summary);
        answer_pump_status(call, reply, source.station.block);
        call.log.info("Передача данных ответа текущего статуса ТРК {}", summary);
    };
    serve("/ping", steps, [](Exchange& call, const Refusal& refusal) {
        call.log.error("{} :[HTTP/{}]", refusal.what(), refusal.response_code());
        call.answer(refusal.response_code());
    });
}

}  // namespace tvgate::plug::petrix
