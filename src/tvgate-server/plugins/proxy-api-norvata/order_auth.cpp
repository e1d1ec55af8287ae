// POST /order/auth: a station fetches the key under which it may carry an order out.

#include "kit/order_keys.h"
#include "kit/pushes.h"
#include "kit/station_events.h"
#include "order.h"

namespace tvgate::plug::norvata {
namespace {

using common::_js::_json_str_value;
using common::except::require;
using common::except::require_ok;
using namespace kit;

constexpr auto kNotAuthorised = "Ошибка подключения (не прошла проверка авторизации)";
constexpr auto kNotIssued = "Ошибка выдачи ключа авторизации";

/// A station sends the whole key list that it got; the partner's key comes first.
ApiConfig configuration_of_caller(Exchange& call) {
    try {
        return ApiConfig::of_key(call, first_key(call.query("apikey")), kNotAuthorised);
    } catch (const Refusal& refusal) {
        throw Refusal(kNotAuthorised, refusal.response_code() == 500 ? 500 : 401);
    }
}

Json issue_key(Exchange& call, const ApiConfig& config, const Json& request) {
    const auto found = look_up_order(call, config, _json_str_value(request, "id")).result;
    require(found != OrderLookUp::Result::Failed, 500, kNotIssued);
    require(found != OrderLookUp::Result::Foreign, 404, kNotIssued);
    Json record;
    require_ok(call.db.runOrderAuth(request, record), kNotIssued);
    require(!data::is_error_object(record), 400, kNotIssued);
    remember_order_key(_json_str_value(record, "id"), _json_str_value(record, "token"));
    return record;
}

}  // namespace

void order::get_auth_callback() {
    const auto steps = [](Exchange& call) {
        call.log.info("Принят запрос на авторизацию заказа");
        call.set_language_ru();
        const auto [request, error] = call.body();
        require(error == Body::kNone, 500, "Ошибка обработки данных запроса");
        require(!request.is_null(), 412, "Отсутствуют данные запроса авторизации");
        call.log.debug("Данные запроса [ {} ]", request);
        require(!call.query("apikey").empty(), 401, kNotAuthorised);
        require(!_json_str_value(request, "id").empty(), 400, "Номер заказа для авторизации не указан");
        require(_json_str_value(request, "appName") == call.plugin.apiName(), 400,
                "Неверно указана платежная система для автоиризации");
        call.answer_json(200, issue_key(call, configuration_of_caller(call), request));
    };
    serve("/order/auth", steps, [](Exchange& call, const Refusal& refusal) {
        call.log.error("{} : [HTTP/{}]", refusal.what(), refusal.response_code());
        call.answer_json(refusal.response_code(), {{"err", refusal.response_code()}, {"msg", refusal.what()}});
    });
}

}  // namespace tvgate::plug::norvata
