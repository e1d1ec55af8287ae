#pragma once

#include <string>

#include "codes.h"
#include "kit/contract.h"

namespace tvgate::plug::kerova {

/// "/auth/token": a login and a password buy a partner token.
class auth : public kit::SubApplication {
public:
    explicit auth(kit::PluginRoot& root);

private:
    void get_auth();
};

/// Whom a token stands for.
struct Partner {
    std::string apikey;
    kit::Contract contract;
};

/// The first half of the bearer check: there is a token.
std::string required_token(const kit::Exchange& call);
/// The second half: it is the token of an enabled user, service and contract.
Partner partner_of(kit::Exchange& call, const std::string& token);

}  // namespace tvgate::plug::kerova
