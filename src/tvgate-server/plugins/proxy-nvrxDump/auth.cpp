#include "auth.h"

#include "common/secrets.h"
#include "errors.h"
#include "kit/tokens.h"

namespace tvgate::plug::nvrx {

using namespace common::_js;
using kit::Exchange;

namespace {

std::string log_in(Exchange& call) {
    const auto body = call.body();
    require(body.error == kit::Body::kNone, 400, body.error == kit::Body::kEmpty ? Code::badJson : Code::ioError,
            "Ошибка обработки данных запроса");
    require(!body.json.is_null(), 400, Code::nullData, "Отсутствуют данные для аутентификации");
    const auto login = _json_str_value(body.json, "login");
    const auto password = _json_str_value(body.json, "password");
    call.log.debug("Данные запроса [ {} ]", body.json);
    require(!login.empty() && !password.empty(), 400, Code::unknown, "Неверные указаны данные для аутентификации");

    try {
        const auto [count, result] = kit::issue_token(call, login, password);
        require(count > 0 && !result.is_null(), 404, Code::dbNoDataFound, "Данные отсутствуют");
        auto token = _json_str_value(result.is_array() && !result.empty() ? result.front() : result, "token");
        require(!token.empty(), 400, Code::authNotFound, "Логин или пароль указаны не верно");
        return token;
    } catch (const common::except::Exception& error) {
        call.log.error("{}", error.what());
        throw Failure(500, Code::dbQueryError, error.what());
    }
}

/// The database's own refusal of a token.
void require_no_error(const Json& record) {
    const auto message = [&](const char* fallback) { return _json_str_value(record, "message", fallback); };
    switch (const int status = _json_int_value(record, "err", 200)) {
        case 200:
            return;
        case 401:
            throw Failure(401, Code::authNotFound, message("Не найден токен авторизации"));
        case 500:
            throw Failure(500, Code::dbQueryError, message("Ошибка выполнения проверки токена"));
        default:
            throw Failure(common::except::failure_status(status), Code::dbQueryError,
                          message("Ошибка выполнения запроса аутентификации"));
    }
}

}  // namespace

auth::auth(kit::PluginRoot& root) : SubApplication(root, "/auth") {
    map("POST", "", &auth::get_auth);
}

void auth::get_auth() {
    common::secrets::refuse_offered();  // A login reads its credentials from the body alone.
    const auto answer = [](Exchange& call, int status, const Json& body) {
        call.log.info("Ответ на запрос аутентификации сервиса : [HTTP/{}]", status);
        call.answer_json(status, body);
    };
    const auto steps = [&](Exchange& call) {
        call.log.info("Принят запрос аутентификации сервиса");
        answer(call, 200, {{"token", log_in(call)}});
    };
    serve<Failure>("/auth", steps, [&](Exchange& call, const Failure& failure) {
        call.log.error("{} :[HTTP/{}]", failure.what(), failure.response_code());
        call.log.debug("Данные : {} :[HTTP/{}]", failure.body(), failure.response_code());
        answer(call, failure.response_code(), failure.body());
    });
}

std::string api_key_of(Exchange& call, const std::string& token) {
    const auto found = failing_as(Code::dbQueryError, [&] { return kit::resolve_token(call, token); });
    const auto& record = found.value;
    require(found.count > 0 && !record.is_null(), 404, Code::authNotFound, "Не найдено соглашение по обслуживанию");
    require(record.is_object(), 404, Code::badJson, "Не верные данные соглашения по обслуживанию");
    require_no_error(record);

    const auto text = [&](const char* name) { return _json_str_value(record, name); };
    const auto flag = [&](const char* name) { return _json_bool_value(record, name, false); };
    require(flag("user_enabled"), 401, Code::notAuthorized, "Пользователь заблокирован");
    require(!text("apikey").empty(), 404, Code::notAuthorized, "Ключ соглашения по обслуживанию не найден");
    require(flag("api_enabled"), 403, Code::serviceForbidden, "Доступ к сервису заблокирован");
    require(flag("enabled"), 403, Code::serviceForbidden, "Доступ к соглашение по обслуживанию заблокирован");
    require(text("apiname") == call.plugin.apiName(), 404, Code::badValue, "Неверно указано приложение");
    require(_json_int_value(record, "id_tvon", -1) >= 0, 404, Code::badValue, "Неверно указан тип приложение");
    require(!text("contractId").empty(), 404, Code::notFound, "Не найден договор обслуживания");
    require(!text("company_uid").empty(), 404, Code::notFound, "Не найдена организация по договору обслуживания");
    return text("apikey");
}

}  // namespace tvgate::plug::nvrx
