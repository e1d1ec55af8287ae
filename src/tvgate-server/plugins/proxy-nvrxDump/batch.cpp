#include "batch.h"

#include "SqlTemplate.h"
#include "StationLink.h"
#include "common/proxy/CentralConnection.h"
#include "common/proxy/connection_profile.h"
#include "common/text.h"

namespace tvgate::plug::nvrx {

using namespace common::_js;
using common::db::PGConnection_Params;

namespace {

constexpr data::ProfileDefaults kProfileDefaults{.conn_timeout = 5, .pool_size = 3};

struct DumpRequest : DataRequest {
    std::string type;
    Page page;
};

struct Files {
    std::string sql;
    std::string profile;
};

DumpRequest read_dump_request(const Exchange& call, const std::string& type) {
    const auto number = [&](const char* name, int fallback) {
        return common::_str::leading_int(call.query(name)).value_or(fallback);
    };
    DumpRequest request{
        DataRequest::read(call), type, {number("limit", Page{}.limit), number("offset", Page{}.offset)}};
    require(!type.empty(), 400, Code::badRequest, "Не указан тип запрашиваемых данных");
    request.require_shop(call, Code::badRequest);
    require(!request.text("start").empty() || !request.text("end").empty(), 400, Code::badRequest,
            "Не период для получения данных");
    return request;
}

/// A station's flag, where there is one, overrides the key's.
void require_permission(const std::string& type, const ApiConfig& config, const Json& station = {}) {
    const auto flag = fmt::format("params.allow_{}_query", type);
    require(is_safe_type(type) && _json_bool_value(station, flag, _json_bool_value(config.key_block(), flag, false)),
            403, Code::notAcceptable, "Выполнение данного типа запроса запрещено");
}

/// The profile must be named even for a dump at a station, which never reads it.
Files locate_files(const Exchange& call, const ApiConfig& config, const std::string& type) {
    const auto folder = template_folder(call, config);
    const auto profile = _json_str_value(config.params(), "ztr_profile");
    require(!profile.empty(), 404, Code::notFound, "Не найден профиль доступа к БД ZTR");
    return {.sql = fmt::format("{}/{}.sql", folder, type), .profile = profiles_folder(call) + "/" + profile};
}

PGConnection_Params read_profile(const Exchange& call, const std::string& path) {
    using data::ProfileFault;
    auto loaded = data::load_profile(path, kProfileDefaults);
    const auto* fault = std::get_if<ProfileFault>(&loaded);
    if (fault == nullptr) {
        auto params = std::get<PGConnection_Params>(std::move(loaded));
        // A request reaches a template with its quotes as JSON escapes, which only a backslash could turn back.
        params.standard_conforming_strings = true;
        return params;
    }
    if (*fault == ProfileFault::NoDatabaseName || *fault == ProfileFault::NoUser) {
        throw Failure(data::profile_refusal(*fault, path), Code::badValue);
    }
    const bool was_read = *fault == ProfileFault::NotJson;
    const auto text = data::profile_refusal(was_read ? *fault : ProfileFault::Unreadable, path).what();
    call.log.debug("{} ('{}')", text, path);
    throw Failure(500, was_read ? Code::badJson : Code::ioError, text);
}

Json query_central(const PGConnection_Params& profile, const std::vector<std::string>& lines) {
    Json rows;
    const int count = failing_as(Code::internalError, [&] {
        int result_status = 0;
        return data::CentralConnection(profile).db().runSendQueryJson(fmt::format("{}\n", fmt::join(lines, "\n")), rows,
                                                                      result_status);
    });
    require(count > 0 && !rows.is_null(), 404, Code::dbNoDataFound, "Данные отсутствуют");
    require(rows.is_structured(), 400, Code::badJson, "Получены не верные данные из БД ЗТР");
    return rows;
}

void dump_from_central(Exchange& call, const DumpRequest& request) {
    const auto config = authorise(call, request, Stations::AsKey);
    require_permission(request.type, config);
    require_own_station(config, request.shop);  // The central database holds every company's stations.
    const auto files = locate_files(call, config, request.type);
    const auto profile = read_profile(call, files.profile);
    const auto lines = SqlTemplate(files.sql, Code::badValue).filled(request.body, request.page);

    call.log.info("Создание соединения с БД ЗТР");
    try {
        call.answer_json(200, query_central(profile, lines));
    } catch (const Failure& failure) {
        call.log.error("{} [HTTP/{}]", failure.what(), failure.response_code());
        call.log.info("Завершение запроса на дамп транзакций");
        call.answer_json(failure.response_code(), failure.body());
    }
}

void dump_from_station(Exchange& call, const DumpRequest& request) {
    const auto config = authorise(call, request);
    const auto& station = station_block(config, request.shop);
    require_permission(request.type, config, station);
    const StationLink link(config, station);
    const SqlTemplate sql(locate_files(call, config, request.type).sql);

    call.log.info("Перенаправление запроса на получение данных (тип запроса: '{}') c АЗС='{}'", request.type,
                  request.shop);
    auto reply = link.__forward_post_request(call, "/batch/forward", "/batch/dumpData",
                                             {sql.filled(request.body, request.page), request.body, request.type});
    call.log.info("Получен ответ на дамп транзакций c АЗС='{}' : [HTTP/{}]", request.shop, reply.status);
    if (reply.status == 200 && reply.text.empty()) {
        reply.status = 500;  // A dump without data has failed, and may safely be asked for again.
    }
    relay(call, std::move(reply));
}

}  // namespace

batch::batch(kit::PluginRoot& root) : DataApplication(root, "/batch") {
    map("POST", "/get", &batch::dump_data);
}

void batch::dump_data() {
    serve_data("/batch/get", [](Exchange& call) {
        const auto type = call.query("type");
        const bool at_station = common::_str::str2bool(call.query("fwd"));
        call.log.info("Принят запрос на дамп данных c {} (тип данных = '{}')", at_station ? "АЗС" : "ЗТР", type);
        const auto request = read_dump_request(call, type);
        if (at_station) {
            dump_from_station(call, request);
        } else {
            dump_from_central(call, request);
        }
    });
}

}  // namespace tvgate::plug::nvrx
