#pragma once

#include <string>

#include "frame.h"

namespace tvgate::plug::nvrx {

/// "/postctl": data that a station is to register.
class postCtl : public DataApplication {
public:
    explicit postCtl(kit::PluginRoot& root);

private:
    void post_query_exec(const std::string& run_type);
};

}  // namespace tvgate::plug::nvrx
