#include "Call.h"

#include "common/secrets.h"
#include "common/uuid.h"

namespace tvgate::plug::nvgoods {
namespace {

using namespace common::_js;

/// The caller learns that its key was refused, not why: the data layer has logged that.
void require_looked_up(int status) {
    switch (status) {
        case 200:
            return;
        case 400:
        case 401:
        case 404:
        case 407:
            throw Refusal("Запрос не прошел авторизацию", 401);
        case 403:
            throw Refusal("Доступ к сервису заблокирован", 403);
        case 500:
            throw Refusal("Ошибка работы с БД", 500);
        default:
            throw Refusal("Ошибка получения данных авторизации", 500);
    }
}

}  // namespace

Call::Call(kit::PluginRoot& root, web::context& context, const Route& route)
    : Exchange(root, context, route.channel),
      channel(route.channel),
      apikey(request().header("X-API-Key")),
      request_id(request().header("X-Request-ID")),
      stage(route.stage) {
    if (request_id.empty() && route.makes_request_id) {
        request_id = common::uuid::random_uuid();
    }
    log.info("{}{}", route.arrival_line, tag());
}

std::string Call::tag() const {
    return fmt::format(" [X-Request-ID:'{}']", request_id);
}

std::string Call::order_part() const {
    return stage.names == Stage::Names::Nothing ? "" : fmt::format(" Заказ : '{}' ('{}')", order_id, system_id);
}

std::string Call::station_part() const {
    return fmt::format(" '{}'{}", station_id, order_part());
}

Json Call::json_body(const BodyTexts& texts) const {
    auto [json, error] = body();
    if (error != kit::Body::kNone) {
        // The refusal's text does not say what was wrong with the request: the log does.
        log.error("{}{}{}", error == kit::Body::kEmpty ? "Тело запроса пусто" : "Тело запроса не является JSON",
                  request().query().empty() ? "" : ", а параметры строки запроса не читаются: они передаются в теле",
                  tag());
    }
    require(error == kit::Body::kNone, 500, texts.unreadable);
    require(!json.is_null(), 412, texts.null);
    return std::move(json);
}

void Call::require_apikey() const {
    require(!apikey.empty(), 401, "Не задан ключ авторизации запроса");
}

kit::ApiConfig Call::authorise(std::string_view foreign_key) {
    require_apikey();
    kit::ApiConfig config{.apikey = apikey, .document = {}};
    require_own_key(db.getKeyParams(apikey, "", config.document, plugin.apiName()), config, foreign_key);
    return config;
}

kit::ApiConfig Call::authorise_at_station() {
    require_apikey();
    kit::ApiConfig config{.apikey = apikey, .document = {}};
    require_own_key(db.getStationParams(apikey, station_id, config.document, plugin.apiName()), config, kForeignKey);
    return config;
}

void Call::require_own_key(int look_up_status, const kit::ApiConfig& config, std::string_view foreign_key) const {
    require_looked_up(look_up_status);
    require(config.key_block().is_object(), 401, "Ошибка авторизации запроса");
    require(_json_str_value(config.key_block(), "api.api") == plugin.apiName(), 403, foreign_key);
}

void Call::reply(int status, Json body) {
    if (stage.answer_line != nullptr) {
        const auto subject = stage.names == Stage::Names::StationAndOrder ? station_part() : order_part();
        log.info("{}{}{} [HTTP/{}]{}", stage.answer_line, subject, remark, status, tag());
    }
    if (body.is_array()) {
        std::erase_if(body.get_ref<Json::array_t&>(), [](const Json& item) { return item.is_null(); });
    }
    response().content_type = "application/json";
    answer(status, body.is_structured() ? dump(body) : "");
}

void Call::refuse(const Refusal& refusal, Json beside) {
    log.error("{}{}{}", refusal.what(), order_part(), tag());
    if (!answered()) {
        beside.update(_fallback_error(refusal.response_code(), refusal.what()));
        reply(refusal.response_code(), std::move(beside));
    }
}

void Handler::handle(const Route& route, const std::function<void(Call&)>& steps) {
    Call call(plugin(), context(), route);
    try {
        steps(call);
    } catch (const Refusal& refusal) {
        call.refuse(refusal);
    }
}

}  // namespace tvgate::plug::nvgoods
