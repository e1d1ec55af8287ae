#include "kit/version.h"

#include "common/secrets.h"

namespace tvgate::plug::kit {

version::version(PluginRoot& root, std::string_view methods) : SubApplication(root, "/version") {
    map(methods, "", &version::get_version);
}

void version::get_version() {
    common::secrets::refuse_offered();
    serve("/version", [](Exchange& call) {
        call.log.info("Принят запрос на получение версии спецификации API");
        call.answer_json(200, {{"apiVersion", call.plugin.apiProtocolVer()}});
        call.log.info("Ответ на запрос версии спецификации API : [HTTP/200]");
    });
}

}  // namespace tvgate::plug::kit
