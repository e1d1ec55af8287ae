#include "frame.h"

#include "auth.h"
#include "common/text.h"
#include "kit/bearer.h"

namespace tvgate::plug::nvrx {

using namespace common::_js;
using common::_str::without_trailing_slashes;

namespace {

void require_database(Exchange& call, std::string_view complaint) {
    if (call.db.status() == 0) {
        call.log.alert("{}", complaint);
        throw Failure(500, Code::internalError, complaint);
    }
}

Code code_of_look_up(int status) {
    switch (status) {
        case 401:
        case 407:
            return Code::notAuthorized;
        case 403:
            return Code::notAcceptable;
        case 404:
            return Code::notFound;
        case 500:
            return Code::internalError;
        default:
            return Code::badRequest;
    }
}

}  // namespace

DataRequest DataRequest::read(const Exchange& call) {
    auto token = kit::bearer_token(call.request());
    require(!token.empty(), 401, Code::notAuthorized, "Запрос не авторизован");
    auto body = call.body();
    require(body.error == kit::Body::kNone, 400, Code::badJson, "Ошибка обработки параметров запроса");
    require(!body.json.is_null(), 400, Code::badJson, "Неверные данные параметров запроса");
    auto shop = _json_str_value(body.json, "shop");
    return {.token = std::move(token), .body = std::move(body.json), .shop = std::move(shop)};
}

void DataRequest::require_shop(const Exchange& call, Code code) const {
    call.log.debug("Данные параметров запроса : {}", body);
    require(!shop.empty(), 400, code, "Не указан идентификатор АЗС");
}

ApiConfig authorise(Exchange& call, const DataRequest& request, Stations stations) {
    require_database(call, "Отсутствует подключение к БД");
    ApiConfig config{.apikey = api_key_of(call, request.token), .document = {}};
    require_database(call, "Потеряна связь с БД");

    const auto* api_name = call.plugin.apiName();
    const int status = stations == Stations::AsKey
                           ? call.db.getKeyParams(config.apikey, request.shop, config.document, api_name)
                           : call.db.getStationParams(config.apikey, request.shop, config.document, api_name);
    require(status == 200, status, code_of_look_up(status), "Ошибка получения параметров настроек");
    require(config.key_block().is_object(), 401, Code::notAuthorized, "Ошибка авторизации запроса");
    require(_json_str_value(config.key_block(), "api.api") == api_name, 404, Code::badValue,
            "Не верно указано приложение (2)");
    return config;
}

std::string require_own_station(const ApiConfig& config, const std::string& shop) {
    auto uuid = _json_str_value(config.key_block(), "Stations." + shop);
    require(!uuid.empty(), 404, Code::notFound, "Не удалось определить системный идентификатор АЗС");
    return uuid;
}

const Json& station_block(const ApiConfig& config, const std::string& shop) {
    const auto& block = config.station_block(require_own_station(config, shop));
    require(!block.is_null(), 404, Code::notFound, "Не найден блок настроек АЗС");
    return block;
}

bool is_safe_type(std::string_view type) {
    return type.find("..") == std::string_view::npos && !common::_str::has_control_character(type);
}

std::string profiles_folder(const Exchange& call) {
    const std::string_view setting = call.plugin.server().get_dbProfilesPath();
    require(!setting.empty(), 404, Code::notFound, "Не задан путь для профилей доступа к БД");
    return without_trailing_slashes(setting);
}

std::string template_folder(const Exchange& call, const ApiConfig& config) {
    auto sub_folder = without_trailing_slashes(_json_str_value(config.params(), "sql_path"));
    sub_folder.erase(0, sub_folder.find_first_not_of(" \n\r\t/"));
    return profiles_folder(call) + (sub_folder.empty() ? "" : "/" + sub_folder);
}

std::string configured_template(const Exchange& call, const ApiConfig& config, std::string_view parameter,
                                std::string_view if_unset) {
    const auto folder = template_folder(call, config);
    const auto name = _json_str_value(config.params(), parameter);
    require(!name.empty(), 404, Code::notFound, if_unset);
    return folder + "/" + name;
}

}  // namespace tvgate::plug::nvrx
