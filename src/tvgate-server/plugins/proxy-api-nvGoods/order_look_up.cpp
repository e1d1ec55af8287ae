#include "order_look_up.h"

#include "common/secrets.h"

namespace tvgate::plug::nvgoods {
namespace {

using namespace common::_js;

std::string contract_of_caller(Call& call) {
    call.db.require_connection(call.log);
    const auto rows = query_json(call.db, __prepare_contract_api_query(call.apikey, call.plugin.apiName()),
                                 "Ошибка запроса получения данных обслуживания");
    // One that is not found may be a key of another service: it stays hidden as it was presented.
    require(rows.found(), 401, "Не найдены данные обслуживания платежной системы");
    common::secrets::keep(call.apikey);  // It matched a stored key: the request's others are the caller's word.
    const auto contract = rows.first();
    const auto has = [&](const char* name) { return !_json_str_value(contract, name).empty(); };
    require(has("contract_uid"), 401, kNoContract);
    require(has("company_uid"), 401, "Запрос не прошел авторизацию (даные организации не найдены)");
    require(has("id_tvon"), 401, "Запрос не прошел авторизацию (ид-р сервиса не найден)");
    require(_json_bool_value(contract, "api_enabled", false) && _json_bool_value(contract, "enabled", false), 403,
            "Доступ к сервису отключен");
    return _json_str_value(contract, "contract_uid");
}

}  // namespace

StoredOrder StoredOrder::of_caller(Call& call, const Json& request) {
    call.station_id = _json_str_value(request, "gasStationId");
    call.order_id = _json_str_value(request, "order_Id", call.order_id);
    require(!call.order_id.empty(), 400, kNoOrderId);
    call.require_apikey();

    auto order = select(call, __prepare_order_get_query(call.order_id, contract_of_caller(call)));
    call.log.debug("Данные сохраненнного заказа : {}{}", order.record, call.tag());
    call.system_id = order.text("id", order.text("Id"));
    call.station_id = order.text("StationId", call.station_id);
    return order;
}

StoredOrder StoredOrder::select(Call& call, const data::Query& query) {
    call.db.require_connection(call.log);
    const auto rows = query_json(call.db, query, kOrderQueryFailed);
    require(rows.found(), 404, "Данные заказа отсутствуют");
    return {.record = rows.first()};
}

void require_known_station(const Call& call) {
    require(!call.station_id.empty(), 422, "Не удалось определить идентификатор АЗС");
}

}  // namespace tvgate::plug::nvgoods
