#pragma once

#include "kit/SubApplication.h"

namespace tvgate::plug::kit {

/// "/version": which version of its partner's API the plug-in speaks.
class version : public SubApplication {
public:
    explicit version(PluginRoot& root, std::string_view methods = web::any_method);

private:
    void get_version();
};

}  // namespace tvgate::plug::kit
