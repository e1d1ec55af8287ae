#pragma once

#include "StationDirectory.h"

namespace tvgate::plug::norvata {

/// "/station": the stations of the key's company and the companies below it, with their pumps.
class station : public StationDirectory {
public:
    explicit station(kit::PluginRoot& root);

private:
    void get_station();
};

}  // namespace tvgate::plug::norvata
