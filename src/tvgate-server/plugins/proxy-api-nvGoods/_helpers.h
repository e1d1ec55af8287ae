#pragma once

#include <string>
#include <string_view>

#include "common/exceptions.h"
#include "kit/SubApplication.h"

/// The answer blocks and the queries that the handlers share.
namespace tvgate::plug::nvgoods {

using common::Json;
using common::except::require;
using kit::Refusal;

/// The goods error block. The application reads "descriprion", spelt so.
Json _fallback_error(int code, const std::string& text);
Json _success_block(bool success, const std::string& comment);

data::Query __prepare_contract_api_query(const std::string& apikey, const std::string& api_name);
data::Query __prepare_order_get_query(const std::string& order_id, const std::string& contract_uid);
data::Query __prepare_contract_data_query(const std::string& contract_uid);

/// What a query gave. No row, or SQL NULL, is a count of 0 with an empty array; a lone scalar leaves the value null.
struct Rows {
    int count = 0;
    Json value;

    [[nodiscard]] bool found() const { return count > 0 && !value.is_null(); }
    /// The value, or its first element when it is an array; null when there is none.
    [[nodiscard]] Json first() const;
};

/// Refuses with 500 when the query fails: with the database's text, in brackets after `failure` if there is one.
Rows query_json(data::DataControlInterface& db, const data::Query& query, std::string_view failure = {});

/// How to reach the central database, from the profile that "ztr_profile" names. Refuses when that is unusable.
common::db::PGConnection_Params central_profile(const std::string& folder, const std::string& name);

}  // namespace tvgate::plug::nvgoods
