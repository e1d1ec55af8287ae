#pragma once

#include "Resource.h"

namespace tvgate::plug::dashboard {

/// "/azs": the stations, one or a page of them.
class azs : public Resource {
public:
    explicit azs(kit::PluginRoot& root);

private:
    void get_azs_list();
    void get_azs();
};

}  // namespace tvgate::plug::dashboard
