#include "OrderMachine.h"

#include "order.h"

namespace tvgate::plug::norvata {
namespace {

using namespace common::_js;
using namespace kit;
using namespace std::chrono_literals;

constexpr StationCall kCreate{
    .path = "/order",
    .settings = "order_",
    .defaults = {.timeout = 10s, .attempts = 5, .pause = 2s},
    .accepts = [](int status) { return status == 200 || status == kPriceDiffers; },
    .channel = "/order",
    .lines = {"Отправка формирования заказа на АЗС : {label} [URL='{url}']{counter}",
              "Ответ на запрос формирования заказа на АЗС : {label} : [HTTP/{status}]{counter}"}};
constexpr StationCall kFuel{.path = "/order/fueling",
                            .settings = "order_",
                            .defaults = {.timeout = 10s, .attempts = 5, .pause = 2s},
                            .channel = "/order",
                            .lines = {"Отправка команды на выполнение заказа на АЗС : {label} [URL='{url}']{counter}",
                                      "Ответ на запрос выполнения заказа на АЗС : {label} : [HTTP/{status}]{counter}"},
                            .answer_of_last_attempt = true};
constexpr StationCall kCancel{.path = "/callback/canceled",
                              .settings = "order_",
                              .defaults = {.timeout = 10s, .attempts = 5, .pause = 1s},
                              .channel = "/order",
                              .lines = {"Отправка команды на отмену заказа на АЗС : {label} [URL='{url}']{counter}",
                                        "Ответ на запрос отмены заказа на АЗС : {label} : [HTTP/{status}]{counter}"}};
constexpr StationCall kPushPrices{
    .path = "/callback/prices",
    .settings = "prices_",
    .defaults = {.timeout = 10s, .attempts = 3, .pause = 1s},
    .channel = "/order/prices",
    .lines = {"Отправка запроса на передачу прайслиста с АЗС : АЗС='{label}' [URL='{url}']{counter}",
              "Ответ на запрос передачи прайслиста с АЗС : АЗС='{label}' : [HTTP/{status}]{counter}"}};

std::string why_not_created(const Outcome& creation) {
    if (auto text = _json_str_value(creation.answer, "msg"); !text.empty()) {
        return text;
    }
    return creation.status == kPriceDiffers ? "Цена в заказе не соответствует цене на АЗС"
                                            : "Ошибка передачи заказа на ТРК";
}

}  // namespace

OrderMachine::OrderMachine(Exchange& call, AcceptedOrder order)
    : call_(call), order_(std::move(order)), partner_(call.plugin, order_.config, order_.base_url, order_.ref) {}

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
            tell_fuelling();
            break;
        case orderNextStep::RequestPrices:
            _price_callback();
            break;
        case orderNextStep::CancelAtStation:
            _order_cancel_callback();
            break;
        case orderNextStep::TellCanceled:
            partner_._order_send_cancel(reason_);
            break;
        default:  // The other steps only lead on.
            break;
    }
    return Verdict::Done;
}

Verdict OrderMachine::create_at_station() {
    if (!take_stored_token()) {
        fail("Данные заказа не найдены");
        return Verdict::Refused;
    }
    const auto creation = _order_fwd_create();
    note_creation(creation);
    return verdict_of_creation(creation.status);
}

/// The stored order, which holds the partner's whole request, lives only as long as it takes to read two of its values.
bool OrderMachine::take_stored_token() {
    Json stored;
    if (call_.db.getOrderData(order_.ref.id, stored) != 200) {
        return false;
    }
    set_unless_empty(order_.record, "token", _json_str_value(stored, "token"));
    set_unless_empty(order_.record, "CardNumber", _json_str_value(stored, "request.TkNumber"));
    return true;
}

/// Takes the station's answer into the order's record and into the database.
void OrderMachine::note_creation(const Outcome& creation) {
    Json update{{"id", order_.ref.id}};
    if (const int trannum = _json_int_value(creation.answer, "trannum", -1); trannum > 0) {
        order_.record["trannum"] = update["trannum"] = std::to_string(trannum);
    }
    set_unless_empty(update, "StationDateBeg", _json_str_value(creation.answer, "timeset"));
    if (creation.status == 200) {
        update["StationStatus"] = "Created";
        if (_json_bool_value(creation.answer, "postpay", false)) {
            order_.record["postpay"] = true;
        }
    } else {
        fail(why_not_created(creation));
        update.update({{"StationStatus", "Canceled"}, {"ReasonId", "error"}, {"Reason", reason_}});
    }
    Json result;
    call_.db.runOrderUpdate(update, nullptr, result);
}

Verdict OrderMachine::tell_accepted() {
    if (partner_._order_send_accept() == 200) {
        return Verdict::Done;
    }
    fail("Заказ не подтвержден процессингом Мобильного Приложения");
    return Verdict::Refused;
}

Verdict OrderMachine::start_fuelling() {
    const auto verdict = verdict_of_fuelling(_order_fwd_fueling().status);
    if (verdict == Verdict::Refused) {
        fail("Выполнение заказа не подтверждено АЗС");
    }
    return verdict;
}

void OrderMachine::tell_fuelling() {
    if (_json_bool_value(order_.record, "postpay", false)) {
        partner_._order_send_message("Ожидание оплаты заказа на АЗС");
    } else {
        partner_._order_send_fueling();
    }
}

/// Whoever hears of the cancellation next, station or partner, also hears why.
void OrderMachine::fail(const std::string& reason) {
    reason_ = reason;
    order_.record["reason"] = reason;
}

Delivery OrderMachine::command(const StationCall& kind) const {
    return order_.station.delivery(kind, kToStation, order_.record,
                                   fmt::format("{} ТРК='{}'", order_.ref.label(), order_.pump));
}

Outcome OrderMachine::_order_fwd_create() {
    return deliver(call_.plugin, command(kCreate));
}

Outcome OrderMachine::_order_fwd_fueling() {
    return deliver_fuelling(call_, command(kFuel), order_.ref.id);
}

void OrderMachine::_order_cancel_callback() {
    deliver(call_.plugin, command(kCancel));
}

void OrderMachine::_price_callback() {
    const auto keys = order_.station.keys.block(call_.plugin);
    deliver(call_.plugin, order_.station.delivery(kPushPrices, kToStation, keys, order_.ref.station_id));
}

}  // namespace tvgate::plug::norvata
