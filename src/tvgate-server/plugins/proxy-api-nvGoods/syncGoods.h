#pragma once

#include "Call.h"

namespace tvgate::plug::nvgoods {

/// "/sync": copies a company's goods groups or goods from the central database, and answers when that is done.
class syncGoods : public Handler {
public:
    explicit syncGoods(kit::PluginRoot& root);

private:
    void default_response();
    void syncGroups();
    void syncGoodsList();
    void getGoodsImage();
};

}  // namespace tvgate::plug::nvgoods
