#pragma once

#include "Resource.h"

namespace tvgate::plug::dashboard {

/// "/order": every partner's orders; an operator's corrections, and orders entered by hand.
class order : public Resource {
public:
    explicit order(kit::PluginRoot& root);

private:
    void get_orders_list();
    void update_order();
    void create_order();
};

}  // namespace tvgate::plug::dashboard
