#include <cmath>

#include "OrderRecord.h"
#include "StationGoodsOrder.h"
#include "StationLink.h"
#include "kit/amounts.h"
#include "order_look_up.h"
#include "proxyNvGoodsApi.h"
#include "states.h"

namespace tvgate::plug::nvgoods {
namespace {

using common::_str::leading_int;
using common::_str::leading_number;
using namespace common::_js;

constexpr auto kAnswerLine = "Ответ на запрос резервирования Товаров на АЗС";
constexpr Stage kAtStation{kAnswerLine, Stage::Names::StationAndOrder};
constexpr Stage kRegistering{kAnswerLine, Stage::Names::Order};
constexpr Route kRoute{"/GoodsOrder/create", "Принят запрос на форимрования заказа по товарам", kAtStation};

constexpr StationOperation kReserve{.url = proxyNvGoodsApi::get_forward_api_create_url,
                                    .settings = "create_goods_order",
                                    .sending_line = "Перенаправление запроса на резервирование Товаров на АЗС",
                                    .repeat_line = "Повторное перенаправление запроса на резервирование Товаров на АЗС",
                                    .no_answer = "Ошибка резервирования на АЗС"};

constexpr RecordLines kRecordLines{
    .saving =
        "Сохранение ответа на запрос резервирования Товаров на АЗС в БД '{station}'{order} Статус : '{entry_state}' : "
        "'{entry_reason}'",
    .updating = "Обновление данных в таблице заказов : '{station}'{order}",
    .adding = "Формирование записи в журнале истории выполнения заказа :{order}",
    .failed = "Ошибка выполнения запроса на сохранение истории заказа : {error} Заказ  : '{order_id}' ('{id}')",
    .added = "Запись истории выполнения заказа - [OK] : {order}"};

constexpr auto kExistingOrder = R"(
    SELECT order_data(uid::text) as jdata FROM orders WHERE orderid = $1 AND contract_uid = $2::uuid limit 1)";

/// Each line is rounded to kopecks. One that would make the sum infinite adds nothing.
double with_line(double sum, double price, double count) {
    const double total = sum + kit::rounded_money(price * count);
    return std::isfinite(total) ? total : sum;
}

/// The items of a request that have an id and a count, each as it came.
struct Basket {
    Json items = Json::array();
    double sum = 0;

    explicit Basket(const Json& goods) {
        require(!goods.is_null(), 400, "Корзина пустая");
        require(goods.is_array(), 400, "Данные корзины сформированны не верно");
        for (const auto& item : goods) {
            const auto count = leading_number(_json_str_value(item, "count"));
            if (count && !_json_str_value(item, "id").empty()) {
                items.push_back(item);
                sum = with_line(sum, leading_number(_json_str_value(item, "price")).value_or(0), *count);
            }
        }
        require(!items.empty(), 400, "Неудалось обработать данные корзины");
    }
};

/// An entry of a payment or product map, and the refusals of one that cannot be used.
struct EntryRules {
    const char* code;
    const char* unsupported;
    const char* bad_code;
    const char* disabled;
};

constexpr EntryRules kPayment{"payCode", "Выбранный вид оплаты не поддерживается на АЗС",
                              "Неверное значение для указанного вида оплаты",
                              "Выбранный вид оплаты не разрешен на АЗС"};
constexpr EntryRules kProduct{"prodCode", "Выбранный тип продуктов не поддерживается",
                              "Неверное значение для указанного типа продуктов",
                              "Выбранный тип продуктов не разрешен на АЗС"};

int code_of_enabled(const Json& entry, const EntryRules& rules) {
    const auto text = _json_str_value(entry, rules.code);
    require(!text.empty(), 403, rules.unsupported);
    const auto code = leading_int(text);
    require(code.has_value(), 422, rules.bad_code);
    require(_json_bool_value(entry, "Enable", false), 403, rules.disabled);
    return *code;
}

void add_payment(Json& registration, const Json& entry) {
    registration["paycode"] = code_of_enabled(entry, kPayment);
    set_unless_empty(registration, "payment_uid", _json_str_value(entry, "payId"));
    set_unless_empty(registration, "paymap_uid", _json_str_value(entry, "mapId"));
    set_unless_empty(registration, "payName", _json_str_value(entry, "mapName", _json_str_value(entry, "payName")));
}

/// Every goods order is booked on one product, which the key's goods sale marker names.
void add_product(Json& registration, Call& call, const StationLink& link) {
    const auto marker = _json_str_value(link.config.params(), "product_map");
    require(!marker.empty(), 422, "(Неверные настройки КС) Не удалось определить маркер продажи товаров");
    const auto company = _json_str_value(link.station.block, "Station.CompanyId");
    require(!company.empty(), 422, "Не удалось идентифицировать пригадлежность к организации для АЗС");

    call.db.require_connection(call.log);
    const auto products = query_json(call.db, {"SELECT _get_company_supported_products($1, $2, $3::uuid)",
                                               data::Secret{call.apikey}, call.plugin.apiName(), company});
    require(products.found(), 500, "Ошибка получения данных (определение маркера продажи товаров)");
    const auto& entry = find(products.value, "mapProducts." + marker);
    registration["prodcod"] = code_of_enabled(entry, kProduct);
    registration["fuelmap"] = marker;
    set_unless_empty(registration, "product_uid", _json_str_value(entry, "prodId"));
    set_unless_empty(registration, "prodmap_uid", _json_str_value(entry, "mapId"));
    set_unless_empty(registration, "fuelName", _json_str_value(entry, "mapName", marker));
}

Json registration_of(Call& call, const StationLink& link, const std::string& payment_kind, const Basket& basket) {
    Json registration{{"id_tvon", link.config.service_id()},
                      {"orderid", call.order_id},
                      {"contract_uid", link.station.contract_uuid},
                      {"station_uid", link.station.uuid},
                      {"timebeg", Times::now().date_utc},
                      {"Status", __orderStates_as_str(o_OrderCreated)},
                      {"OrderType", "goodsOrder"},
                      {"station_status", static_cast<int>(st_Unknown)},
                      {"orderval", basket.items.size()},
                      {"ordervol", basket.items.size()},
                      {"ordersum", basket.sum}};
    add_payment(registration, find(link.payments(), payment_kind));
    add_product(registration, call, link);
    return registration;
}

/// An order that no station has taken up is registered again, so that the application can repeat a failed reservation.
StoredOrder register_order(Call& call, const StationLink& link, const Json& registration, const Json& request) {
    call.log.debug("Данные для передачи заказа в БД : {}{}", registration, call.tag());
    const auto existing = query_json(call.db, {kExistingOrder, call.order_id, link.station.contract_uuid});
    require(_json_int_value(existing.value, "StationStatusId", st_Unknown) == st_Unknown, 422,
            "Заказ с таким номером уже в работе");

    StoredOrder order;
    const int status = existing.found() ? call.db.runOrderUpdate(registration, nullptr, order.record)
                                        : call.db.runOrderCreate(registration, request, order.record);
    if (status != 200 || !order.text("err").empty()) {
        const auto reason = order.text("errmsg", status == 200 ? order.text("err") : "");
        // A failure of the database is the gateway's, which the application may send again; the rest is the order's.
        throw Refusal(reason.empty() ? "Ошибка обработки заказа" : reason, status >= 500 ? status : 422);
    }
    call.system_id = order.text("id");
    call.log.info("Принято сервером взаимодействия :{}{}", call.order_part(), call.tag());
    return order;
}

Json reservation_answer(const Report& reserved) {
    Json answer{{"order_Id", reserved.text("order_Id")}, {"goods", Json::array()}};
    reserved.copy_goods_to(answer);
    reserved.copy_to(answer, {"client_Id", "extended_order_id", "reason", "sum"});
    reserved.times().add_to(answer);
    return answer;
}

double station_sum(const Report& reserved) {
    double sum = _json_dbl_value(reserved.body, "sum", 0);
    if (sum == 0) {
        for (const auto& item : reserved.goods()) {
            sum = with_line(sum, _json_dbl_value(item, "price", 0), _json_dbl_value(item, "count", 0));
        }
    }
    return sum;
}

void add_reservation(OrderRecord& record, const Report& reserved, const StoredOrder& order) {
    const auto state = reserved.text("status", __stationStates_as_str(st_Created));
    record.main["StationStatus"] = record.history["StationStatusName"] = state;
    if (common::_str::lower_cased(state) == "created") {
        record.set("Status", "OrderStatusName", __orderStates_as_str(o_OrderCreated));
    }
    record.set("Reason", "reason", reserved.text("reason", "Товары зарезирвированы"));
    if (order.text("StationDateBeg").empty()) {
        set_unless_empty(record.main, "StationDateBeg", reserved.times().date);
    }
    if (reserved.goods().is_array()) {
        const double sum = station_sum(reserved);
        record.main.update({{"orderval", sum}, {"ordersum", sum}, {"ordervol", reserved.goods().size()}});
    }
}

}  // namespace

void StationGoodsOrderCreate::create_GoodsOrder() {
    handle(kRoute, [](Call& call) {
        auto request = call.json_body();
        call.station_id = _json_str_value(request, "gasStationId");
        call.order_id = _json_str_value(request, "order_Id");
        const auto payment_kind = _json_str_value(request, "ContractId");
        require(!call.station_id.empty(), 400, "Не задан идентификатор АЗС");
        require(!call.order_id.empty(), 400, kNoOrderId);
        require(!payment_kind.empty(), 400, "Не указан вид оплаты для заказа");
        const Basket basket(find(request, "goods"));
        request["goods"] = basket.items;
        const auto link = StationLink::open(call);
        const auto registration = registration_of(call, link, payment_kind, basket);

        call.stage = kRegistering;
        const auto order = register_order(call, link, registration, request);

        call.stage = kAtStation;
        const auto posted =
            link.ask_about_order(call, kReserve, {{"paycod", find(registration, "paycode")}, {"goods", basket.items}});
        const Report reserved{posted.answer};
        call.reply(posted.status, reservation_answer(reserved));
        if (posted.status == 200) {
            auto record = OrderRecord::of_answer(call, reserved, reserved.times(), link.config.service_id(),
                                                 _json_str_value(request, "client_Id"), request);
            add_reservation(record, reserved, order);
            record.store(call, kRecordLines);
        }
    });
}

}  // namespace tvgate::plug::nvgoods
