#include "refueling.h"

#include "auth.h"

namespace tvgate::plug::kerova {

using kit::Exchange;

refueling::refueling(kit::PluginRoot& root) : SubApplication(root, "/refueling") {
    map(web::any_method, "", &refueling::default_response);
    map("POST", "/prepaid", &refueling::get_refueling_prepaid);
    map("POST", web::pattern{R"(/prepaid/(\S+)/cancel)"}, &refueling::get_refueling_prepaid_cancel);
    map("POST", "/postpaid", &refueling::get_refueling_postpaid);
    map("POST", "/cb/volume", &refueling::cb_order_volume);
    map("POST", "/cb/message", &refueling::cb_order_message);
    map("POST", "/cb/completed", &refueling::cb_order_complete);
    map("POST", "/cb/canceled", &refueling::cb_order_cancel);
    map("POST", "/cb/complete", &refueling::cb_order_complete);
    map("POST", "/cb/cancel", &refueling::cb_order_cancel);
}

void refueling::get_refueling_postpaid() {
    refuse_unprovided("/refueling/postpaid", "Принят запрос на новый постоплатный заказ",
                      "Ответ на запрос о новом постоплатном заказе");
}

void refueling::get_refueling_prepaid_cancel(const std::string& order_id) {
    refuse_unprovided("/refueling/cancel", fmt::format("Принят запрос на отмену заказа '{}'", order_id),
                      fmt::format("Ответ на запрос об отмене заказа '{}'", order_id));
}

void refueling::refuse_unprovided(const char* log_sub_path, const std::string& opening, const std::string& closing) {
    const auto steps = [&](Exchange& call) {
        call.log.info("{}", opening);
        required_token(call);
        call.log.info("{} :[HTTP/500]", closing);
        answer_error_with_charset(call, {500, Code::internalError, "Не удалось получить данные"});
    };
    serve<Error>(log_sub_path, steps, [](Exchange& call, const Error& error) {
        call.log.error("{} :[HTTP/{}]", error.what(), error.response_code());
        answer_error_with_charset(call, error);
    });
}

void answer_error_with_charset(Exchange& call, const Error& error) {
    call.response().content_type = "application/json; charset=UTF-8";
    call.answer(error.response_code(), common::_js::dump(_fallback_error(error)));
}

}  // namespace tvgate::plug::kerova
