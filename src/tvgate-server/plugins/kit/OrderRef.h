#pragma once

#include <string>

#include <fmt/format.h>

namespace tvgate::plug::kit {

/// Which refuelling order something is about.
struct OrderRef {
    std::string id;        ///< The gateway's.
    std::string order_id;  ///< The partner's.
    std::string station_id{};
    std::string trannum{};  ///< The station's transaction number.

    /// Заказ='A-17' ('5f1c') АЗС='102'
    [[nodiscard]] std::string label() const {
        return fmt::format("Заказ='{}' ('{}') АЗС='{}'", order_id, id, station_id);
    }
};

}  // namespace tvgate::plug::kit
