#pragma once

#include <string>

#include "PartnerEvents.h"

namespace tvgate::plug::kerova {

using kit::orderNextStep;

/// An order that the intake has registered.
struct AcceptedOrder {
    PartnerEvents partner;
    kit::Station station;
    OrderRef ref;
    int pump;
    Json record;  ///< The stored order with the keys and the partner's token: the body of the station's commands.
};

/// Carries a prepaid order between station and partner, on the worker that took it, after the partner has its answer.
/// The order of the steps is in kit/order_steps.cpp. Each step that learns something stores it.
class OrderMachine {
public:
    OrderMachine(kit::Exchange& call, AcceptedOrder order) : call_(call), order_(std::move(order)) {}

    void run(orderNextStep first);

private:
    kit::Verdict _order_step_process(orderNextStep step);
    kit::Verdict create_at_station();
    /// False when the order is not stored.
    bool take_stored_token();
    void note_creation(const kit::Outcome& creation);
    kit::Verdict tell_accepted();
    kit::Verdict start_fuelling();
    void close_on_price_change();
    void give_reason(const std::string& text);
    void store(Json changes);

    kit::Outcome _order_fwd_create();
    kit::Outcome _order_fwd_fueling();
    void _order_cancel_callback();
    void _price_callback();
    [[nodiscard]] kit::Delivery command(const kit::StationCall& kind, bool names_transaction) const;

    kit::Exchange& call_;
    AcceptedOrder order_;
    Particulars failure_{.description = ""};  ///< What the partner is told if the order is rejected.
};

}  // namespace tvgate::plug::kerova
