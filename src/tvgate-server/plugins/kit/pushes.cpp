#include "kit/pushes.h"

namespace tvgate::plug::kit {

using common::except::require;

struct StationPushes::Push {
    const char* channel;
    int (data::DataControlInterface::*store)(const Json&, Json&);
    const char* received;
    const char* wrong_form;
    const char* accepted;
    const char* stored;
    const char* not_stored;
};

StationPushes::StationPushes(PluginRoot& root, Form configuration_form)
    : SubApplication(root, "/callback"), configuration_form_(configuration_form) {
    map("POST", "/prices", &StationPushes::get_prices_callback);
    map("POST", "/station", &StationPushes::get_config_callback);
}

void StationPushes::get_prices_callback() {
    receive({.channel = "/callback/prices",
             .store = &data::DataControlInterface::run_station_prices_update,
             .received = "Получены данные прайслиста от АЗС",
             .wrong_form = "Неверный формат блока данных обновления прайслиста",
             .accepted = "Данные обновления цен АЗС приняты в обработку",
             .stored = "Процедура обновления цен АЗС выполнена",
             .not_stored = "Ошибка выполнения процедуры обновления цен АЗС"},
            Form::Array);
}

void StationPushes::get_config_callback() {
    receive({.channel = "/callback/station",
             .store = &data::DataControlInterface::run_station_config_update,
             .received = "Получены данные конфигурации от АЗС",
             .wrong_form = "Неверный формат блока данных обновления конфигурации",
             .accepted = "Данные конфигурации АЗС приняты в обработку",
             .stored = "Процедура обновления конфигурации АЗС выполнена",
             .not_stored = "Ошибка выполнения процедуры обновления конфигурации АЗС"},
            configuration_form_);
}

void StationPushes::receive(const Push& push, Form form) {
    const auto steps = [&](Exchange& call) {
        call.log.info("{}", push.received);
        const auto [data, error] = call.body();
        require(error == Body::kNone, 500, "Ошибка обработки данных запроса");
        require(call.plugin.is_node_key(first_key(call.query("key"))), 401, "Ошибка авторизации");
        require(!data.is_null(), 412, "Отсутствуют данные запроса авторизации");
        call.log.debug("Данные запроса [ {} ]", data);
        require((data.is_array() && form != Form::Object) || (data.is_object() && form != Form::Array), 400,
                push.wrong_form);
        call.answer(200);
        call.log.info("{} [HTTP/200]", push.accepted);

        Json result;
        if (const int status = (call.db.*push.store)(data, result); status == 200) {
            call.log.info("{}", push.stored);
        } else {
            call.log.error("{} (err = {})", push.not_stored, status);
        }
        if (!result.is_null()) {
            call.log.info("Результат выполнения процедуры : {}", result);
        }
    };
    serve(push.channel, steps, [](Exchange& call, const Refusal& refusal) {
        call.log.error("{} [HTTP/{}]", refusal.what(), refusal.response_code());
        call.answer(refusal.response_code());
    });
}

std::string first_key(const std::string& list) {
    return list.substr(0, list.find(','));
}

}  // namespace tvgate::plug::kit
