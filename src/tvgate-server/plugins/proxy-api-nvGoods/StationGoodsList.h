#pragma once

#include "Call.h"

namespace tvgate::plug::nvgoods {

/// "/gasStationGoods": a station's stock, as the station itself tells it.
class StationGoodsList : public Handler {
public:
    explicit StationGoodsList(kit::PluginRoot& root) : Handler(root) {
        map(web::any_method, "", &StationGoodsList::get_gasStationGoods);
    }

private:
    void get_gasStationGoods();
};

}  // namespace tvgate::plug::nvgoods
