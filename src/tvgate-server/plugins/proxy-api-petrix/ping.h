#pragma once

#include "kit/SubApplication.h"

namespace tvgate::plug::petrix {

/// "/ping": the state of a station's pumps; and "/ping/l3": whether the plug-in answers.
class ping : public kit::SubApplication {
public:
    explicit ping(kit::PluginRoot& root);

private:
    void get_ping();
    void get_l3_ping() { context().answer(200); }
};

}  // namespace tvgate::plug::petrix
