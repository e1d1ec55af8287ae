// POST /order: a new order from the partner, or a change of one's status.

#include <algorithm>
#include <array>
#include <utility>

#include "OrderMachine.h"
#include "common/dates.h"
#include "kit/offer.h"
#include "order.h"

namespace tvgate::plug::norvata {
namespace {

using common::except::require;
using common::except::require_ok;
using data::DataControlInterface;
using namespace common::_js;
using namespace kit;

constexpr auto kNotProcessed = "Ошибка обработки заказа";
constexpr int kNoState = -1;

/// What follows from the "Status" of a request.
struct Intent {
    std::string_view status;
    StationState state;
    int (DataControlInterface::*store)(const Json&, data::Value, Json&);
    orderNextStep first_step;
};

// clang-format off
constexpr std::array kIntents{
    Intent{"OrderCreated",    StationState::Unknown,         &DataControlInterface::runOrderCreate,    orderNextStep::Start},
    Intent{"Completed",       StationState::Completed,       &DataControlInterface::runOrderCompleted, orderNextStep::Completed},
    Intent{"Expire",          StationState::Expire,          &DataControlInterface::runOrderExpire,    orderNextStep::Expired},
    Intent{"StationCanceled", StationState::StationCanceled, &DataControlInterface::runOrderCanceled,  orderNextStep::StationCanceled},
    Intent{"UserCanceled",    StationState::UserCanceled,    &DataControlInterface::runOrderCanceled,  orderNextStep::CancelAtStation},
};
// clang-format on

/// The partner's request. For a status change, the stored order overrides what it says about the order itself.
struct OrderRequest {
    Json body;
    std::string status;
    std::string order_id;
    std::string system_id;    ///< Known once a stored order has been found.
    std::string extended_id;  ///< The station's transaction, which a post-paid order names.
    std::string station_id;
    int pump = -1;
    std::string order_type;
    std::string card_number;
    std::string reason;

    [[nodiscard]] std::string text(const char* name) const { return _json_str_value(body, name); }
    [[nodiscard]] double number(const char* name, double absent = 0) const {
        return _json_dbl_value(body, name, absent);
    }
    [[nodiscard]] double litres_completed() const { return number("LitreCompleted", number("volcompleted")); }
    [[nodiscard]] bool is_new() const { return status == "OrderCreated"; }
    [[nodiscard]] bool is_postpaid() const { return is_new() && !extended_id.empty(); }

    /// Null for a status that is not known.
    [[nodiscard]] const Intent* intent() const {
        const auto* found = std::ranges::find(kIntents, status, &Intent::status);
        return found == kIntents.end() ? nullptr : found;
    }
};

OrderRequest read_request(Exchange& call) {
    auto [body, error] = call.take_body();
    require(error == Body::kNone, 500, "Ошибка обработки данных заказа");
    require(!call.query("apikey").empty(), 401, "Ошибка авторизации");
    require(!body.is_null(), 412, "Неверные данные заказа");
    call.log.debug("Данные заказа : {}", body);

    OrderRequest request;
    request.body = std::move(body);
    request.status = request.text("Status");
    request.order_id = request.text("Id");
    request.extended_id = request.text("ExtendedId");
    request.station_id = request.text("StationExtendedId");
    request.pump = _json_int_value(request.body, "ColumnId", -1);
    request.order_type = request.text("OrderType");
    request.card_number = request.text("TkNumber");
    request.reason = _json_str_value(request.body, "reason", request.text("Reason"));
    if (request.status == "UserCanceled" && request.reason.empty()) {
        request.reason = "Заказ отменен пользователем";
    }
    return request;
}

void take_over_stored_order(Exchange& call, OrderRequest& request) {
    require(request.status != "Completed" || request.litres_completed() > 0, 400, "Не указан объем отпуска по заказу");
    require(request.status != "StationCanceled" || !request.reason.empty(), 400, "Не указана причина отмены заказа");

    Json stored;
    require_ok(call.db.getOrderApiData({{"orderid", request.order_id}, {"apikey", call.query("apikey")}}, stored),
               "Заказ не найден");
    request.system_id = _json_str_value(stored, "id");
    require(!request.system_id.empty(), 404, "Заказ не найден");
    request.extended_id = _json_str_value(stored, "trannum", request.extended_id);
    request.station_id = _json_str_value(stored, "StationId", request.station_id);
    request.pump = _json_int_value(stored, "trk", request.pump);
    request.order_type = _json_str_value(stored, "request.OrderType", request.order_type);
    request.card_number = _json_str_value(stored, "request.TkNumber", request.card_number);
}

void check_and_complete(Exchange& call, OrderRequest& request) {
    require(!request.order_id.empty(), 400, "Не указан идентификатор заказа");
    require(!request.status.empty(), 400, "Не определен Статус заказа");
    if (request.intent() != nullptr && !request.is_new()) {
        take_over_stored_order(call, request);
    }
    require(!request.station_id.empty(), 400, "В заказе отсутствует номер АЗС");
    if (request.is_new()) {
        require(request.pump >= 1, 400, "В заказе отсутствует номер ТРК");
        require(request.number("PriceFuel") != 0, 400, "Не указана цена на продукт");
        require(request.number("Litre") > 0, 400, "Не указан объем топлива в заказе");
    }
}

AcceptedOrder find_route(Exchange& call, const OrderRequest& request) {
    auto config = ApiConfig::of_station(call, call.query("apikey"), request.station_id);
    require(!request.is_postpaid() || _json_bool_value(config.params(), "postpay_allow", false), 403,
            "Заказ сформирован в режиме постоплаты. Постоплата запрещена");
    auto station = Station::reach(call, config, request.station_id);
    auto base_url = config.partner_base_url();
    return {.config = std::move(config),
            .station = std::move(station),
            .base_url = std::move(base_url),
            .ref = {.id = {}, .order_id = request.order_id, .station_id = request.station_id},
            .pump = request.pump,
            .record = {}};
}

void add_purchase(Json& record, const OrderRequest& request, const Station& station) {
    if (const auto created = request.text("DateCreate"); !created.empty()) {
        int fields = 0;
        record["timebeg"] = common::_str::_parse_utc_dateValue(created, fields);
        require(fields >= 3, 400, "Не верно задан формат даты");
    }
    const Product product(station, request.text("FuelMarka"));
    const auto named_code = request.text("FuelExtendedId");
    require(named_code.empty() || named_code == product.code(), 400, "Не верно задан код продукта в заказе");
    product.require_on_pump(request.pump);
    product.add_to(record);
    require(product.price() == request.number("PriceFuel"), 400, "Не верно указана цена в заказе");
    add_payment(record, station, request.text("ContractId"));

    record["orderval"] = request.number("OrderVolume");
    record["ordersum"] = request.number("Sum");
    record["ordervol"] = request.number("Litre");
    if (request.is_postpaid()) {
        record["postpay"] = true;
    }
}

void add_completion(Json& record, const OrderRequest& request) {
    record["volcompleted"] = request.litres_completed();
    if (const double paid = request.number("SumCompleted", request.number("sumcompleted", -1)); paid >= 0) {
        record["sumpaidcompleted"] = paid;
    }
}

/// `intent` is null for a status that is not known: its record is only logged.
Json registration_record(const OrderRequest& request, const Intent* intent, const AcceptedOrder& order) {
    const int state = request.is_postpaid() ? static_cast<int>(StationState::PayWaiting)
                      : intent != nullptr   ? static_cast<int>(intent->state)
                                            : kNoState;
    Json record{{"id_tvon", order.config.service_id()},
                {"orderid", request.order_id},
                {"contract_uid", order.station.contract_uuid},
                {"station_uid", order.station.uuid},
                {"trk", request.pump},
                {"Status", request.status},
                {"OrderType", request.order_type},
                {"station_status", state},
                {"StationStatusId", state}};
    set_unless_empty(record, "id", request.system_id);
    set_unless_empty(record, "trannum", request.extended_id);
    if (request.is_new()) {
        add_purchase(record, request, order.station);
    } else if (request.status == "Completed") {
        add_completion(record, request);
    } else {
        set_unless_empty(record, "ReasonId", _json_str_value(request.body, "reasonid", request.text("ReasonId")));
        set_unless_empty(record, "Reason", request.reason);
        return record;
    }
    record["ReasonId"] = record["Reason"] = "";
    return record;
}

/// Stores the order, and makes the station's record of what the database gives back. The request's body goes to the
/// database as its text, and what comes back holds it from then on, as it was stored.
void register_order(Exchange& call, OrderRequest& request, AcceptedOrder& order) {
    const auto* intent = request.intent();
    const auto record = registration_record(request, intent, order);
    call.log.debug("Данные для передачи заказа в БД : {}", record);
    require(intent != nullptr, 400, kNotProcessed);

    data::Value supplement(std::exchange(request.body, nullptr));  // The tree is let go here.
    const int status = (call.db.*intent->store)(record, std::move(supplement), order.record);
    const auto complaint = _json_str_value(order.record, "errmsg");
    require_ok(status, complaint.empty() ? kNotProcessed : complaint);
    require(order.record.is_object(), 500, kNotProcessed);

    order.ref.id = _json_str_value(order.record, "id");
    order.record.update(order.station.keys.block(call.plugin));
    set_unless_empty(order.record, "CardNumber", request.card_number);
}

void acknowledge(Exchange& call, const OrderRequest& request, const std::string& label) {
    const char* message = request.is_new() ? "Заказ принят в обработку" : "Принято изменение статуса заказа";
    Json answer{{"Id", request.order_id}, {"msg", message}};
    set_unless_empty(answer, "SysOrderId", request.system_id);
    set_unless_empty(answer, "ExtendedId", request.extended_id);
    call.log.info("{} сервером взаимодействия : {}", message, label);
    call.answer_json(200, answer);
}

void refuse(Exchange& call, const OrderRequest& request, const Refusal& refusal) {
    Json answer{{"error", refusal.response_code()}, {"errMsg", refusal.what()}};
    set_unless_empty(answer, "Id", request.order_id);
    set_unless_empty(answer, "extended_system_id", request.system_id);
    set_unless_empty(answer, "extended_order_id", request.extended_id);
    call.log.error("{}", refusal.what());
    call.answer_json(refusal.response_code(), answer);
    call.log.error("Заказ не принят : Заказ '{}' ('{}') [HTTP/{}]", request.order_id, request.system_id,
                   refusal.response_code());
}

}  // namespace

void order::get_order() {
    OrderRequest request;
    const auto steps = [&](Exchange& call) {
        call.log.info("Принят запрос на обработку заказа");
        call.set_language_ru();
        request = read_request(call);
        check_and_complete(call, request);
        auto accepted = find_route(call, request);
        register_order(call, request, accepted);
        const auto label = fmt::format("Заказ '{}' ('{}')", request.order_id, accepted.ref.id);
        acknowledge(call, request, label);

        // The partner has its answer; a slow station now costs only this worker.
        call.log.info("Начало выполнения заказа на АЗС : {}", label);
        OrderMachine(call, std::move(accepted)).run(request.intent()->first_step);
        call.log.info("Завершение обработки данных заказа : {}", label);
    };
    serve("/order", steps, [&](Exchange& call, const Refusal& refusal) { refuse(call, request, refusal); });
}

}  // namespace tvgate::plug::norvata
