#include "kit/contract.h"

#include <algorithm>
#include <array>

#include "common/exceptions.h"
#include "common/secrets.h"
#include "common/text.h"

namespace tvgate::plug::kit {
namespace {

using common::except::require;
using namespace common::_js;

// "enabled" is the contract's flag and its key's switch together. A schema without a switch has its keys on, and a
// switch without a value is off.
constexpr auto kContractOfKey = R"(
    SELECT json_agg(t.jdata)
      FROM (SELECT json_build_object(
                       'company_uid', d.company_uid::text, 'contract_uid', d.uid::text, 'apikey', d.apikey::text,
                       'id_tvon', d.id_tvon::text,
                       'enabled', (d.enabled AND (NOT to_jsonb(d) ? 'key_enabled'
                                                  OR COALESCE((to_jsonb(d) ->> 'key_enabled')::boolean, false)))::integer,
                       'api', w.api::text,
                       'api_enabled', COALESCE(w.enabled, false)::integer) as jdata
              FROM contracts d, tvon_types w
             WHERE d.id_tvon = w.id AND w.api = upper($1) AND d.apikey = $2) t)";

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
        return std::nullopt;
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
