// DataControlInterface: one call of one of the database's order functions each.

#include "common/exceptions.h"
#include "common/proxy/DataControlInterface.h"
#include "common/secrets.h"

namespace tvgate::data {
namespace {

using common::_js::_json_str_value;
using common::except::require;

const common::log::Channel kLog{"tvgate/db"};

constexpr auto kNoOrderBlock = "Ошибка данных запроса - отсутствует блок данных заказа";
constexpr auto kNoOrderId = "Ошибка данных запроса - отсутствуют данные заказа";
constexpr auto kReadFailed = "Ошибка получения данных заказа : ";

/// The values of `_j` that `select` yields, as one array; NULL when there is none.
std::string aggregated(std::string_view select) {
    return fmt::format("SELECT json_agg(t._j) as js FROM ({}) t WHERE t._j IS NOT NULL", select);
}

Query order_by_id(const std::string& id) {
    return {aggregated("SELECT order_data($1) as _j"), id};
}

Query order_look_up(const Json& request) {
    require(request.is_object(), 400, "Ошибка данных запроса - неверный блок запроса");
    if (const auto id = _json_str_value(request, "id"); !id.empty()) {
        return order_by_id(id);
    }
    const auto order_id = _json_str_value(request, "orderid");
    const auto contract = _json_str_value(request, "contract_uid");
    const auto apikey = _json_str_value(request, "apikey");
    require(!order_id.empty(), 400, "Ошибка данных запроса - отсутствует идентификатор заказа");
    require(!contract.empty() || !apikey.empty(), 400, "Ошибка данных запроса - отсутствует информация по договору");

    const std::string select =
        "SELECT order_data(o.uid::text) as _j FROM orders o, contracts c"
        " WHERE o.orderid = $1 AND o.contract_uid = c.uid AND ";
    return contract.empty() ? Query{aggregated(select + "c.apikey = $2"), order_id, Secret{apikey}}
                            : Query{aggregated(select + "c.uid = $2::uuid"), order_id, contract};
}

/// An order's record, or records, hold the key that the gateway issued for the order: a request that reads one keeps
/// it, since a station may quote it.
void keep_order_keys(const Json& result) {
    if (result.is_array()) {
        for (const auto& record : result) {
            keep_order_keys(record);
        }
    } else if (const auto key = _json_str_value(result, "token"); !key.empty()) {
        common::secrets::keep(key);
    }
}

/// Runs a procedure; a refusal becomes its status, a log line and a null result.
template <typename Procedure>
Json performed(const char* failure_prefix, bool logs_result, int& status, Procedure procedure) {
    try {
        auto result = procedure();
        keep_order_keys(result);
        status = 200;
        if (logs_result) {
            kLog.debug("{} [{}]", result, status);
        }
        return result;
    } catch (const common::except::ExceptionHTTP& refusal) {
        kLog.error("{}{}", failure_prefix, refusal.what());
        status = refusal.response_code();
        return {};
    }
}

}  // namespace

Json DataControlInterface::_get_OrderData(const std::string& id, int& status) {
    return performed(kReadFailed, true, status, [&] {
        require(!id.empty(), 400, "Ошибка данных запроса - данные  по идентификатору заказа");
        return call(order_by_id(id));
    });
}

Json DataControlInterface::_get_OrderApiData(const Json& request, int& status) {
    return performed(kReadFailed, true, status, [&] { return call(order_look_up(request)); });
}

Json DataControlInterface::_proc_OrderCreate(const Json& order, Value supplement, int& status) {
    return performed("Ошибка регистрации заказа : ", logs_data(), status, [&] {
        require(!order.is_null(), 400, kNoOrderBlock);
        return call({"SELECT order_create($1, $2) as js", order, std::move(supplement)});
    });
}

Json DataControlInterface::_proc_OrderUpdateData(const Json& order, Value supplement, int& status) {
    return performed("Ошибка изменения состояния заказа : ", false, status, [&] {
        require(!order.is_null(), 400, "Ошибка данных запроса - неверный блок данных заказа");
        return call({aggregated("SELECT order_update($1, $2) as _j"), order, std::move(supplement)});
    });
}

Json DataControlInterface::_proc_OrderFinalize(const Json& order, Value supplement, int& status) {
    return performed("Ошибка финализации заказа : ", logs_data(), status, [&] {
        require(!order.is_null(), 400, kNoOrderBlock);
        return call({"SELECT order_finalize($1, $2) as js", order, std::move(supplement)});
    });
}

Json DataControlInterface::_get_OrderAuth(const std::string& id, int& status) {
    return performed("Ошибка регистрации токена : ", logs_data(), status, [&] {
        require(!id.empty(), 400, kNoOrderId);
        return call({aggregated("SELECT order_auth($1) as _j"), id});
    });
}

Json DataControlInterface::_del_OrderAuth(const std::string& id, int& status) {
    return performed("Ошибка удаление токена : ", logs_data(), status, [&] {
        require(!id.empty(), 400, kNoOrderId);
        return call({"SELECT order_auth_delete($1) as js", id});
    });
}

}  // namespace tvgate::data
