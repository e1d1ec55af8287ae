#include "accounts.h"

#include "ListRequest.h"
#include "common/secrets.h"
#include "common/text.h"

namespace tvgate::plug::dashboard {
namespace {

using common::_str::leading_int;
using common::except::require;
using common::log::Channel;
using data::Secret;
using namespace common::_js;

constexpr auto kSiteMap = "SELECT s_get_json_sitemap($1)";
constexpr auto kDefaultUserSort = "u.username";

int user_number(const std::string& id) {
    const auto number = leading_int(id);
    require(number.has_value(), 400, "Неверный идентификатор");
    return *number;
}

int authorised_user(Exchange& call, const Json& credentials) {
    const auto username = _json_str_value(credentials, "username");
    const auto password = _json_str_value(credentials, "password");
    require(!username.empty(), 400, "Имя пользователя не верно");
    require(!password.empty(), 400, "Неверные данные аутентификации");
    const auto result = select(call, {"SELECT s_get_autorization($1, $2)", username, Secret{password}},
                               "Ошибка выдачи ключа авторизации : ")
                            .value;
    require(!result.is_null(), 404, "Данные ключа авторизации отсутствуют");
    require(_json_str_value(result, "err") != "2", 400, "Пользователь деактивирован");
    const auto id = _json_str_value(result, "user_id");
    require(!id.empty(), 400, "Не найдент id  пользователя");
    return user_number(id);
}

Json site_map_in(Selected selected) {
    require(selected.count > 0 && !selected.value.is_null(), 404, "Данные не найдены");
    return std::move(selected.value);
}

/// Refuses anyone but an administrator. The first column of an administrator's row may hold defaults for the list.
Json administrator_defaults(Exchange& call, const std::string& user_id) {
    Json first_column;
    int result_status = 0;
    int count = 0;
    try {
        count = call.db.runSendQueryJson({"SELECT * from _s_users WHERE id=$1 and id_rul_names=1", user_id},
                                         first_column, result_status);
    } catch (const common::except::Exception& failure) {
        Channel("users_get").debug("Ошибка получения данных 500");
        throw kit::Refusal(failure.what(), 500);
    }
    // A row whose first column is no JSON is not counted, but leaves an empty array.
    if (count == 0 && first_column.is_null()) {
        Channel("user_rule").debug("Ошибка авторизации 401");
        throw kit::Refusal("Не достаточно прав", 401);
    }
    return first_column.is_array() ? first_object(first_column) : first_column;
}

Json user_list_request(const Exchange& call, const Json& defaults) {
    // A parameter can only switch a flag off.
    const auto flag = [&](const char* parameter, const char* default_path) {
        const auto text = call.query(parameter);
        return (text.empty() || common::_str::str2bool(text)) && _json_bool_value(defaults, default_path, true);
    };
    const auto field = call.query("fn").empty() ? _json_str_value(defaults, "sort.fn") : call.query("fn");
    Json request{{"page", leading_int(call.query("page")).value_or(1)},
                 {"limit", leading_int(call.query("limit")).value_or(kDefaultPageSize)},
                 {"filters", {{"enabled", flag("enabled", "filters.enabled")}}},
                 {"sort", {{"desc", flag("desc", "sort.desc")}, {"fn", sort_column(field, kDefaultUserSort)}}}};
    for (const char* name : {"datasearch", "rolefield", "groupfield"}) {
        set_unless_empty(request["filters"], name, call.query(name));
    }
    return request;
}

}  // namespace

auth::auth(kit::PluginRoot& root) : Resource(root, "/auth") {
    map("POST", "", &auth::do_auth);
}

void auth::do_auth() {
    common::secrets::refuse_offered();  // A login reads its credentials from the body alone.
    serve_anyone("/auth", "Принят запрос аутентификации пользователя", [](Exchange& call) {
        const auto credentials = required_body(call, "Отсутствуют данные запроса аутентификации");
        call.log.debug("Данные запроса [ {} ]", credentials);
        const auto issued = select(call, {"SELECT s_get_auth_token($1)", authorised_user(call, credentials)});
        const auto token = _json_str_value(issued.value, "auth");
        require(!token.empty(), 400, "Не создан токен авторизации");
        return site_map_in(select(call, {kSiteMap, Secret{token}}));
    });
}

bearer::bearer(kit::PluginRoot& root) : Resource(root, "/services") {
    map("GET", "", &bearer::get_servises);
}

void bearer::get_servises() {
    serve_user("/services", "Принят запрос получения списка сервисов", [](Exchange& call) {
        call.log.debug("Данные запроса [ {} ]", common::secrets::kMask);
        auto selected = select(call, {kSiteMap, Secret{console_token(call)}});
        call.log.debug("Данные ответа [ {} ]{}", kSiteMap, selected.count);
        return site_map_in(std::move(selected));
    });
}

profile::profile(kit::PluginRoot& root) : Resource(root, "/profile") {
    map("GET", "", &profile::get_profile);
    map("POST", "", &profile::set_profile);
}

void profile::get_profile() {
    serve_anyone("/profile", "Принят запрос получения данных профиля", [](Exchange& call) -> Json {
        const int user = user_number(console_user(call));
        return {{"data", select_value(call, {"SELECT get_profile($1)", user})}, {"template", "profile"}};
    });
}

void profile::set_profile() {
    serve_anyone("/profile", "Принят запрос редактирования пользователя", [](Exchange& call) {
        const auto token = console_token(call);
        const auto body = required_body(call, "Отсутствуют данные запроса");
        call.log.debug("Данные запроса [ {} ]", body);
        const auto user_id = get_user_by_bearer(call.db, token);
        require(user_id == _json_str_value(body, "user_id"), 400, "Не верные данные запроса");

        Json change{{"user_id", user_id}};
        for (const char* name : {"username", "password", "email", "lang"}) {
            set_unless_empty(change, name, _json_str_value(body, name));
        }
        auto changed = select_value(call, {"SELECT profile_update($1::json)", change});
        // The user's password from now on, once it is stored; a change that was refused leaves it the caller's word.
        if (!data::is_error_object(changed) && _json_str_value(changed, "errmsg").empty()) {
            common::secrets::remember(_json_str_value(body, "password"));
        }
        return changed;
    });
}

users::users(kit::PluginRoot& root) : Resource(root, "/users") {
    map("GET", "", &users::get_users);
}

void users::get_users() {
    serve_anyone("/users", "Принят запрос получения списка пользователей", [](Exchange& call) -> Json {
        const auto defaults = administrator_defaults(call, console_user(call));
        call.log.info("Принят запрос получения списка пользователей методом GET");
        call.log.debug("limit [ {} ]", call.query("limit"));
        call.log.debug("page [ {} ]", call.query("page"));
        const auto request = user_list_request(call, defaults);
        call.log.debug("Данные запроса [ {} ]", request);
        return {{"data", select_value(call, {"SELECT get_user_list($1::json)", request})}, {"template", "users"}};
    });
}

}  // namespace tvgate::plug::dashboard
