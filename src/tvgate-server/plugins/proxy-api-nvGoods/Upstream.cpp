#include "Upstream.h"

namespace tvgate::plug::nvgoods {

using namespace common::_js;

Upstream Upstream::of(const kit::ApiConfig& config) {
    const SettingsChain chain{{&config.params()}};
    const auto path = _json_str_value(config.params(), "status_callback_path", "statusGoodsOrder");
    return {
        .url = config.partner_base_url() + "/" + path,
        .plan = {.timeout_seconds =
                     chain.amount({"send_upstream_status_timeout", "send_upstream_timeout", "send_timeout"}, 10),
                 .pause_seconds = chain.amount({"send_upstream_status_pause", "send_upstream_pause", "send_pause"}, 3),
                 .attempts = chain.amount({"send_upstream_status_attempts", "send_upstream_attempts"}, 5),
                 .ip_protocol = chain.choice({"ip_protocol"})}};
}

void Upstream::notify(const Call& call, const Channels& channels, Json notice, const std::string& state) const {
    const auto subject = fmt::format("{} Статус : '{}'{}", call.station_part(), state, call.tag());
    call.log.info("Отправка уведомления об изменении статуса заказа на АЗС{}", subject);

    auto parameters = plan.parameters(call.plugin.getLogId(call.channel + channels.sender), std::move(notice));
    set_unless_empty(parameters["headers"], "X-API-Key", call.apikey);
    set_unless_empty(parameters["headers"], "X-Request-ID", call.request_id);
    const auto log = call.plugin.channel(call.channel + channels.loop);
    log.debug("Данные для перенаправления уведомления от АЗС : {}{}", parameters, call.tag());

    plan.run([&](int attempt) {
        log.info("{} уведомления об изменении статуса заказа от АЗС{}{}",
                 attempt == 1 ? "Перенаправление" : "Повторное перенаправление", subject, plan.counter(attempt));
        auto posted = __upstream_post_json(url, parameters);
        log.info("Ответ на перенаправление уведомления об изменении статуса заказа от АЗС{} [HTTP/{}]{}{}",
                 call.station_part(), posted.status, call.tag(), plan.counter(attempt));
        return posted;
    });
}

}  // namespace tvgate::plug::nvgoods
