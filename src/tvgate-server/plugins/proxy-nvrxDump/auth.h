#pragma once

#include <string>

#include "kit/SubApplication.h"

namespace tvgate::plug::nvrx {

/// "/auth": a token for a login and a password.
class auth : public kit::SubApplication {
public:
    explicit auth(kit::PluginRoot& root);

private:
    void get_auth();
};

/// The API key that a token stands for. Refuses unless its user, its contract and this service are all in order.
std::string api_key_of(kit::Exchange& call, const std::string& token);

}  // namespace tvgate::plug::nvrx
