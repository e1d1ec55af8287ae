#pragma once

#include <optional>

#include "kit/contract.h"

/// Both queries give an array of station objects, in the partner's form, or NULL.
namespace tvgate::plug::petrix {

data::Query station_list_query(const kit::Contract& contract, bool with_columns, bool with_products);

/// One station with its columns, or one of them, and the products that those sell, each with its "code".
data::Query __get_station_conf_query(const kit::Contract& contract, int station, std::optional<int> column);

}  // namespace tvgate::plug::petrix
