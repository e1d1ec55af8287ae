#include "azs.h"

#include "ListRequest.h"

namespace tvgate::plug::dashboard {

azs::azs(kit::PluginRoot& root) : Resource(root, "/azs") {
    map("GET|POST", "/list", &azs::get_azs_list);
    map("POST", "", &azs::get_azs);
}

void azs::get_azs_list() {
    serve_user("/azs", "Принят запрос получения списка азс", [](Exchange& call) {
        if (call.request().method() == "GET") {
            call.log.debug("азс {}", call.query("filters[station]"));
        }
        ListRequest request(call, "title");
        for (const char* name : {"search", "station", "path"}) {
            request.add_text("filters", name);
        }
        return data_from(call, "get_azs_list", request.json());
    });
}

void azs::get_azs() {
    serve_user("/azs", "Принят запрос получения информанции азс", [](Exchange& call) {
        const auto uid = common::_js::_json_str_value(posted_request(call), "station_uid");
        common::except::require(!uid.empty(), 404, kNoData);
        return data_from(call, "get_azs_info", {{"uid", uid}});
    });
}

}  // namespace tvgate::plug::dashboard
