#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kit/Exchange.h"

/// For handlers that read the gateway's tables with SQL of their own.
namespace tvgate::plug::kit {

/// Whose stations a key may see, and in which service's terms.
struct Contract {
    std::string company_uid;
    int service_id;
};

/// The contract that has an API key, as the database gives it.
struct ContractRow {
    enum class Fault { ServiceDisabled, ContractDisabled, NoCompany, NoService };

    Json record;

    /// Gives the rows of a key and a service as one array; NULL when there is none.
    static data::Query query(const std::string& apikey, const std::string& api_name);
    /// The row for the plug-in's service; nothing for an unknown key. Refuses with 500 when the query fails.
    static std::optional<ContractRow> of_key(Exchange& call, const std::string& apikey);

    /// The first of `faults` that the row has. Handlers differ in their order.
    [[nodiscard]] std::optional<Fault> first_of(std::initializer_list<Fault> faults) const;
    static const char* text_of(Fault fault);
    /// For a row without faults.
    [[nodiscard]] Contract contract() const;
};

/// The enabled contract that has this key for the plug-in's service. Refuses with 401, 403, 404 or 500.
Contract contract_of_key(Exchange& call, const std::string& apikey);

/// The same for a list that a switched-off company must not see: by the key's block, as `ApiConfig::of_key` reads it,
/// so that it also refuses with 403 while the key's company is off.
Contract contract_of_key_with_company_on(Exchange& call, const std::string& apikey);

/// The stations of a contract's company and of the companies below it, by the kit's own query: an array of
/// {"id": the number as text, "name"}, by number, where a station without a title is "АЗС N" and its number. Deleted
/// stations are left out; NULL when none is left.
data::Query company_stations(const Contract& contract);

/// The same stations, by a plug-in's own query, whose text its partner fixes: $1 is the company, $2 the service, and
/// `more` are bound from $3 on.
template <typename... More>
data::Query company_stations(std::string_view query, const Contract& contract, const More&... more) {
    return {std::string(query), contract.company_uid, contract.service_id, more...};
}

/// The array or object that a query gives; null when it gives none. Refuses with 500 when it fails.
Json select_json_if_any(Exchange& call, const data::Query& query);
/// The same, but refuses with 404 when it gives none.
Json select_json(Exchange& call, const data::Query& query);

}  // namespace tvgate::plug::kit
