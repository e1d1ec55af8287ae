#pragma once

#include <optional>
#include <string>

#include "auth.h"

namespace tvgate::plug::kerova {

/// "/petrol-stations": the stations of the token's company and the companies below it.
class petrol_stations : public kit::SubApplication {
public:
    explicit petrol_stations(kit::PluginRoot& root);

private:
    void get_petrol_stations_list();
    void get_petrol_stations_id(const std::string& station_id);

    // Asked of the station: pumps.cpp.
    void get_petrol_stations_pumps(const std::string& station_id);
    void get_petrol_stations_pumps_num(const std::string& station_id, const std::string& pump);
};

/// A page of the stations, by their numbers; or one of them.
struct StationChoice {
    int offset = 0;
    int limit = 50;
    std::optional<int> number{};
};

/// The chosen stations with their priced products, as an array. Refuses with 404 when there is none.
Json stored_stations(kit::Exchange& call, const kit::Contract& contract, const StationChoice& choice);

/// A stored product as the partner sees it: "productId", "name" and "price".
Json offered_product(const Json& stored, const std::string& currency);

std::string currency_of(const kit::ApiConfig& config);

}  // namespace tvgate::plug::kerova
