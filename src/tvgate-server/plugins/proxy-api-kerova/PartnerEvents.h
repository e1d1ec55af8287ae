#pragma once

#include <optional>
#include <string>

#include "codes.h"
#include "kit/OrderRef.h"

namespace tvgate::plug::kerova {

using kit::OrderRef;

/// What an event says besides its kind. Quantities are texts, as stations send them.
struct Particulars {
    std::string nozzle{};
    std::string litres{};
    std::string price{};
    std::string sum{};
    std::string product_id{};
    std::string product_name{};
    Rejection rejection = Rejection::fillingNotStarted;
    std::optional<std::string> description{};  ///< Of the rejection; without one, the reason's own.
    std::string station_time{};                ///< This and the next are only logged.
    std::string utc_time{};
};

/// The partner's back-end, as the receiver of one order's events.
struct PartnerEvents {
    kit::ApiConfig config;
    std::string base_url;
    std::string token;  ///< The one that the partner gave with the order.

    /// Sends one event in its own send loop, and tells whether the partner took it. An event that ends the order is
    /// stored with it first.
    bool _order_send_updates(kit::Exchange& call, EventKind kind, const OrderRef& order,
                             const Particulars& particulars = {}) const;
};

/// The partner's token for an order's events, wherever it is read: from here on the log hides it, also where a partner
/// or a station quotes it.
std::string callback_token(std::string token);

}  // namespace tvgate::plug::kerova
