#include "unprovided.h"

#include "common/secrets.h"
#include "errors.h"

namespace tvgate::plug::petrix {

void answer_not_provided(web::context& context) {
    const ApiError error(501, Code::notImplemented, "Данный сервис не поддерживается");
    context.answer_json(error.response_code(), error.body());
}

balance::balance(kit::PluginRoot& root) : SubApplication(root, "/balance") {
    map("GET", "", &balance::get_balance);
}

void balance::get_balance() {
    common::secrets::refuse_offered();  // It looks up no credential.
    plugin().channel("/balance").info("Принят запрос на получение Баланса клиента");
    answer_not_provided(context());
}

prices::prices(kit::PluginRoot& root) : SubApplication(root, "/prices") {
    for (const char* path : {"", "/fwd_request", "/cb_request"}) {
        map("GET", path, &prices::not_provided);
    }
}

orders::orders(kit::PluginRoot& root) : SubApplication(root, "/orders") {
    map("GET|POST", "", &orders::not_provided);
    map("GET", web::pattern{R"(/(\S+))"}, &orders::not_provided);
    for (const char* path : {"/refusal", "/cb/volume", "/cb/message", "/cb/complete", "/cb/cancel"}) {
        map("POST", path, &orders::not_provided);
    }
}

}  // namespace tvgate::plug::petrix
