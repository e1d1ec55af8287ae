// DataControlInterface: reading and writing orders, and storing what stations push.

#include <algorithm>

#include "common/exceptions.h"
#include "common/proxy/DataControlInterface.h"

namespace tvgate::data {
namespace {

using common::except::ExceptionHTTP;
using common::except::require;
using namespace common::_js;

const common::log::Channel kLog{"tvgate/order"};

constexpr auto kNoOrder = "Данные заказа отсутствуют";

/// The wording of an order operation.
struct Texts {
    const char* failed;
    const char* no_data;
    const char* refusal_prefix;
};

constexpr Texts kRead{"Ошибка получения данных заказа", "Ошибка получения данных заказа (отсутствуют данные)",
                      "Ошибка получения данных заказа : "};
constexpr Texts kCreate{"Ошибка регистрации заказа", "Ошибка регистрации заказа (отсутствуют данные)",
                        "Ошибка регистрации заказа : "};
constexpr Texts kUpdate{"Ошибка измения данных заказа", "Ошибка изменения данных заказа (отсутствуют данные)",
                        "Ошибка регистрации заказа : "};
constexpr Texts kAuth{"Ошибка получения ключа авторизации", "Ошибка регистрации токена заказа (отсутствуют данные)",
                      ""};

/// Runs an operation; a refusal becomes its status and a log line.
template <typename Operation>
int reported(const common::log::Channel& log, Operation operation) {
    try {
        operation();
        return 200;
    } catch (const ExceptionHTTP& refusal) {
        log.error("{}", refusal.what());
        return refusal.response_code();
    }
}

/// Takes `selected` out of the result that holds it, which may hold a whole order. A refusal stays there too, for the
/// log.
void hand_out(Json& selected, int procedure_status, const Texts& texts, Json& out) {
    common::except::require_ok(procedure_status, texts.failed);
    require(!selected.is_null(), 400, texts.no_data);
    if (is_error_object(selected)) {
        out = selected;
    } else {
        out = std::move(selected);
    }
}

void refuse_error_object(const Json& order, const Json& whole_result, const Texts& texts, int status) {
    if (is_error_object(order)) {
        kLog.debug("{}{}", texts.refusal_prefix, whole_result);
        const auto text = strict_str(order, "errmsg");
        throw ExceptionHTTP(text.empty() ? "Неверно указаны данные заказа" : text, status);
    }
}

/// The first object of an array, or else null.
Json& first_object_of(Json& result, Json& none) {
    if (!result.is_array()) {
        return none;
    }
    const auto found = std::ranges::find_if(result, [](const Json& item) { return item.is_object(); });
    return found == result.end() ? none : *found;
}

void hand_out_first_order(Json& result, int procedure_status, const Texts& texts, Json& out) {
    Json none;
    hand_out(first_object_of(result, none), procedure_status, texts, out);
    refuse_error_object(out, result, texts, 400);
}

}  // namespace

bool is_error_object(const Json& result) {
    return !find(result, "err").is_null();
}

int DataControlInterface::getOrderData(const std::string& id, Json& out) {
    return reported(kLog, [&] {
        require(!id.empty(), 400, kNoOrder);
        require_connection(kLog);
        int status = 0;
        auto result = _get_OrderData(id, status);
        hand_out_first_order(result, status, kRead, out);
    });
}

int DataControlInterface::getOrderApiData(const Json& request, Json& out) {
    return reported(kLog, [&] {
        require(request.is_object(), 400, "Неверный блок данных заказа");
        require_connection(kLog);
        int status = 0;
        auto result = _get_OrderApiData(request, status);
        hand_out_first_order(result, status, kRead, out);
    });
}

int DataControlInterface::runOrderCreate(const Json& order, Value supplement, Json& out) {
    try {
        require(!order.is_null(), 400, kNoOrder);
        require_connection(kLog);
        int status = 0;
        auto result = _proc_OrderCreate(order, std::move(supplement), status);
        hand_out(result, status, kCreate, out);
        refuse_error_object(out, result, kCreate,
                            common::except::failure_status(_json_int_value(out, "_code", 400), 400));
        return 200;
    } catch (const ExceptionHTTP& refusal) {
        kLog.error("{} [RET/{}]", refusal.what(), refusal.response_code());
        return refusal.response_code();
    }
}

int DataControlInterface::runOrderUpdate(const Json& order, Value supplement, Json& out) {
    return reported(kLog, [&] {
        require(!order.is_null(), 400, kNoOrder);
        require_connection(kLog);
        int status = 0;
        auto result = _proc_OrderUpdateData(order, std::move(supplement), status);
        hand_out_first_order(result, status, kUpdate, out);
    });
}

int DataControlInterface::runOrderCanceled(const Json& order, Value supplement, Json& out) {
    return runOrderUpdate(order, std::move(supplement), out);
}

int DataControlInterface::runOrderCompleted(const Json& order, Value supplement, Json& out) {
    return runOrderUpdate(order, std::move(supplement), out);
}

int DataControlInterface::runOrderExpire(const Json& order, Value supplement, Json& out) {
    return runOrderUpdate(order, std::move(supplement), out);
}

int DataControlInterface::runOrderAuth(const Json& request, Json& out) {
    return reported(kLog, [&] {
        const auto id = strict_str(request, "id");
        require(!id.empty(), 400, kNoOrder);
        require_connection(kLog);
        int status = 0;
        auto result = _get_OrderAuth(id, status);
        Json none;
        hand_out(first_object_of(result, none), status, kAuth, out);
    });
}

int DataControlInterface::store_push(const common::log::Channel& log, const char* missing_text, const char* sql,
                                     const Json& data, Json& out) {
    return reported(log, [&] {
        require(!data.is_null(), 400, missing_text);
        require_connection(log);
        const auto result = call({sql, data});
        log_data(log, result);
        const auto& outcome = result.is_object() ? result : first_object(result);
        require(!outcome.is_null(), 404, "Ошибка получения данных выполнения процедуры");
        out = outcome;
    });
}

int DataControlInterface::run_station_prices_update(const Json& prices, Json& out) {
    return store_push(common::log::Channel("tvgate/db/update/prices"), "Данные прайслиста отсутствуют",
                      "SELECT tvon.update_prices($1::json)", prices, out);
}

int DataControlInterface::run_station_config_update(const Json& config, Json& out) {
    return store_push(common::log::Channel("tvgate/db/update/station"), "Данные конфигурации АЗС отсутствуют",
                      "SELECT tvon.update_station_config($1::json)", config, out);
}

}  // namespace tvgate::data
