#include "Resource.h"

#include "common/dates.h"
#include "common/secrets.h"
#include "kit/bearer.h"

namespace tvgate::plug::dashboard {
namespace {

using common::except::Exception;
using common::except::require;
using kit::Refusal;

const common::log::Channel kBearerLog{"_bearer"};

constexpr auto kTokenOwner =
    "SELECT user_id FROM _s_tokens, _s_users where _token = $1 and enabled=true and _s_users.id = user_id limit 1";

}  // namespace

void Resource::serve_anyone(const char* log_sub_path, const char* opening, const Steps& steps) {
    const auto answer = [&](Exchange& call) {
        call.log.info("{}", opening);
        call.answer_json(200, steps(call));
    };
    serve(log_sub_path, answer, [](Exchange& call, const Refusal& refusal) {
        call.log.error("{} :[HTTP/{}]", refusal.what(), refusal.response_code());
        call.answer_json(refusal.response_code(), {{"err", refusal.response_code()}, {"msg", refusal.what()}});
    });
}

void Resource::serve_user(const char* log_sub_path, const char* opening, const Steps& steps) {
    serve_anyone(log_sub_path, opening, [&](Exchange& call) {
        console_user(call);
        return steps(call);
    });
}

std::string console_token(const Exchange& call) {
    const auto header = call.request().header("Authorization");
    require(!header.empty(), 401, "Запрос не авторизован");
    auto token = kit::bearer_token(call.request());
    return token.empty() ? header : token;  // Here the bare word "Bearer" is a token too, if an unknown one.
}

std::string get_user_by_bearer(data::DataControlInterface& db, const std::string& token) {
    Json rows;
    int result_status = 0;
    try {
        db.runQuery({kTokenOwner, data::Secret{token}}, rows, result_status);
    } catch (const Exception& failure) {
        throw Refusal(failure.what(), 500);
    }
    auto id = common::_js::_json_str_value(common::_js::first_object(rows), "user_id");
    if (id.empty()) {
        common::secrets::refuse(token);
        kBearerLog.debug("Ошибка авторизации 401");
        throw Refusal("Ошибка авторизации", 401);
    }
    common::secrets::keep(token);  // It matched a stored token.
    kBearerLog.debug("Id пользователя [ {} ]", id);
    return id;
}

std::string console_user(Exchange& call) {
    return get_user_by_bearer(call.db, console_token(call));
}

Json required_body(const Exchange& call, const char* when_null) {
    auto [body, error] = call.body();
    require(error == kit::Body::kNone, 500, "Ошибка обработки данных запроса");
    require(!body.is_null(), 400, when_null);
    return std::move(body);
}

Json posted_request(const Exchange& call) {
    auto body = required_body(call, "Отсутствуют данные запроса ");
    call.log.debug("Данные запроса POST[ {} ]", body);
    return body;
}

Selected select(Exchange& call, const data::Query& query, const char* failure_prefix) {
    Selected selected;
    int result_status = 0;
    try {
        selected.count = call.db.runQueryJson(query, selected.value, result_status);
    } catch (const Exception& failure) {
        throw Refusal(failure_prefix + failure.what(), 500);
    }
    return selected;
}

Json select_value(Exchange& call, const data::Query& query) {
    auto value = select(call, query).value;
    require(!value.is_null(), 404, kNoData);
    return value;
}

Json data_from(Exchange& call, const char* function, const Json& request) {
    call.log.debug("Данные для передачи [ {} ]", request);
    return {{"data", select_value(call, {fmt::format("SELECT {}($1::json)", function), request})}};
}

std::string now_text() {
    return common::_str::tojson_gmtime(common::_str::get_timeset_value(), common::_str::prec_milliseconds);
}

}  // namespace tvgate::plug::dashboard
