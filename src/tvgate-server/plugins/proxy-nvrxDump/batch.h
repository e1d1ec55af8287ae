#pragma once

#include "frame.h"

namespace tvgate::plug::nvrx {

/// "/batch": data dumps, from a station or from the central database.
class batch : public DataApplication {
public:
    explicit batch(kit::PluginRoot& root);

private:
    void dump_data();
};

}  // namespace tvgate::plug::nvrx
