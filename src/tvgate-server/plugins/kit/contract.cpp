#include "kit/contract.h"

#include <algorithm>
#include <array>

#include "common/exceptions.h"
#include "common/secrets.h"
#include "common/text.h"
#include "kit/ApiConfig.h"

namespace tvgate::plug::kit {
namespace {

using common::except::require;
using namespace common::_js;

// "enabled" is the contract's flag, as a boolean or a number, while its key's switch `key_enabled` is on, and 0 while
// it is off. A schema without a switch has its keys on. The switch is read from the row written out as JSON, once, so
// that a schema may keep it as a boolean, a number (0 is off) or a text (a number, or a spelling of true); one
// without a value is off.
constexpr auto kContractOfKey = R"(
    SELECT json_agg(t.jdata)
      FROM (SELECT json_build_object(
                       'company_uid', d.company_uid::text, 'contract_uid', d.uid::text, 'apikey', d.apikey::text,
                       'id_tvon', d.id_tvon::text,
                       'enabled', CASE WHEN k.key_on THEN d.enabled::integer ELSE 0 END,
                       'api', w.api::text,
                       'api_enabled', COALESCE(w.enabled, false)::integer) as jdata
              FROM contracts d
              JOIN tvon_types w ON d.id_tvon = w.id
              CROSS JOIN LATERAL (SELECT to_jsonb(d) -> 'key_enabled' AS switch OFFSET 0) s
              CROSS JOIN LATERAL (SELECT lower(btrim(s.switch #>> '{}')) AS spelt) v
              CROSS JOIN LATERAL (SELECT CASE
                      WHEN s.switch IS NULL THEN true
                      WHEN jsonb_typeof(s.switch) = 'boolean' THEN s.switch = 'true'
                      WHEN jsonb_typeof(s.switch) = 'number' THEN s.switch <> '0'
                      WHEN jsonb_typeof(s.switch) <> 'string' OR v.spelt = '' THEN false
                      WHEN v.spelt ~ '^[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)$' THEN v.spelt::numeric <> 0
                      ELSE starts_with('true', v.spelt) OR starts_with('yes', v.spelt) OR v.spelt = 'on'
                  END AS key_on) k
             WHERE w.api = upper($1) AND d.apikey = $2) t)";

constexpr auto kNoData = "Данные отсутствуют";

std::optional<int> service_of(const Json& record) {
    return common::_str::whole_int(_json_str_value(record, "id_tvon"));
}

bool has_fault(const Json& record, ContractRow::Fault fault) {
    switch (fault) {
        case ContractRow::Fault::ServiceDisabled:
            return _json_int_value(record, "api_enabled", 0) < 1;
        case ContractRow::Fault::ContractDisabled:
            return _json_int_value(record, "enabled", 0) < 1;
        case ContractRow::Fault::NoCompany:
            return _json_str_value(record, "company_uid").empty();
        case ContractRow::Fault::NoService:
            return !service_of(record);
    }
    return true;
}

}  // namespace

data::Query ContractRow::query(const std::string& apikey, const std::string& api_name) {
    return {kContractOfKey, api_name, data::Secret{apikey}};
}

std::optional<ContractRow> ContractRow::of_key(Exchange& call, const std::string& apikey) {
    const auto rows = select_json_if_any(call, query(apikey, call.plugin.apiName()));
    if (rows.is_null()) {
        return std::nullopt;  // It may be a key of another service: it stays hidden as it was presented.
    }
    common::secrets::keep(apikey);  // It matched a stored key.
    return ContractRow{first_object(rows)};
}

std::optional<ContractRow::Fault> ContractRow::first_of(std::initializer_list<Fault> faults) const {
    const auto* found = std::ranges::find_if(faults, [this](Fault fault) { return has_fault(record, fault); });
    return found == faults.end() ? std::nullopt : std::optional(*found);
}

const char* ContractRow::text_of(Fault fault) {
    constexpr std::array kTexts{"Сервис платежной системы отключен", "Обслуживание договора отключено",
                                "Не удалось получить даные организации по договору обслуживания",
                                "Не удалось получить идентификатор сервиса"};
    return kTexts.at(static_cast<std::size_t>(fault));
}

Contract ContractRow::contract() const {
    return {.company_uid = _json_str_value(record, "company_uid"), .service_id = service_of(record).value_or(-1)};
}

Contract contract_of_key(Exchange& call, const std::string& apikey) {
    using enum ContractRow::Fault;
    require(!apikey.empty(), 401, "Ошибка авторизации");
    const auto row = ContractRow::of_key(call, apikey);
    require(row.has_value(), 404, kNoData);
    if (const auto fault = row->first_of({ServiceDisabled, ContractDisabled, NoCompany, NoService})) {
        throw common::except::ExceptionHTTP(ContractRow::text_of(*fault), 403);
    }
    return row->contract();
}

Contract contract_of_key_with_company_on(Exchange& call, const std::string& apikey) {
    const auto config = ApiConfig::of_key(call, apikey, "Ошибка запроса параметров АЗС");
    const auto service = common::_str::whole_int(config.service_id());
    require(service.has_value(), 407, "Не удалось получить идентификатор сервиса");
    return {.company_uid = _json_str_value(config.key_block(), "CompanyId"), .service_id = *service};
}

data::Query company_stations(const Contract& contract) {
    static constexpr auto kCompanyStations = R"(
        SELECT json_agg(json_build_object('id', s.id_shop::text, 'name', COALESCE(s.title, 'АЗС N' || s.num_num::text))
                        ORDER BY s.id_shop)
          FROM get_company_childs($1) c
          JOIN stations s ON s.company_uid = c._uid
         WHERE s.deleted IS NOT TRUE)";
    return {kCompanyStations, contract.company_uid};
}

Json select_json_if_any(Exchange& call, const data::Query& query) {
    call.db.require_connection(call.log);
    Json result;
    int result_status = 0;
    try {
        return call.db.runQueryJson(query, result, result_status) > 0 ? std::move(result) : Json();
    } catch (const common::except::Exception& failure) {
        throw common::except::ExceptionHTTP(failure.what(), 500);
    }
}

Json select_json(Exchange& call, const data::Query& query) {
    auto result = select_json_if_any(call, query);
    require(!result.is_null(), 404, kNoData);
    return result;
}

}  // namespace tvgate::plug::kit
