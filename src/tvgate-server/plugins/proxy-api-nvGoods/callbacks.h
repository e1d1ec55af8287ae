#pragma once

#include "Call.h"

namespace tvgate::plug::nvgoods {

/// Where a station reports that a goods order has changed its state. The station is answered first; then the change is
/// recorded and passed on to the application's processing service.
class callback : public Handler {
public:
    explicit callback(kit::PluginRoot& root) : Handler(root) { map("POST", "/status", &callback::cb_status); }

private:
    void cb_status();
};

}  // namespace tvgate::plug::nvgoods
