#pragma once

#include <string>

#include "kit/order_steps.h"
#include "notices.h"

namespace tvgate::plug::norvata {

using kit::orderNextStep;

/// An order that the intake has registered.
struct AcceptedOrder {
    kit::ApiConfig config;
    kit::Station station;
    std::string base_url;  ///< Of the partner's back-end.
    OrderRef ref;
    int pump;
    common::Json record;  ///< The stored order with the keys: the body of the station's commands.
};

/// Carries an order between station and partner, on the worker that took it, after the partner has its answer.
/// The order of the steps is in kit/order_steps.cpp.
class OrderMachine {
public:
    OrderMachine(kit::Exchange& call, AcceptedOrder order);

    void run(orderNextStep first);

private:
    kit::Verdict _order_step_process(orderNextStep step);
    kit::Verdict create_at_station();
    /// False when the order is not stored.
    bool take_stored_token();
    kit::Verdict tell_accepted();
    kit::Verdict start_fuelling();
    void tell_fuelling();
    void note_creation(const kit::Outcome& creation);
    void fail(const std::string& reason);

    kit::Outcome _order_fwd_create();
    kit::Outcome _order_fwd_fueling();
    void _order_cancel_callback();
    void _price_callback();
    [[nodiscard]] kit::Delivery command(const kit::StationCall& kind) const;

    kit::Exchange& call_;
    AcceptedOrder order_;
    Notices partner_;
    std::string reason_;  ///< Why the order failed.
};

}  // namespace tvgate::plug::norvata
