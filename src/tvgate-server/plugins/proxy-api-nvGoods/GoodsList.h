#pragma once

#include "Call.h"

/// The two lists of the catalogue, as the gateway database holds them for the key's company.
namespace tvgate::plug::nvgoods {

class GoodsGroups : public Handler {
public:
    explicit GoodsGroups(kit::PluginRoot& root) : Handler(root) { map("GET", "", &GoodsGroups::get_GoodsGroups); }

private:
    void get_GoodsGroups();
};

class GoodsList : public Handler {
public:
    explicit GoodsList(kit::PluginRoot& root) : Handler(root) { map("GET", "", &GoodsList::get_GoodsList); }

private:
    void get_GoodsList();
};

}  // namespace tvgate::plug::nvgoods
