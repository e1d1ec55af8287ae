#include "_helpers.h"

#include "common/proxy/connection_profile.h"
#include "kit/contract.h"

namespace tvgate::plug::nvgoods {
namespace {

constexpr auto kOrderOfContract = R"(
    WITH o AS (SELECT * FROM orders WHERE orderid = $1 AND contract_uid = $2 limit 1)
    SELECT order_data(o.uid::text) FROM o limit 1)";

constexpr auto kContractData = R"(
    SELECT json_build_object('ContractUUID', uid, 'Name', title, 'id_tvon', id_tvon, 'CompanyUUID', company_uid,
                             'apikey', apikey, 'Enable', enabled)
      FROM contracts where uid = $1::uuid)";

}  // namespace

Json _fallback_error(int code, const std::string& text) {
    return {{"error", {{"code", code}, {"descriprion", text}}}};
}

Json _success_block(bool success, const std::string& comment) {
    Json block{{"success", success}};
    common::_js::set_unless_empty(block, "comment", comment);
    return block;
}

data::Query __prepare_contract_api_query(const std::string& apikey, const std::string& api_name) {
    return kit::ContractRow::query(apikey, api_name);
}

data::Query __prepare_order_get_query(const std::string& order_id, const std::string& contract_uid) {
    return {kOrderOfContract, order_id, contract_uid};
}

data::Query __prepare_contract_data_query(const std::string& contract_uid) {
    return {kContractData, contract_uid};
}

Json Rows::first() const {
    if (!value.is_array()) {
        return value;
    }
    return value.empty() ? Json() : value.front();
}

Rows query_json(data::DataControlInterface& db, const data::Query& query, std::string_view failure) {
    Rows rows;
    int result_status = 0;
    try {
        rows.count = db.runQueryJson(query, rows.value, result_status);
    } catch (const common::except::Exception& error) {
        throw Refusal(failure.empty() ? error.what() : fmt::format("{} : ({})", failure, error.what()), 500);
    }
    return rows;
}

common::db::PGConnection_Params central_profile(const std::string& folder, const std::string& name) {
    require(!name.empty(), 404, "Не найден профиль доступа к БД для синхронизации");
    return data::read_profile(folder + "/" + name);
}

}  // namespace tvgate::plug::nvgoods
