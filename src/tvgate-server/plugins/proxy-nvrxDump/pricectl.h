#pragma once

#include "frame.h"

namespace tvgate::plug::nvrx {

/// "/pricectl": price changes at a station.
class priceCtl : public DataApplication {
public:
    explicit priceCtl(kit::PluginRoot& root);

private:
    void post_change_price();
};

}  // namespace tvgate::plug::nvrx
