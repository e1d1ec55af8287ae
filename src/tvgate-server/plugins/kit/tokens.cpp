#include "kit/tokens.h"

#include "common/secrets.h"

namespace tvgate::plug::kit {
namespace {

TokenResult result_of(Exchange& call, const data::Query& query) {
    TokenResult result;
    int result_status = 0;
    result.count = call.db.runQueryJson(query, result.value, result_status);
    return result;
}

}  // namespace

TokenResult issue_token(Exchange& call, const std::string& login, const std::string& password) {
    return result_of(call, {"SELECT auth_token($1, $2, $3)", login, data::Secret{password}, call.plugin.apiName()});
}

TokenResult resolve_token(Exchange& call, const std::string& token) {
    auto result = result_of(call, {"SELECT auth_token_login($1)", data::Secret{token}});
    // An unknown token has a record too, of its error alone.
    if (result.count > 0 && result.value.is_object() && !result.value.contains("err")) {
        common::secrets::keep(token);  // It matched a stored token.
    } else {
        common::secrets::refuse(token);
    }
    return result;
}

}  // namespace tvgate::plug::kit
