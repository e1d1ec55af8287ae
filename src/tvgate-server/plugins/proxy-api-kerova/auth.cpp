#include "auth.h"

#include "common/secrets.h"
#include "kit/bearer.h"
#include "kit/tokens.h"

namespace tvgate::plug::kerova {
namespace {

using namespace common::_js;
using namespace kit;

constexpr auto kNotAuthorised = "Запрос не авторизован";
constexpr auto kAnswered = "Ответ на запрос аутентификации сервиса : [HTTP/{}]";

std::string token_for(Exchange& call, const Json& credentials) {
    const auto login = _json_str_value(credentials, "login");
    const auto password = _json_str_value(credentials, "password");
    require(!login.empty() && !password.empty(), 400, Code::paramRequired,
            "Неверные указаны данные для аутентификации");
    TokenResult result;
    try {
        result = issue_token(call, login, password);
    } catch (const common::except::Exception& failure) {
        call.log.error("{}", failure.what());
        throw Error(500, Code::dbQueryError, failure.what());
    }
    require(result.count > 0 && !result.value.is_null(), 400, Code::dbNoDataFound, "Данные отсутствуют");
    auto token = _json_str_value(result.value.is_array() ? first_object(result.value) : result.value, "token");
    require(!token.empty(), 400, Code::authNotFound, "Логин или пароль указаны не верно");
    return token;
}

}  // namespace

auth::auth(PluginRoot& root) : SubApplication(root, "/auth") {
    map(web::any_method, "", &auth::default_response);
    map("POST", "/token", &auth::get_auth);
}

void auth::get_auth() {
    common::secrets::refuse_offered();  // A login reads its credentials from the body alone.
    const auto steps = [](Exchange& call) {
        call.log.info("Принят запрос аутентификации сервиса");
        const auto [credentials, error] = call.body();
        require(error == Body::kNone, 400, error == Body::kEmpty ? Code::badJson : Code::ioError,
                "Ошибка обработки данных запроса");
        require(!credentials.is_null(), 400, Code::nullData, "Отсутствуют данные для аутентификации");
        call.log.debug("Данные запроса [ {} ]", credentials);
        const auto token = token_for(call, credentials);
        call.log.info(kAnswered, 200);
        call.answer_json(200, {{"token", token}});
    };
    serve<Error>("/auth", steps, [](Exchange& call, const Error& error) {
        call.log.error("{} :[HTTP/{}]", error.what(), error.response_code());
        call.log.debug("Данные : {} :[HTTP/{}]", _fallback_error(error), error.response_code());
        call.log.info(kAnswered, error.response_code());
        call.answer_json(error.response_code(), _fallback_error(error));
    });
}

std::string required_token(const Exchange& call) {
    auto token = bearer_token(call.request());
    require(!token.empty(), 401, Code::notAuthorized, kNotAuthorised);
    return token;
}

Partner partner_of(Exchange& call, const std::string& token) {
    using enum ContractRow::Fault;
    refused_as(500, Code::internalError, [&] { call.db.require_connection(call.log); });
    auto found = refused_as(500, Code::dbQueryError, [&] { return resolve_token(call, token); });
    require(found.count > 0, 404, Code::dbNoDataFound, "Не найдены данные обслуживания платежной системы");
    // A scalar is a record without members, and so without a key.
    require(!found.value.is_array(), 404, Code::badJson, "Не верные данные по платежной системе");

    const ContractRow row{std::move(found.value)};
    auto apikey = _json_str_value(row.record, "apikey");
    require(!apikey.empty(), 401, Code::notAuthorized, kNotAuthorised);
    require(_json_int_value(row.record, "user_enabled", 0) >= 1, 403, Code::serviceForbidden,
            "Доступ для пользователя заблокирован");
    if (const auto fault = row.first_of({ServiceDisabled, ContractDisabled, NoCompany, NoService})) {
        throw Error(403, Code::serviceForbidden, ContractRow::text_of(*fault));
    }
    return {.apikey = std::move(apikey), .contract = row.contract()};
}

}  // namespace tvgate::plug::kerova
