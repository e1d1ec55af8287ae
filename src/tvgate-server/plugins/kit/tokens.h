#pragma once

#include <string>

#include "kit/Exchange.h"

/// Partners that log in: a password buys a token, and the token stands for an API key. Each plug-in judges the results,
/// and words its refusals, itself. Both calls throw `common::except::Exception` when the query fails.
namespace tvgate::plug::kit {

struct TokenResult {
    int count = 0;  ///< The rows that held JSON.
    Json value;     ///< Their array or object; null for a scalar.
};

/// `auth_token`, for this plug-in's service: the result's "token" is there when the password was right.
TokenResult issue_token(Exchange& call, const std::string& login, const std::string& password);

/// `auth_token_login`: the token record, with "apikey", "company_uid", "id_tvon" and the flags.
TokenResult resolve_token(Exchange& call, const std::string& token);

}  // namespace tvgate::plug::kit
