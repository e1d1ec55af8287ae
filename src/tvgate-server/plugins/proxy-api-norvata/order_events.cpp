// The station's events. Completion and cancellation are stored before the station gets its answer, so that it repeats
// one that was lost; volume and message are answered first. The partner is always told last.

#include "common/dates.h"
#include "common/text.h"
#include "kit/station_events.h"
#include "notices.h"
#include "order.h"

namespace tvgate::plug::norvata {
namespace {

using common::_str::dbl2str;
using common::except::require;
using namespace common::_js;
using namespace kit;
using LookUp = OrderLookUp::Result;

constexpr auto kEventRefused = "Ошибка обработки статуса заказа";
constexpr auto kAccepted = "Запрос успешно принят : [HTTP/200]";
constexpr auto kNoPartnerId = "Не задан идентификатор заказа для приложения";

void refuse_event(Exchange& call, const Refusal& refusal) {
    call.log.warning("{} : {} : [HTTP/{}]", kEventRefused, refusal.what(), refusal.response_code());
    call.answer(refusal.response_code());
}

std::string utc_text(double time) {
    return common::_str::tojson_gmtime(time, common::_str::prec_milliseconds);
}

double end_time(const StationEvent& event) {
    return event.time_utc() != 0 ? event.time_utc() : common::_str::get_timeset_value();
}

OrderRef order_named_by(const StationEvent& event) {
    return {.id = event.id(), .order_id = event.order_id(), .trannum = event.trannum()};
}

/// Stores the end of an order: the stored order, with `outcome` and what both kinds of end report on top.
void store_end(Exchange& call, Json record, const OrderRef& order, const StationEvent& event, double time,
               const Json& outcome) {
    record.update({{"id", order.id},
                   {"orderid", order.order_id},
                   {"DateEnd", utc_text(time)},
                   {"StationDateEnd", event.text("StationDateEnd")}});
    set_unless_empty(record, "StationDateEndUTC", event.text("StationDateEndUTC"));
    set_unless_empty(record, "trannum", order.trannum);
    record.update(outcome);
    store_order_end(call, record);
}

std::string litres_for_partner(const std::string& reported) {
    const auto litres = common::_str::leading_number(reported);
    return litres ? dbl2str(*litres, 3) : reported;
}

std::string date_for_partner(const StationEvent& event) {
    return event.time_utc() != 0 ? utc_text(event.time_utc())
                                 : event.text_or("StationDateEndUTC", event.text("StationDateEnd"));
}

std::string cancellation_label(const OrderRef& order) {
    return fmt::format("Заказ '{}' ('{}') АЗС = {}{}", order.order_id, order.id, order.station_id,
                       order.trannum.empty() ? "" : fmt::format(" RNN = '{}'", order.trannum));
}

/// Returns the updated order; null when the update failed.
Json store_volume(Exchange& call, const StationEvent& event) {
    Json record{{"id", event.id()}, {"StationStatus", "Fueling"}, {"vol", event.text("vol")}};
    set_unless_empty(record, "trannum", event.trannum());
    Json updated;
    return call.db.runOrderUpdate(record, nullptr, updated) == 200 ? updated : Json();
}

void pass_volume_on(Exchange& call, const StationEvent& event, double litres) {
    const auto config = event.configuration(call);
    const auto base_url = event_destination(config);
    const auto found = look_up_order(call, config, event.id()).result;
    require(found != LookUp::Foreign && found != LookUp::Failed, found == LookUp::Failed ? 500 : 400,
            "Данные заказа не найдены");

    OrderRef order{.id = event.id(), .order_id = event.text("orderid"), .trannum = event.trannum()};
    const auto tell_partner = [&] {
        Notices(call.plugin, config, base_url, order)._order_send_volume(dbl2str(litres, 3));
    };
    if (!order.order_id.empty()) {
        call.log.info("{}", kAccepted);
        tell_partner();
        store_volume(call, event);
        return;
    }
    const auto updated = store_volume(call, event);
    order.order_id = _json_str_value(updated, "orderid");
    require(!order.order_id.empty(), 400, kNoPartnerId);
    if (auto trannum = _json_str_value(updated, "trannum"); !trannum.empty()) {
        order.trannum = std::move(trannum);
    }
    tell_partner();
}

}  // namespace

void order::get_complete_status() {
    const auto steps = [](Exchange& call) {
        call.log.info("Принят статус ЗАВЕРШЕНИЯ ЗАКАЗА");
        const auto event = StationEvent::read(call);
        event.require_sender(call.plugin);
        event.require_id();
        require(!event.text("vol").empty(), 400, "Не указан объем выполнения заказа");
        event.require_addressed_to(call.plugin);
        const auto config = event.configuration(call);
        const auto base_url = event_destination(config);

        const auto stored = load_own_order(call, config, event.id());
        auto completed = order_named_by(event);
        completed.station_id = _json_str_value(stored, "StationId");
        completed.order_id = stored_order_id(stored, event.order_id());

        const auto litres = event.text_or("volcompleted", event.text("vol"));
        store_end(call, stored, completed, event, end_time(event),
                  {{"Status", "Completed"},
                   {"StationStatus", "Completed"},
                   {"ReasonId", ""},
                   {"Reason", event.text("reason")},
                   {"vol", event.text("vol")},
                   {"volcompleted", litres}});
        call.log.info("{}", kAccepted);
        call.answer(200);
        Notices(call.plugin, config, base_url, completed)
            ._order_send_complete(litres_for_partner(litres), date_for_partner(event));
    };
    serve("/order/completed", steps, refuse_event);
}

void order::get_canceled_status() {
    OrderRef canceled;
    const auto steps = [&](Exchange& call) {
        call.log.info("Принят статус ОТМЕНЫ ЗАКАЗА");
        const auto event = StationEvent::read(call);
        canceled = order_named_by(event);
        event.require_sender(call.plugin);
        event.require_id();
        event.require_addressed_to(call.plugin);
        const auto config = event.configuration(call);
        const auto base_url = event_destination(config);

        const auto stored = load_own_order(call, config, event.id());
        canceled.station_id = _json_str_value(stored, "StationId");
        canceled.order_id = confirmed_order_id(stored, event.order_id());

        const auto reason = event.text_or("reason", kCanceledWithoutReason);
        const double time = end_time(event);
        store_end(call, stored, canceled, event, time,
                  {{"Status", event.text_or("Status", "StationCanceled")},
                   {"StationStatus", event.text_or("StationStatus", "StationCanceled")},
                   {"timeUTC", dbl2str(time, 6)},
                   {"ReasonId", "error"},
                   {"Reason", reason}});
        call.log.info("Запрос ОТМЕНЫ ЗАКАЗА успешно принят : {} Причина : '{}' : [HTTP/200]",
                      cancellation_label(canceled), reason);
        call.answer(200);
        Notices(call.plugin, config, base_url, canceled)._order_send_cancel(reason);
    };
    serve("/order/canceled", steps, [&](Exchange& call, const Refusal& refusal) {
        call.log.warning("{} : {} {} : [HTTP/{}]", kEventRefused, refusal.what(), cancellation_label(canceled),
                         refusal.response_code());
        call.answer(refusal.response_code());
    });
}

void order::get_volume_status() {
    const auto steps = [](Exchange& call) {
        call.log.info("Принят статус СЧЕТЧИКА НАЛИВА");
        call.set_language_ru();
        call.response().content_type = "application/json; charset=utf-8";
        const auto event = StationEvent::read(call);
        event.require_sender(call.plugin);
        event.require_id();
        event.require_addressed_to(call.plugin);
        const double litres = event.volume_reading();
        call.answer(200);
        pass_volume_on(call, event, litres);
    };
    serve("/order/volume", steps, [](Exchange& call, const Refusal& refusal) {
        if (call.answered()) {
            call.log.warning("Ошибка выполнения передачи статуса заказа : {} : [HTTP/{}]", refusal.what(),
                             refusal.response_code());
        } else {
            refuse_event(call, refusal);
        }
    });
}

void order::get_notify_status() {
    const auto steps = [](Exchange& call) {
        call.log.info("Принят запрос СООБЩЕНИЕ ДЛЯ КЛИЕНТА");
        const auto event = StationEvent::read(call, "Ошибка в данных запроса статуса");
        event.require_apikey();
        event.require_id();
        event.require_addressed_to(call.plugin);
        require(!event.text("message").empty(), 400, "Не указано сообщение для передачи");
        const auto config = event.configuration(call);
        call.log.info("{}", kAccepted);
        call.answer(200);

        const auto base_url = event_destination(config);
        OrderRef about{.id = event.id(), .order_id = event.text("orderid"), .trannum = event.trannum()};
        if (about.order_id.empty()) {
            about.order_id = _json_str_value(look_up_order(call, config, event.id()).order, "orderid");
        }
        require(!about.order_id.empty(), 400, kNoPartnerId);
        call.log.info("Запрос успешно принят и готов к отправке : [HTTP/200]");
        Notices(call.plugin, config, base_url, about)._order_send_message(event.text("message"));
    };
    serve("/order/message", steps, refuse_event);
}

}  // namespace tvgate::plug::norvata
