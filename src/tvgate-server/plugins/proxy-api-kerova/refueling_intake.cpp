// POST /refueling/prepaid: money that a customer has paid for fuel, or a change of such an order's status.

#include <algorithm>
#include <array>
#include <utility>

#include "OrderMachine.h"
#include "auth.h"
#include "common/dates.h"
#include "kit/amounts.h"
#include "kit/offer.h"
#include "proxyKerovaApi.h"
#include "refueling.h"

namespace tvgate::plug::kerova {
namespace {

using Db = data::DataControlInterface;
using Step = orderNextStep;
using namespace common::_js;
using namespace kit;

constexpr auto kBadOrder = "Неверные данные заказа";
constexpr auto kNotProcessed = "Ошибка обработки заказа";
constexpr int kAlreadyRegistered = 409;
constexpr int kNoState = -1;

/// What follows from the "status" of a request. The gateway's own names pass too; their record names no state.
struct Intent {
    std::string_view status;
    const char* stored_status;
    int station_state;
    int (Db::*store)(const Json&, data::Value,
                     Json&);  ///< Null: the order is refused once its record is logged.
    Step first_step;
};

// clang-format off
constexpr std::array kIntents{
    Intent{"created",         "OrderCreated",    0,        &Db::runOrderCreate,    Step::Start},
    Intent{"processed",       "Completed",       5,        &Db::runOrderCompleted, Step::Completed},
    Intent{"rejected",        "StationCanceled", 9,        &Db::runOrderCanceled,  Step::StationCanceled},
    Intent{"OrderCreated",    "",                kNoState, &Db::runOrderCreate,    Step::Start},
    Intent{"Completed",       "",                kNoState, &Db::runOrderCompleted, Step::Completed},
    Intent{"Expire",          "",                kNoState, &Db::runOrderExpire,    Step::Expired},
    Intent{"StationCanceled", "",                kNoState, &Db::runOrderCanceled,  Step::StationCanceled},
    Intent{"UserCanceled",    "",                kNoState, &Db::runOrderCanceled,  Step::CancelAtStation},
    Intent{"completed",       "",                5,        nullptr,                Step::Finished},
    Intent{"canceled",        "",                9,        nullptr,                Step::Finished},
};
// clang-format on

/// Any other status.
constexpr Intent kUnknownIntent{"", "", kNoState, nullptr, Step::Finished};

struct Prepaid {
    Json body;
    std::string apikey;
    OrderRef ref;
    int pump;
    double amount;
    std::string token;  ///< With which the partner wants to be called back.
    const Intent* intent;

    [[nodiscard]] std::string label() const { return fmt::format("{} TRK='{}'", ref.label(), pump); }
};

Prepaid read_order(Exchange& call) {
    const auto token = required_token(call);
    auto [body, error] = call.body();
    require(error == Body::kNone, 500, Code::ioError, "Ошибка обработки данных заказа");
    require(!body.is_null(), 400, Code::badJson, kBadOrder);
    call.log.debug("Данные заказа : {}", body);
    const auto* intent = std::ranges::find(kIntents, _json_str_value(body, "status", "created"), &Intent::status);
    Prepaid order{.body = {},
                  .apikey = partner_of(call, token).apikey,
                  .ref = {.id = {},
                          .order_id = _json_str_value(body, "prepaidRefuelingId"),
                          .station_id = _json_str_value(body, "stationId")},
                  .pump = _json_int_value(body, "pumpNumber", -1),
                  .amount = _json_dbl_value(body, "amount.amount", 0),
                  .token = callback_token(_json_str_value(body, "callbackAccessToken")),
                  .intent = intent == kIntents.end() ? &kUnknownIntent : intent};
    order.body = std::move(body);  // Once all else is read from it.
    return order;
}

void check(const Prepaid& order) {
    require(!order.ref.order_id.empty(), 400, Code::paramRequired, "Не указан идентификатор заказа");
    require(!order.ref.station_id.empty(), 400, Code::paramRequired, "В заказе отсутствует номер АЗС");
    require(order.pump >= 1, 400, Code::paramRequired, "В заказе отсутствует номер ТРК");
    require(order.amount > 0, 400, Code::paramRequired, "Не указана сумма заказа");
    const bool is_new = order.intent->first_step == Step::Start;
    require(!is_new || !order.token.empty(), 400, Code::paramRequired, kBadOrder);
}

ApiConfig configuration_for(Exchange& call, const Prepaid& order) {
    try {
        return ApiConfig::of_station(call, order.apikey, order.ref.station_id);
    } catch (const Refusal& refusal) {
        call.log.debug("Ошибка запроса параметров АЗС в БД [HTTP/{}]", refusal.response_code());
        throw Error(500, Code::dbQueryError, refusal.what());
    }
}

Station station_for(Exchange& call, const ApiConfig& config, const Prepaid& order) {
    try {
        return Station::checked(call, config, order.ref.station_id);
    } catch (const Refusal& refusal) {
        call.log.debug("{} [HTTP/{}]", refusal.what(), refusal.response_code());
        switch (refusal.response_code()) {
            case 405:
                throw Error(403, Code::serviceForbidden, refusal.what());
            case 404:
                throw Error(400, Code::notFound, refusal.what());
            default:
                throw Error(500, Code::internalError, refusal.what());
        }
    }
}

AcceptedOrder find_route(Exchange& call, const Prepaid& order) {
    auto config = configuration_for(call, order);
    auto station = station_for(call, config, order);
    refused_as(403, Code::notAcceptable, [&] { require_station_url(station.url); });
    auto base_url = refused_as(403, Code::notAcceptable, [&] { return config.partner_base_url(); });
    return {.partner = {.config = std::move(config), .base_url = std::move(base_url), .token = order.token},
            .station = std::move(station),
            .ref = order.ref,
            .pump = order.pump,
            .record = {}};
}

Error not_on_offer(const OfferRefusal& why) {
    switch (why.reason) {
        case OfferRefusal::Reason::NotOffered:
            return {400, Code::notFound, why.what()};
        case OfferRefusal::Reason::NoProductCode:
            return {400, Code::notFound, "Не удалось определить данные АЗС по продукту"};
        case OfferRefusal::Reason::Disabled:
            return {403, Code::serviceForbidden, why.what()};
        case OfferRefusal::Reason::NoPayCode:
            return {500, Code::notFound, why.what()};
        default:
            return {500, Code::badValue, why.what()};
    }
}

void add_purchase(Json& record, const Prepaid& order, const Station& station) {
    try {
        const Product product(station, _json_str_value(order.body, "fuelProductId"));
        require(product.price() > 0, 500, Code::badValue, "Не определена цена на продукт");
        const double litres = cut_to(order.amount / product.price(), 100);  // Never more than was paid for.
        require(litres > 0 && std::isfinite(litres), 500, Code::badValue, "Не определен объем топлива заказа");
        product.require_on_pump(order.pump);
        product.add_to(record);
        add_payment(record, station, _json_str_value(order.body, "contractId", proxyKerovaApi::defaultContractId()));
        record.update({{"orderval", order.amount}, {"ordersum", order.amount}, {"ordervol", litres}});
    } catch (const OfferRefusal& why) {
        throw not_on_offer(why);
    }
}

Json registration_record(const Prepaid& order, const AcceptedOrder& route) {
    Json record{{"id_tvon", route.partner.config.service_id()},
                {"orderid", order.ref.order_id},
                {"contract_uid", route.station.contract_uuid},
                {"station_uid", route.station.uuid},
                {"trk", order.pump},
                {"OrderType", "money"}};
    add_purchase(record, order, route.station);
    record["station_status"] = order.intent->station_state;
    set_unless_empty(record, "Status", order.intent->stored_status);
    if (order.intent->status == "created") {
        record["timebeg"] =
            common::_str::tojson_gmtime(common::_str::get_timeset_value(), common::_str::prec_milliseconds);
    }
    return record;
}

Json order_registered_before(Exchange& call, const AcceptedOrder& order) {
    const data::Query query{
        "SELECT order_data(uid::text) as jdata FROM orders WHERE orderid = $1 AND contract_uid = $2::uuid",
        order.ref.order_id, order.station.contract_uuid};
    auto stored = refused_as(500, Code::dbQueryError, [&] { return select_json_if_any(call, query); });
    require(!stored.is_null(), 400, Code::notFound, "Данные заказа не найдены");
    return stored;
}

/// Stores the order, and makes the station's record of what the database gives back. False for a repeated order. The
/// request's body goes to the database as its text, and what comes back holds it from then on, as it was stored.
bool register_order(Exchange& call, Prepaid& order, AcceptedOrder& accepted) {
    const auto record = registration_record(order, accepted);
    call.log.debug("Данные для передачи заказа в БД : {}", record);
    require(order.intent->store != nullptr, 500, Code::internalError, kNotProcessed);
    data::Value supplement(std::exchange(order.body, nullptr));  // The tree is let go here.
    const int status = (call.db.*order.intent->store)(record, std::move(supplement), accepted.record);
    if (status == kAlreadyRegistered) {
        accepted.ref.id = _json_str_value(order_registered_before(call, accepted), "id");
        return false;
    }
    if (status != 200 || !accepted.record.is_object()) {
        const auto complaint = _json_str_value(accepted.record, "errmsg");
        throw Error(500, Code::internalError, complaint.empty() ? kNotProcessed : complaint);
    }
    accepted.ref.id = _json_str_value(accepted.record, "id");
    accepted.record.update(accepted.station.keys.block(call.plugin));
    accepted.record["cbAuthToken"] = order.token;
    return true;
}

void refuse(Exchange& call, const std::optional<Prepaid>& order, const Error& error) {
    call.log.error("Заказ не принят : {}{} : [HTTP/{}]", error.what(), order ? " : " + order->label() : "",
                   error.response_code());
    call.log.debug("Данные ответа : {} [HTTP/{}]", _fallback_error(error), error.response_code());
    if (order) {
        call.answer_json(error.response_code(), _fallback_error(error));
    } else {
        answer_error_with_charset(call, error);
    }
}

}  // namespace

void refueling::get_refueling_prepaid() {
    std::optional<Prepaid> order;
    const auto steps = [&](Exchange& call) {
        call.log.info("Принят запрос на новый предоплатный заказ");
        order = read_order(call);
        check(*order);
        auto accepted = find_route(call, *order);
        const bool is_first = register_order(call, *order, accepted);
        order->ref.id = accepted.ref.id;
        call.log.info("Заказ принят в обработку сервером взаимодействия : {} : [HTTP/202]", order->label());
        call.answer(202);

        if (is_first) {
            const auto label = fmt::format("Заказ '{}' ('{}')", order->ref.order_id, order->ref.id);
            call.log.info("Начало выполнения заказа на АЗС : {}", label);
            OrderMachine(call, std::move(accepted)).run(order->intent->first_step);
            call.log.info("Завершение обработки данных заказа : {}", label);
        }
    };
    serve<Error>("/refueling/prepaid", steps, [&](Exchange& call, const Error& error) { refuse(call, order, error); });
}

}  // namespace tvgate::plug::kerova
