#pragma once

#include "StationDirectory.h"

namespace tvgate::plug::norvata {

/// "/price": the prices at the stations of the key's company and the companies below it.
class price : public StationDirectory {
public:
    explicit price(kit::PluginRoot& root);

private:
    void get_price();
};

}  // namespace tvgate::plug::norvata
