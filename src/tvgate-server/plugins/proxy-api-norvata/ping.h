#pragma once

#include "kit/SubApplication.h"

namespace tvgate::plug::norvata {

/// "/ping": the state of a station's pumps, which can also be locked; and "/ping/l3": whether the station answers.
class ping : public kit::SubApplication {
public:
    explicit ping(kit::PluginRoot& root);

private:
    void get_ping();
    void get_l3_ping();
};

}  // namespace tvgate::plug::norvata
