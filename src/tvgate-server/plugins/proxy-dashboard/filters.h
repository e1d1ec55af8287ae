#pragma once

#include <array>

#include "Resource.h"

namespace tvgate::plug::dashboard {

/// What orders can be filtered by.
inline constexpr std::array kOrderFilters{"status", "prodname", "payname", "trk", "station"};

/// "/systypes": the values that the lists' filters offer.
class filters : public Resource {
public:
    explicit filters(kit::PluginRoot& root);

private:
    void get_order_filters();
    void get_azs_filters();
};

}  // namespace tvgate::plug::dashboard
