#include "kit/contract.h"

#include "common/exceptions.h"
#include "common/text.h"

namespace tvgate::plug::kit {
namespace {

using common::except::require;
using namespace common::_js;

constexpr auto kContractOfKey = R"(
    SELECT json_agg(t.jdata)
      FROM (SELECT json_build_object(
                       'company_uid', d.company_uid::text, 'apikey', d.apikey::text, 'id_tvon', d.id_tvon::text,
                       'enabled', d.enabled::integer, 'api', w.api::text,
                       'api_enabled', COALESCE(w.enabled, false)::integer) as jdata
              FROM contracts d, tvon_types w
             WHERE d.id_tvon = w.id AND w.api = upper($1) AND d.apikey = $2) t)";

}  // namespace

Contract contract_of_key(Exchange& call, const std::string& apikey) {
    require(!apikey.empty(), 401, "Ошибка авторизации");
    const auto rows = select_json(call, {kContractOfKey, call.plugin.apiName(), data::Secret{apikey}});
    const auto& record = first_object(rows);
    require(_json_int_value(record, "api_enabled", 0) >= 1, 403, "Сервис платежной системы отключен");
    require(_json_int_value(record, "enabled", 0) >= 1, 403, "Обслуживание договора отключено");
    const auto company = _json_str_value(record, "company_uid");
    require(!company.empty(), 403, "Не удалось получить даные организации по договору обслуживания");
    const auto service = common::_str::whole_int(_json_str_value(record, "id_tvon"));
    require(service.has_value(), 403, "Не удалось получить идентификатор сервиса");
    return {.company_uid = company, .service_id = *service};
}

Json select_json(Exchange& call, const data::Query& query) {
    call.db.require_connection(call.log);
    Json result;
    int result_status = 0;
    try {
        const int count = call.db.runQueryJson(query, result, result_status);
        require(count > 0 && !result.is_null(), 404, "Данные отсутствуют");
    } catch (const common::except::Exception& failure) {
        throw common::except::ExceptionHTTP(failure.what(), 500);
    }
    return result;
}

}  // namespace tvgate::plug::kit
