#include "callbacks.h"

#include <array>

#include "OrderRecord.h"
#include "Upstream.h"
#include "common/secrets.h"
#include "kit/Station.h"
#include "kit/amounts.h"
#include "order_look_up.h"
#include "states.h"

namespace tvgate::plug::nvgoods {
namespace {

using namespace common::_js;

constexpr Route kRoute{
    .channel = "/callback/status",
    .arrival_line = "Принято уведомление об изменении состояния заказа от АЗС",
    .stage = {"Отправка ответа на уведомление об изменении статуса заказа на АЗС", Stage::Names::StationAndOrder},
    .makes_request_id = false};

constexpr BodyTexts kBody{"Ошибка обработки принятых данных", "Неверные принятые данные"};

constexpr RecordLines kRecordLines{
    .saving =
        "Сохранение уведомления об изменении статуса заказа Товаров от АЗС в БД{order} Статус операции: "
        "'{entry_state}' Статус заказа : '{state}' : '{entry_reason}'",
    .updating = "Обновление данных в таблице заказов (ИЗМЕНЕНИЕ СТАТУСА):{order} Статуc : '{state}' : '{reason}'",
    .adding =
        "Формирование записи в журнале истории выполнения заказа (ИЗМЕНЕНИЕ СТАТУСА):{order} Статус : '{entry_state}' "
        ": '{entry_reason}'",
    .failed = "Ошибка выполнения запроса на сохранение истории заказа (ИЗМЕНЕНИЕ СТАТУСА): {error}{order}"};

constexpr Upstream::Channels kUpstreamChannels{.loop = "", .sender = "/upstream"};

/// A station's notification. It names the state of the order and that of the operation which led to it: after a
/// partial return the order is still Completed, and the operation is Returned.
struct Notification : Report {
    [[nodiscard]] std::string status() const { return text("status"); }
    [[nodiscard]] __stationStates_t state() const { return __stationStates_resolv(status()); }
    [[nodiscard]] __orderStates_t order_state() const { return order_state_of(state(), o_Undef); }

    /// An order that is still being made up has had no operation.
    [[nodiscard]] std::string operation_status() const {
        return state() == st_inProgress || state() == st_Ready ? status() : text("opStatus");
    }

    [[nodiscard]] __stationStates_t operation() const { return __stationStates_resolv(operation_status()); }

    /// The station's number of the order, or 0.
    [[nodiscard]] int order_number() const { return std::max(integer("extended_order_id").value_or(0), 0); }

    /// A return has a number of its own.
    [[nodiscard]] int operation_number() const {
        const int transaction = integer("trannum").value_or(0);
        return operation() == st_Returned && transaction > 0 ? transaction : order_number();
    }

    [[nodiscard]] std::string remark() const {
        return fmt::format(" Статус операции: '{}' Статус заказа : '{}'", operation_status(), status());
    }
};

constexpr std::array<const char*, 4> kKeyNames{"apikey", "proxykey", "nodekey", "nodeapikey"};

/// Hides the keys that a notification gives, by position in the header and by name in the body, before the body that
/// may quote them is logged: each only whole, until it is compared with the station's. The node key ("proxykey") is
/// compared with the node's own at once.
void remember_given_keys(const std::string& header, const Notification& event, const kit::PluginRoot& plugin) {
    const auto items = common::_str::split(header, ',');
    for (std::size_t position = 0; position < kKeyNames.size(); ++position) {
        for (const auto& key : {position < items.size() ? items[position] : "", event.text(kKeyNames.at(position))}) {
            if (kKeyNames.at(position) == std::string_view("proxykey")) {
                static_cast<void>(plugin.is_node_key(key));  // A false one is the caller's word.
            } else {
                common::secrets::present(key);
            }
        }
    }
    // The body's API key is the one that the route looks up, in the header's stead: once it is, a key in the request's
    // other places is the caller's word.
    common::secrets::offer(event.text("apikey"));
}

Notification read_notification(Call& call) {
    call.remark = Notification{}.remark();
    Notification event{{call.json_body(kBody)}};
    call.station_id = event.text("gasStationId");
    if (call.request_id.empty()) {
        call.request_id = event.text("x-request-id");
    }
    remember_given_keys(call.apikey, event, call.plugin);
    call.log.debug("Данные : '{}'{} [X-API-Key: '{}']", event.body, call.tag(),
                   call.apikey.empty() ? "" : common::secrets::kMask);
    return event;
}

/// The header gives the keys by position, and the body overrides them by name. They are taken out of the body, which
/// will be stored.
kit::StationKeys take_keys(const std::string& header, Notification& event) {
    const auto items = common::_str::split(header, ',');
    const auto take = [&](std::size_t position) {
        const auto* name = kKeyNames.at(position);
        auto key = event.text(name, position < items.size() ? items[position] : "");
        if (event.body.is_object()) {
            event.body.erase(name);
        }
        return key;
    };
    return {take(0), take(1), take(2), take(3)};
}

/// What a notification gives at the places of the station's own keys ("nodekey", "nodeapikey"): the header's item and
/// the body's member, which overrides it. Either may be false.
using GivenStationKeys = std::array<std::array<std::string, 2>, 2>;

GivenStationKeys given_station_keys(const std::string& header, const Notification& event) {
    const auto items = common::_str::split(header, ',');
    GivenStationKeys given;
    for (std::size_t at = 0; at < given.size(); ++at) {
        const std::size_t position = at + 2;
        given.at(at) = {position < items.size() ? items[position] : "", event.text(kKeyNames.at(position))};
    }
    return given;
}

/// Settles each value given at the place of one of the station's keys, the one taken and the one that it overrides:
/// the station's own is kept, any other is the caller's word. Whether the one taken is the station's.
bool is_station_key(const std::string& taken, const std::array<std::string, 2>& given, const std::string& own) {
    for (const auto& value : given) {
        if (value.empty()) {
            continue;
        }
        if (common::secrets::equal(value, own)) {
            common::secrets::keep(value);
        } else {
            common::secrets::refuse(value);
        }
    }
    return common::secrets::equal(taken, own);
}

StoredOrder reported_order(Call& call, const Notification& event) {
    call.system_id = event.text("Id");
    require(!call.system_id.empty(), 400, "Отсутствует системный идентифифкатор заказа");
    call.order_id = event.text("order_Id");
    call.remark = event.remark();

    auto order = StoredOrder::select(call, {"SELECT order_data($1)", call.system_id});
    call.order_id = order.text("orderid", call.order_id);
    call.station_id = order.text("StationId", call.station_id);
    require(!order.text("ContractUUID").empty(), 401, kNoContract);
    return order;
}

std::string apikey_of_contract(Call& call, const StoredOrder& order) {
    call.db.require_connection(call.log);
    const auto rows = query_json(call.db, __prepare_contract_data_query(order.text("ContractUUID")), kOrderQueryFailed);
    require(rows.found(), 401, "Данные договора обслуживания отсутствуют");
    return _json_str_value(rows.first(), "apikey");
}

/// Only the order's own station, under the order's own contract, may report on it.
kit::ApiConfig authorise_station(Call& call, const kit::StationKeys& keys, const GivenStationKeys& given,
                                 const StoredOrder& order) {
    call.apikey = keys.apikey.empty() ? apikey_of_contract(call, order) : keys.apikey;
    require(!call.apikey.empty(), 401, "Ошибка авторизации (договор обсл.)");
    auto config = call.authorise_at_station();
    const auto station = kit::Station::checked(call, config, call.station_id, call.tag());
    const bool own_nodekey = is_station_key(keys.nodekey, given[0], station.keys.nodekey);
    const bool own_nodeapikey = is_station_key(keys.nodeapikey, given[1], station.keys.nodeapikey);
    require(station.contract_uuid == order.text("ContractUUID"), 401, kNoContract);
    require(own_nodekey, 401, "АЗС не авторизована (1)");
    require(own_nodeapikey, 401, "АЗС не авторизована (2)");
    return config;
}

void add_order_change(Json& main, const Notification& event, const StoredOrder& order) {
    const auto order_state = event.order_state();
    const bool ends = order_state == o_Completed || order_state == o_Canceled || order_state == o_Returned;
    if (ends && order.text("DateEnd").empty()) {
        main["DateEnd"] = event.times(Times::now()).date_utc;
    }
    if (const auto date = event.operation_times().date; !date.empty()) {
        main["StationDateBeg"] = order.text("StationDateBeg", date);
    }
    if (event.order_number() > 0) {
        main["trannum"] = event.order_number();
    }
    if (event.state() != st_Unknown) {
        main["StationStatus"] = __stationStates_as_str(event.state());
    }
    if (order_state != o_Undef) {
        main["Status"] = __orderStates_as_str(order_state);
    }
    set_unless_empty(main, "Reason", event.text("reason"));
}

void add_operation(Json& history, const Notification& event) {
    const auto operation = event.operation();
    if (event.operation_number() > 0) {
        history["trannum"] = event.operation_number();
    }
    if (const auto state = operation == st_Unknown ? event.state() : operation; state != st_Unknown) {
        history["StationStatusName"] = __stationStates_as_str(state);
    }
    if (const auto order_state = order_state_of(operation, event.order_state()); order_state != o_Undef) {
        history["OrderStatusName"] = __orderStates_as_str(order_state);
    }
    if (operation == st_Completed) {
        history["reason"] = "Выдача заказа";
    } else if (operation == st_Returned) {
        history["reason"] = "Возврат товаров";
    } else {
        event.copy_to(history, {"reason"});
    }
}

void record(Call& call, const Notification& event, const StoredOrder& order) {
    auto change = OrderRecord::of(call, event, event.operation_times(), order.text("id_tvon"), "");
    add_order_change(change.main, event, order);
    add_operation(change.history, event);
    // The order keeps the report of its sale.
    change.report_goes_with_order = event.operation() != st_Returned;
    change.store(call, kRecordLines);
}

Json notice_of(const Call& call, const Notification& event) {
    Json notice{{"order_Id", call.order_id}, {"status", event.status()}};
    set_unless_empty(notice, "status", event.operation_status());
    set_unless_empty(notice, "comment", event.text("reason"));
    event.copy_to(notice, {"client_Id"});
    event.copy_goods_to(notice);
    event.operation_times().add_to(notice);
    if (event.operation_number() > 0) {
        notice["extended_order_id"] = event.operation_number();
    }
    if (const auto sum = common::_str::leading_number(event.text("opSumma"))) {
        notice["sum"] = kit::rounded_money(*sum);
    }
    return notice;
}

}  // namespace

void callback::cb_status() {
    handle(kRoute, [](Call& call) {
        auto event = read_notification(call);
        call.require_apikey();
        const auto given = given_station_keys(call.apikey, event);
        const auto keys = take_keys(call.apikey, event);
        require(event.text("appName") == call.plugin.apiName(), 401,
                "Неверно указана платежная система для авторизации");
        require(call.plugin.is_node_key(keys.proxykey), 401, "Ошибка авторизации AЗС");
        const auto order = reported_order(call, event);
        const auto upstream = Upstream::of(authorise_station(call, keys, given, order));

        const auto accepted = _success_block(true, "Запрос принят");
        call.log.debug("Data : [ {} ]", accepted);
        call.reply(200, accepted);
        // The station has its answer; a slow application now costs only this worker.
        record(call, event, order);
        upstream.notify(call, kUpstreamChannels, notice_of(call, event), event.operation_status());
    });
}

}  // namespace tvgate::plug::nvgoods
