#include "kit/order_steps.h"

#include <algorithm>
#include <array>
#include <optional>

namespace tvgate::plug::kit {
namespace {

using enum orderNextStep;
using enum Verdict;

struct Transition {
    orderNextStep from;
    std::optional<Verdict> when;
    orderNextStep to;
};

constexpr std::nullopt_t kAlways = std::nullopt;

// clang-format off
/// Whatever is not listed leads to Finished.
constexpr std::array kTransitions{
    Transition{Start,           kAlways,      CreateAtStation},
    Transition{CreateAtStation, Done,         TellAccepted},
    Transition{CreateAtStation, PriceDiffers, RequestPrices},
    Transition{CreateAtStation, Refused,      TellCanceled},
    Transition{RequestPrices,   kAlways,      TellCanceled},
    Transition{TellAccepted,    Done,         StartFuelling},
    Transition{TellAccepted,    Refused,      CancelAtStation},
    Transition{StartFuelling,   Done,         TellFuelling},
    Transition{StartFuelling,   Refused,      TellCanceled},
    Transition{Completed,       kAlways,      Finalize},
    Transition{StationCanceled, kAlways,      Finalize},
};
// clang-format on

bool fuel_has_flowed(StationState state) {
    return state == StationState::Fueling || state == StationState::Completed;
}

bool must_not_be_fuelled(StationState state) {
    using State = StationState;
    constexpr std::array kGivenUp{State::Canceled, State::StationCanceled, State::UserCanceled, State::Expire};
    return fuel_has_flowed(state) || std::ranges::find(kGivenUp, state) != kGivenUp.end();
}

}  // namespace

orderNextStep step_after(orderNextStep step, Verdict verdict) {
    const auto* found = std::ranges::find_if(
        kTransitions, [&](const Transition& row) { return row.from == step && row.when.value_or(verdict) == verdict; });
    return found == kTransitions.end() ? Finished : found->to;
}

namespace {

// By number: the database's names of the states.
constexpr std::array kStationStateNames{"Unknown",      "Created",    "StartTRK", "FuelWaiting", "Fueling",
                                        "Completed",    "PayWaiting", "StopTRK",  "Canceled",    "StationCanceled",
                                        "UserCanceled", "Busy",       "Expire"};
static_assert(kStationStateNames.size() == static_cast<std::size_t>(StationState::Expire) + 1);

}  // namespace

std::string station_state_name(StationState state) {
    const auto at = static_cast<std::size_t>(state);
    return at < kStationStateNames.size() ? kStationStateNames.at(at) : kStationStateNames.front();
}

StationState station_state_named(std::string_view name) {
    const auto* found = std::ranges::find(kStationStateNames, name);
    return found == kStationStateNames.end() ? StationState::Unknown
                                             : StationState{static_cast<int>(found - kStationStateNames.begin())};
}

StationState station_state(const Json& stored_order) {
    return StationState{common::_js::_json_int_value(stored_order, "StationStatusId", 0)};
}

Outcome deliver_fuelling(Exchange& call, Delivery command, const std::string& order_id) {
    const auto is_stored_as = [&](bool (*test)(StationState), const std::string& counter) {
        Json order;
        if (call.db.getOrderData(order_id, order) != 200 || !test(station_state(order))) {
            return false;
        }
        const auto log = call.plugin.channel(command.channel);
        log.info("Заказ уже завершен на АЗС : {} Cтатус заказа '{}' ({}){}", command.label,
                 common::_js::_json_str_value(order, "StationStatusName"), static_cast<int>(station_state(order)),
                 counter);
        log.info("Ответ на запрос выполнения заказа на АЗС : {} : [HTTP/{}]{}", command.label, kCalledOff, counter);
        return true;
    };
    command.called_off = [&](const std::string& counter) { return is_stored_as(must_not_be_fuelled, counter); };

    auto outcome = deliver(call.plugin, command);
    // The last attempt may have started the pump, with only its answer lost.
    if (verdict_of_fuelling(outcome.status) == Refused && is_stored_as(fuel_has_flowed, "")) {
        outcome.status = kCalledOff;
    }
    return outcome;
}

Verdict verdict_of_creation(int status) {
    if (status == kPriceDiffers) {
        return PriceDiffers;
    }
    return status == 200 ? Done : Refused;
}

Verdict verdict_of_fuelling(int status) {
    if (status == kCalledOff) {
        return AlreadyOver;
    }
    return status == 200 ? Done : Refused;
}

}  // namespace tvgate::plug::kit
