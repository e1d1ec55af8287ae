#pragma once

#include <string>

#include "kit/Exchange.h"

/// For handlers that read the gateway's tables with SQL of their own.
namespace tvgate::plug::kit {

/// Whose stations a key may see, and in which service's terms.
struct Contract {
    std::string company_uid;
    int service_id;
};

/// The enabled contract that has this key for the plug-in's service. Refuses with 401, 403, 404 or 500.
Contract contract_of_key(Exchange& call, const std::string& apikey);

/// The array or object that a query gives. Refuses with 404 when it gives none, and with 500 when it fails.
Json select_json(Exchange& call, const data::Query& query);

}  // namespace tvgate::plug::kit
