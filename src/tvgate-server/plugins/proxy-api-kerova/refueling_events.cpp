// The station's events. Completion and cancellation are stored before the station gets its answer, so that it repeats
// one that was lost; volume and message are answered first. The partner is always told last.

#include "PartnerEvents.h"
#include "common/dates.h"
#include "common/text.h"
#include "kit/amounts.h"
#include "kit/station_events.h"
#include "refueling.h"

namespace tvgate::plug::kerova {
namespace {

using common::except::require;
using namespace common::_js;
using namespace common::_str;
using namespace kit;

constexpr auto kEventRefused = "Ошибка обработки статуса заказа";

std::string six_decimals(double number) {
    return dbl2str(number, 6);
}

/// A text that is a number, in whole kopecks; any other as it is.
std::string as_money(const std::string& text) {
    const auto number = leading_number(text);
    return number ? six_decimals(rounded_money(*number)) : text;
}

/// The entry checks. `order` gets what the event says about its order first, for the log of a refusal; the partner's
/// id is the one that `order_id` reads.
StationEvent read_event(Exchange& call, const char* opening, OrderRef& order,
                        std::string (*order_id)(const StationEvent&)) {
    call.log.info("{}", opening);
    auto event = StationEvent::read(call);
    order = {.id = event.id(), .order_id = order_id(event), .trannum = event.trannum()};
    event.require_sender(call.plugin);
    event.require_id();
    event.require_addressed_to(call.plugin);
    return event;
}

/// Completion and cancellation take the partner's id under either spelling.
StationEvent read_ending(Exchange& call, const char* opening, OrderRef& order) {
    return read_event(call, opening, order, [](const StationEvent& event) { return event.order_id(); });
}

/// Volume and message know the partner's id under one spelling only.
StationEvent read_progress(Exchange& call, const char* opening, OrderRef& order) {
    return read_event(call, opening, order, [](const StationEvent& event) { return event.text("orderid"); });
}

PartnerEvents partner_behind(Exchange& call, const StationEvent& event) {
    auto config = event.configuration(call);
    auto base_url = event_destination(config);
    return {.config = std::move(config),
            .base_url = std::move(base_url),
            .token = callback_token(event.text("cbAuthToken"))};
}

void take_token_from(const Json& stored, PartnerEvents& partner) {
    if (partner.token.empty()) {
        partner.token = callback_token(_json_str_value(stored, "request.callbackAccessToken"));
    }
}

// Volume and message

void take_ids_from(const Json& stored, OrderRef& order) {
    order.order_id = _json_str_value(stored, "orderid", order.order_id);
    order.station_id = _json_str_value(stored, "StationId", order.station_id);
    order.trannum = _json_str_value(stored, "trannum", order.trannum);
}

/// The stored order; null when it cannot be had, which stops nothing. Another contract's order does.
Json progressing_order(Exchange& call, PartnerEvents& partner, OrderRef& order) {
    auto found = look_up_order(call, partner.config, order.id);
    require(found.result != OrderLookUp::Result::Foreign, 400, "Данные заказа не найдены");
    take_ids_from(found.order, order);
    take_token_from(found.order, partner);
    return std::move(found.order);
}

void log_progress(Exchange& call, common::log::Level level, const std::string& text, const OrderRef& order,
                  int status) {
    call.log.write(level, "{} : Заказ='{}' ('{}') : [HTTP/{}]", text, order.order_id, order.id, status);
}

Json logged_answer(Exchange& call, int status, const std::string& message) {
    Json answer{{"msg", message}, {"HTTP", status}};
    call.log.debug("данные ответа : {}", answer);
    return answer;
}

void answer_progress(Exchange& call, int status, const std::string& message) {
    call.answer_json(status, logged_answer(call, status, message));
}

void accept_progress(Exchange& call, const char* message, const OrderRef& order) {
    log_progress(call, common::log::Level::info, message, order, 200);
    answer_progress(call, 200, message);
}

/// A volume logs its answer before its acceptance.
void accept_volume(Exchange& call, const OrderRef& order) {
    constexpr auto kTaken = "Данные счетчика налива приняты";
    const auto answer = logged_answer(call, 200, kTaken);
    log_progress(call, common::log::Level::info, kTaken, order, 200);
    call.answer_json(200, answer);
}

void refuse_progress(Exchange& call, const OrderRef& order, const Refusal& refusal) {
    const auto* prefix = call.answered() ? "Ошибка выполнения передачи статуса заказа" : kEventRefused;
    log_progress(call, common::log::Level::error, fmt::format("{} : {}", prefix, refusal.what()), order,
                 refusal.response_code());
    if (!call.answered()) {
        answer_progress(call, refusal.response_code(), refusal.what());
    }
}

Particulars progress_particulars(const StationEvent& event) {
    return {.nozzle = event.text("NozzleId"), .utc_time = event.text("StationDateEndUTC")};
}

void store_volume(Exchange& call, Json record, const StationEvent& event, const Particulars& reading, OrderRef& order) {
    record["id"] = order.id;
    record["StationStatus"] = __tvonStationStates_as_str(StationState::Fueling);
    record["vol"] = reading.litres;
    set_unless_empty(record, "sum", reading.sum);
    set_unless_empty(record, "trannum", order.trannum);
    set_unless_empty(record, "StationDateEnd",
                     event.text("StationDateEnd", tojson_localtime(get_timeset_value(), prec_milliseconds, false)));
    if (Json updated; call.db.runOrderUpdate(record, nullptr, updated) == 200) {
        take_ids_from(updated, order);
    }
}

// Completion and cancellation

Json ending_order(Exchange& call, PartnerEvents& partner, OrderRef& order) {
    auto stored = load_own_order(call, partner.config, order.id);
    order.station_id = _json_str_value(stored, "StationId");
    order.order_id = confirmed_order_id(stored, order.order_id);
    take_token_from(stored, partner);
    return stored;
}

Particulars end_particulars(const StationEvent& event) {
    const double time = event.time_utc();
    return {.station_time = event.text("StationDateEnd"),
            .utc_time = event.text_or("StationDateEndUTC", time == 0 ? "" : tojson_gmtime(time, prec_milliseconds))};
}

/// Stores the stored order again, with `outcome` and the times of its end on top. Returns it as it then is.
Json store_end(Exchange& call, Json record, const OrderRef& order, const Particulars& end, const Json& outcome) {
    set_unless_empty(record, "StationDateEnd", end.station_time);
    set_unless_empty(record, "StationDateEndUTC", end.utc_time);
    set_unless_empty(record, "DateEnd", end.utc_time);
    set_unless_empty(record, "trannum", order.trannum);
    record.update(outcome);
    return store_order_end(call, record);
}

/// The station's own figures count only where the order's price cannot give better ones.
Particulars settlement(const StationEvent& event, const Json& stored, double reported_litres) {
    auto result = end_particulars(event);
    const double price = rounded_money(_json_dbl_value(stored, "price", 0));
    const double litres = rounded_volume(reported_litres);
    const bool is_priced = price > 0 && litres > 0;
    result.litres =
        is_priced ? six_decimals(rounded_to(litres, 100)) : event.text_or("volcompleted", event.text("vol"));
    result.sum = is_priced ? six_decimals(rounded_money(litres * price)) : event.text("sum");
    result.product_id = _json_str_value(stored, "FuelMarka");
    if (result.product_id.empty()) {
        result.product_id = _json_str_value(stored, "request.fuelProductId");
    }
    result.product_name = _json_str_value(stored, "FuelMarkaName");
    return result;
}

Json completion(const StationEvent& event, const Particulars& settled) {
    const auto state = [&](const char* name, const std::string& completed) {
        return event.text("ordStatus") == "completed" ? completed : event.text_or(name, completed);
    };
    Json outcome{{"Status", state("Status", __tvonOrderStates_as_str(OrderState::Completed))},
                 {"StationStatus", state("StationStatus", __tvonStationStates_as_str(StationState::Completed))},
                 {"ReasonId", ""},
                 {"Reason", event.text("reason")},
                 {"vol", settled.litres},
                 {"volcompleted", settled.litres}};
    set_unless_empty(outcome, "sum", settled.sum);
    return outcome;
}

/// The price on the receipt is the one that the database has after the update.
void price_receipt(Particulars& receipt, const Json& updated) {
    receipt.price = as_money(_json_str_value(updated, "price"));
    receipt.sum = as_money(receipt.sum);
    if (const auto price = leading_number(receipt.price); price && leading_number(receipt.sum).value_or(0) == 0) {
        receipt.sum = six_decimals(rounded_money(rounded_volume(leading_number(receipt.litres).value_or(0)) * *price));
    }
}

std::string ids_of(const OrderRef& order) {
    return fmt::format("Заказ '{}' ('{}')", order.order_id, order.id);
}

}  // namespace

void refueling::cb_order_volume() {
    OrderRef order;
    const auto steps = [&](Exchange& call) {
        const auto event = read_progress(call, "Принят статус СЧЕТЧИКА НАЛИВА", order);
        auto reading = progress_particulars(event);
        reading.litres = six_decimals(rounded_volume(event.volume_reading()));
        reading.sum = as_money(event.text("sum"));
        accept_volume(call, order);

        auto partner = partner_behind(call, event);
        store_volume(call, progressing_order(call, partner, order), event, reading, order);
        require(!order.order_id.empty(), 400, "Не задан идентификатор заказа для приложения");
        const auto kind = __cbStatus_resolv(event.text("ordStatus"));
        partner._order_send_updates(call, kind == EventKind::unknown ? EventKind::filling : kind, order, reading);
    };
    serve("/refueling/event/volume", steps,
          [&](Exchange& call, const Refusal& refusal) { refuse_progress(call, order, refusal); });
}

void refueling::cb_order_message() {
    OrderRef order;
    const auto steps = [&](Exchange& call) {
        const auto event = read_progress(call, "Принят статус СОБЩЕНИЯ ДЛЯ КЛИЕНТА", order);
        accept_progress(call, "Данные сообщения для клиента приняты", order);

        // The partner's API has no texts for customers: only the state that comes with one is passed on.
        auto partner = partner_behind(call, event);
        progressing_order(call, partner, order);
        const auto kind = __cbStatus_resolv(event.text("ordStatus", "filling"));
        if (!order.order_id.empty() && kind != EventKind::unknown) {
            partner._order_send_updates(call, kind, order, progress_particulars(event));
        }
    };
    serve("/refueling/event/message", steps,
          [&](Exchange& call, const Refusal& refusal) { refuse_progress(call, order, refusal); });
}

void refueling::cb_order_complete() {
    OrderRef order;
    const auto steps = [&](Exchange& call) {
        const auto event = read_ending(call, "Принят статус ЗАВЕРШЕНИЯ ЗАКАЗА", order);
        const double litres = leading_number(event.text_or("volcompleted", event.text("vol"))).value_or(-1);
        require(!event.text("vol").empty() && litres >= 0, 400, "Не указан объем выполнения заказа");
        auto partner = partner_behind(call, event);
        const auto stored = ending_order(call, partner, order);

        auto receipt = settlement(event, stored, litres);
        const auto updated = store_end(call, stored, order, receipt, completion(event, receipt));
        call.log.info(
            "Запрос ЗАВЕРШЕНИЯ ЗАКАЗА успешно принят : {} АЗС='{}' RNN='{}' Объем='{}' Сумма='{}' : [HTTP/200]",
            ids_of(order), order.station_id, order.trannum, receipt.litres, receipt.sum);
        call.answer(200);
        price_receipt(receipt, updated);
        partner._order_send_updates(call, EventKind::processed, order, receipt);
    };
    serve("/refueling/event/complete", steps, [&](Exchange& call, const Refusal& refusal) {
        call.log.error("{} : {} {} АЗС='{}' : [HTTP/{}]", kEventRefused, refusal.what(), ids_of(order),
                       order.station_id, refusal.response_code());
        call.answer(refusal.response_code());
    });
}

void refueling::cb_order_cancel() {
    OrderRef order;
    const auto steps = [&](Exchange& call) {
        const auto event = read_ending(call, "Принят статус ОТМЕНЫ ЗАКАЗА", order);
        auto partner = partner_behind(call, event);
        const auto stored = ending_order(call, partner, order);

        const auto reason = event.text_or("reason", kCanceledWithoutReason);
        auto end = end_particulars(event);
        end.rejection = rejection_named(event.text("reasonid"), Rejection::fillingNotStarted);
        end.description = reason;
        store_end(call, stored, order, end,
                  {{"Status", event.text_or("Status", __tvonOrderStates_as_str(OrderState::StationCanceled))},
                   {"StationStatus",
                    event.text_or("StationStatus", __tvonStationStates_as_str(StationState::StationCanceled))},
                   {"ReasonId", __rejReason_as_str(end.rejection)},
                   {"Reason", reason}});
        call.log.info("Запрос ОТМЕНЫ ЗАКАЗА успешно принят : {} АЗС='{}' RNN='{}' Причина : '{}' : [HTTP/200]",
                      ids_of(order), order.station_id, order.trannum, reason);
        call.answer(200);
        partner._order_send_updates(call, EventKind::rejected, order, end);
    };
    serve("/refueling/event/cancel", steps, [&](Exchange& call, const Refusal& refusal) {
        call.log.error("{} :{} {} RNN='{}' АЗС='{}' : [HTTP/{}]", kEventRefused, refusal.what(), ids_of(order),
                       order.trannum, order.station_id, refusal.response_code());
        call.answer(refusal.response_code());
    });
}

}  // namespace tvgate::plug::kerova
