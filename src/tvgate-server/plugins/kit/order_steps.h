#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/Station.h"

/// The way of a refuelling order after the partner has its answer. The graph is the same for every partner; what a
/// step does is each plug-in's own.
namespace tvgate::plug::kit {

enum class orderNextStep : std::int32_t {
    Idle = 0,
    Finished = 1,
    TellAccepted = 2,
    Start = 3,
    RequestPrices = 4,
    CreateAtStation = 5,
    StartFuelling = 6,
    CancelAtStation = 7,
    TellCanceled = 8,
    TellFuelling = 9,
    Completed = 10,
    StationCanceled = 11,
    Expired = 12,
    Finalize = 13,
    Reserved = 14,
};

/// How a step went.
enum class Verdict { Done, Refused, PriceDiffers, AlreadyOver };

orderNextStep step_after(orderNextStep step, Verdict verdict);

/// Runs `perform(step)`, which returns a verdict, from `step` on. The graph has no cycle, so this ends.
template <typename Perform>
void run_order_steps(orderNextStep step, Perform perform) {
    while (step != orderNextStep::Finished) {
        step = step_after(step, perform(step));
    }
}

/// An order's state at the station: "StationStatusId" in the database.
enum class StationState : int {
    Unknown = 0,
    Created = 1,
    StartTRK = 2,
    FuelWaiting = 3,
    Fueling = 4,
    Completed = 5,
    PayWaiting = 6,
    StopTRK = 7,
    Canceled = 8,
    StationCanceled = 9,
    UserCanceled = 10,
    Busy = 11,
    Expire = 12,
};

StationState station_state(const Json& stored_order);

/// The state's name, as "StationStatus" holds it in the database: "Fueling" for `StationState::Fueling`. A number
/// outside the table is "Unknown".
std::string station_state_name(StationState state);

/// The state of that name; `StationState::Unknown` for any other text.
StationState station_state_named(std::string_view name);

/// The station's status for an order whose price is not the station's.
constexpr int kPriceDiffers = 402;

/// Delivers the command to fuel, unless the database shows, before any attempt, that the order has ended or that its
/// pump is already running: the status is then `kCalledOff`. So it is when all attempts fail, yet fuel has flowed.
Outcome deliver_fuelling(Exchange& call, Delivery command, const std::string& order_id);

/// The verdict of a step that called the station.
Verdict verdict_of_creation(int status);
Verdict verdict_of_fuelling(int status);

}  // namespace tvgate::plug::kit
