#include "StationLink.h"

#include <algorithm>

namespace tvgate::plug::nvgoods {
namespace {

SendPlan plan_of(const StationLink& link, const StationOperation& operation) {
    const SettingsChain chain{{&common::_js::find(link.station.block, "params"), &link.config.params()}};
    const auto own = fmt::format("send_fwd_{}_", operation.settings);
    return {.timeout_seconds = chain.amount({own + "timeout", "send_fwd_timeout", "send_timeout"}, 10),
            .pause_seconds = chain.amount({own + "pause", "send_fwd_pause", "send_pause"}, 2),
            .attempts = std::max(chain.amount({own + "attempts", "send_fwd_attempts"}, 1), operation.least_attempts),
            .ip_protocol = operation.reads_ip_fwd_protocol ? chain.choice({"ip_fwd_protocol", "ip_protocol"})
                                                           : chain.choice({"ip_protocol"})};
}

}  // namespace

StationLink StationLink::open(Call& call) {
    auto config = call.authorise_at_station();
    auto station = kit::Station::checked(call, config, call.station_id, call.tag());
    kit::require_station_url(station.url);
    return {.config = std::move(config), .station = std::move(station)};
}

Posted StationLink::ask(const Call& call, const StationOperation& operation, Json data) const {
    data.update(station.keys.block(call.plugin));
    data.update({{"apikey", call.apikey}, {"id_shop", call.station_id}});
    const auto plan = plan_of(*this, operation);
    auto parameters = plan.parameters(call.plugin.getLogId(call.channel + "/forward"), std::move(data));
    parameters["x-request-id"] = call.request_id;

    const auto log_line = [&](const char* text, int attempt) {
        call.log.info("{}{}{}{}", text, call.station_part(), call.tag(), plan.counter(attempt));
    };
    call.log.debug("Данные для передачи запроса на АЗС : {}{}", parameters, call.tag());
    log_line(operation.sending_line, 1);
    auto posted = plan.run([&](int /*attempt*/) { return __forward_post_json(operation.url(station.url), parameters); },
                           [&](int attempt) { log_line(operation.repeat_line, attempt); });

    if (posted.answer.is_null()) {
        require(posted.status != 200, 500, "Ошибка в обработке полученных данных с АЗС");
        throw Refusal(posted.error.empty() ? operation.no_answer : posted.error, posted.status);
    }
    return posted;
}

Posted StationLink::ask_about_order(const Call& call, const StationOperation& operation, Json data) const {
    data.update({{"order_Id", call.order_id}, {"id_tvon", config.service_id()}});
    common::_js::set_unless_empty(data, "Id", call.system_id);
    return ask(call, operation, std::move(data));
}

}  // namespace tvgate::plug::nvgoods
