#include "postctl.h"

#include "SqlTemplate.h"
#include "StationLink.h"

namespace tvgate::plug::nvrx {

using namespace common::_js;

namespace {

DataRequest read_registration(const Exchange& call, const std::string& run_type) {
    auto request = DataRequest::read(call);
    request.require_shop(call, Code::badJson);
    const auto type = request.text("type");
    require(!type.empty(), 400, Code::badJson, "Не указан тип выполняемого запроса");
    require(type == run_type, 400, Code::badJson, "Данные запроса не соответствуют выполняемому типу");
    require(find(request.body, "data").is_object(), 400, Code::badJson,
            "В Данных запроса отсутствует блок данных для регистрации");
    return request;
}

/// Only the station can allow a run; the key's flags do not count.
void require_permission(const Json& station, const std::string& run_type) {
    require(_json_bool_value(station, "params.allow_postctl", false), 403, Code::notAcceptable,
            "Выполнение операций передачи данных для регистрации на АЗС запрещено");
    require(is_safe_type(run_type) && _json_bool_value(station, "params.allow_postctl_run_" + run_type, false), 403,
            Code::notAcceptable,
            fmt::format("Выполнение операции передачи данных на АЗС для типа '{}' запрещено", run_type));
}

}  // namespace

postCtl::postCtl(kit::PluginRoot& root) : DataApplication(root, "/postctl") {
    map("POST", web::pattern{R"(/run/(\S+))"}, &postCtl::post_query_exec);
}

void postCtl::post_query_exec(const std::string& run_type) {
    serve_data("/postctl/" + run_type, [&](Exchange& call) {
        call.log.info("Принят запрос на передачу данных для регистрации на АЗС [ тип запроса '{}' ]", run_type);
        const auto request = read_registration(call, run_type);

        const auto config = authorise(call, request);
        const auto& station = station_block(config, request.shop);
        require_permission(station, run_type);
        const StationLink link(config, station);
        const SqlTemplate sql(configured_template(call, config, fmt::format("postctl_run_{}_query", run_type),
                                                  "Не указан запрос выполнения операции регистрации данных"));

        call.log.info("Перенаправление запроса на регистрацию данных на АЗС='{}' тип запроса ='{}' дата = '{}'",
                      request.shop, run_type, request.text("start"));
        auto reply = link.__forward_post_request(call, "/postctl/forward", "/postctl/run/" + run_type,
                                                 {sql.filled(request.body), request.body});
        call.log.info("Получен ответ на регистрацию данных c АЗС='{}' : [HTTP/{}]", request.shop, reply.status);
        relay(call, std::move(reply));
    });
}

}  // namespace tvgate::plug::nvrx
