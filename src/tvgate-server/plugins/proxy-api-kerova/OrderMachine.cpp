#include "OrderMachine.h"

#include "common/dates.h"
#include "common/text.h"

namespace tvgate::plug::kerova {
namespace {

using common::_str::get_timeset_value;
using namespace common::_js;
using namespace kit;
using namespace std::chrono_literals;

constexpr Sender kToStation{.channel = "/refueling/forward"};
constexpr auto kDataLine = "Data : [ {body} ]{counter} [URL='{url}']";

constexpr StationCall kCreate{
    .path = "/order",
    .settings = "order_",
    .defaults = {.timeout = 10s, .attempts = 2, .pause = 2s},
    .channel = "/order/forward",
    .lines = {"Отправка формирования заказа на АЗС : {label}{counter} [URL='{url}']",
              "Ответ на запрос формирования заказа на АЗС : [HTTP/{status}]{counter}", kDataLine}};
constexpr StationCall kFuel{
    .path = "/order/fueling",
    .settings = "order_",
    .defaults = {.timeout = 10s, .attempts = 5, .pause = 2s},
    .channel = "/order/forward",
    .lines = {"Отправка команды на выполнение заказа на АЗС : {label}{counter} [URL='{url}']",
              "Ответ на запрос выполнения заказа на АЗС : [HTTP/{status}]{counter}", kDataLine}};
constexpr StationCall kCancel{.path = "/callback/canceled",
                              .settings = "order_",
                              .defaults = {.timeout = 10s, .attempts = 5, .pause = 1s},
                              .channel = "/orders/cancel",
                              .lines = {"Отправка команды на отмену заказа на АЗС : {label}{counter} [URL='{url}']",
                                        "Ответ на запрос отмены заказа на АЗС : [HTTP/{status}]{counter}", kDataLine}};
constexpr StationCall kPushPrices{
    .path = "/callback/prices",
    .settings = "prices_",
    .defaults = {.timeout = 10s, .attempts = 3, .pause = 1s},
    .channel = "/order/prices",
    .lines = {"Отправка запроса на передачу прайслиста с АЗС :  АЗС='{label}' [URL='{url}']{counter}",
              "Ответ на запрос передачи прайслиста с АЗС : [HTTP/{status}]{counter}"}};

Json in_state(StationState state) {
    return {{"StationStatus", __tvonStationStates_as_str(state)}};
}

/// The changes that close an order which the station never took.
Json closed(double time, common::_str::_secprec_t precision = common::_str::prec_microseconds) {
    auto changes = in_state(StationState::Canceled);
    changes["Status"] = __tvonOrderStates_as_str(OrderState::StationCanceled);
    changes["DateEnd"] = common::_str::tojson_gmtime(time, precision);
    return changes;
}

/// The changes that close an order which the station took, but did not begin.
Json not_started(double time, const std::string& reason_code, const std::string& reason) {
    auto changes = closed(time, common::_str::prec_milliseconds);
    changes.update({{"ReasonId", reason_code},
                    {"reasonId", reason_code},
                    {"Reason", reason},
                    {"timeUTC", common::_str::dbl2str(time, 6)}});
    return changes;
}

}  // namespace

void OrderMachine::run(orderNextStep first) {
    run_order_steps(first, [this](orderNextStep step) { return _order_step_process(step); });
}

Verdict OrderMachine::_order_step_process(orderNextStep step) {
    switch (step) {
        case orderNextStep::CreateAtStation:
            return create_at_station();
        case orderNextStep::TellAccepted:
            return tell_accepted();
        case orderNextStep::StartFuelling:
            return start_fuelling();
        case orderNextStep::TellFuelling:
            order_.partner._order_send_updates(
                call_, _json_bool_value(order_.record, "postpay", false) ? EventKind::filling : EventKind::pumpReady,
                order_.ref);
            break;
        case orderNextStep::RequestPrices:
            close_on_price_change();
            break;
        case orderNextStep::CancelAtStation:
            _order_cancel_callback();
            break;
        case orderNextStep::TellCanceled:
            order_.partner._order_send_updates(call_, EventKind::rejected, order_.ref, failure_);
            break;
        default:  // The other steps only lead on.
            break;
    }
    return Verdict::Done;
}

/// The stored order, which holds the partner's whole request, lives only as long as it takes to read its token.
bool OrderMachine::take_stored_token() {
    Json stored;
    if (call_.db.getOrderData(order_.ref.id, stored) != 200) {
        return false;
    }
    set_unless_empty(order_.record, "token", _json_str_value(stored, "token"));
    return true;
}

Verdict OrderMachine::create_at_station() {
    if (!take_stored_token()) {
        return Verdict::Refused;
    }
    const auto creation = _order_fwd_create();
    note_creation(creation);
    return verdict_of_creation(creation.status);
}

void OrderMachine::note_creation(const Outcome& creation) {
    const auto& answer = creation.answer;
    if (const auto trannum = _json_str_value(answer, "trannum"); common::_str::leading_int(trannum)) {
        order_.record["trannum"] = order_.ref.trannum = trannum;
    }
    const auto message = _json_str_value(answer, "msg");
    failure_.description = message;

    auto changes = Json::object();
    if (creation.status == 200) {
        if (_json_bool_value(answer, "postpay", false)) {
            order_.record["postpay"] = true;
        }
        changes = in_state(StationState::Created);
        changes["Status"] = __tvonOrderStates_as_str(OrderState::OrderCreated);
    } else if (creation.status != kPriceDiffers) {
        failure_.rejection = rejection_named(_json_str_value(answer, "reasonid", _json_str_value(answer, "reasonId")),
                                             Rejection::pumpInUse);
        changes = closed(_json_dbl_value(answer, "timesetUTC", get_timeset_value()));
        changes["reasonId"] = __rejReason_as_str(failure_.rejection);
    }
    set_unless_empty(changes, "Reason", message);
    set_unless_empty(changes, "StationDateBeg", _json_str_value(answer, "timeset"));
    store(std::move(changes));
}

Verdict OrderMachine::tell_accepted() {
    const double now = get_timeset_value();
    if (order_.partner._order_send_updates(call_, EventKind::created, order_.ref)) {
        store(in_state(StationState::StartTRK));
        return Verdict::Done;
    }
    const auto* reason = "Заказ не подтвержден процессингом МП";
    give_reason(reason);
    store(not_started(now, __rejReason_as_str(Rejection::fillingNotStarted), reason));
    return Verdict::Refused;
}

Verdict OrderMachine::start_fuelling() {
    const double now = get_timeset_value();
    // The stored order holds the partner's whole request: it is let go before the station and the database are called.
    const bool is_over = [&] {
        Json stored;
        return call_.db.getOrderData(order_.ref.id, stored) == 200 && station_state(stored) != StationState::Created &&
               station_state(stored) != StationState::StartTRK;
    }();
    if (is_over) {
        return Verdict::AlreadyOver;
    }
    const auto [status, answer] = _order_fwd_fueling();
    const auto verdict = verdict_of_fuelling(status);
    if (verdict == Verdict::Done) {
        store(in_state(StationState::FuelWaiting));
    } else if (verdict == Verdict::Refused) {
        const auto reason = _json_str_value(answer, "msg", "Выполнение заказа не подтверждено АЗС");
        give_reason(reason);
        store(not_started(now, _json_str_value(answer, "reasonId", __rejReason_as_str(Rejection::fillingNotStarted)),
                          reason));
    }
    return verdict;
}

void OrderMachine::close_on_price_change() {
    const auto* reason = "На АЗС изменилась цена на продукт";
    auto changes = closed(get_timeset_value());
    changes["Reason"] = reason;
    _price_callback();
    give_reason(reason);
    store(std::move(changes));
}

/// Whoever hears of the failure next, station or partner, also hears why.
void OrderMachine::give_reason(const std::string& text) {
    order_.record["reason"] = text;
    failure_.description = text;
}

void OrderMachine::store(Json changes) {
    changes["id"] = order_.ref.id;
    set_unless_empty(changes, "trannum", order_.ref.trannum);
    Json updated;
    call_.db.runOrderUpdate(changes, nullptr, updated);
}

Delivery OrderMachine::command(const StationCall& kind, bool names_transaction) const {
    return order_.station.delivery(kind, kToStation, order_.record,
                                   fmt::format("{} ТРК='{}'{}", order_.ref.label(), order_.pump,
                                               names_transaction ? fmt::format(" RNN='{}'", order_.ref.trannum) : ""));
}

Outcome OrderMachine::_order_fwd_create() {
    return deliver(call_.plugin, command(kCreate, false));
}

Outcome OrderMachine::_order_fwd_fueling() {
    return deliver_fuelling(call_, command(kFuel, true), order_.ref.id);
}

void OrderMachine::_order_cancel_callback() {
    deliver(call_.plugin, command(kCancel, true));
}

void OrderMachine::_price_callback() {
    const auto keys = order_.station.keys.block(call_.plugin);
    deliver(call_.plugin, order_.station.delivery(kPushPrices, kToStation, keys, order_.ref.station_id));
}

}  // namespace tvgate::plug::kerova
