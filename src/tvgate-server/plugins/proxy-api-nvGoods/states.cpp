#include "states.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tvgate::plug::nvgoods {
namespace {

constexpr std::array kStationStates{
    "Unknown",  "Created",         "StartTRK",     "FuelWaiting", "Fueling", "Completed",  "PayWaiting", "StopTRK",
    "Canceled", "StationCanceled", "UserCanceled", "Busy",        "Expire",  "inProgress", "Ready",      "Returned"};
constexpr std::array kOrderStates{"Undef",    "OrderCreated", "Expire",     "Completed",
                                  "Canceled", "Returned",     "inProgress", "Ready"};
static_assert(kStationStates.size() == st_Returned + 1 && kOrderStates.size() == o_Ready + 1);

constexpr std::array kOrderStateOf{
    std::pair{st_Created, o_OrderCreated}, std::pair{st_inProgress, o_inProgress}, std::pair{st_Ready, o_Ready},
    std::pair{st_Completed, o_Completed},  std::pair{st_Canceled, o_Canceled},     std::pair{st_Returned, o_Returned},
};

std::string text_of(const auto& texts, int state, const char* fallback) {
    return state >= 0 && state < std::ssize(texts) ? texts.at(state) : fallback;
}

template <typename State>
State state_named(const auto& texts, const std::string& text, State fallback) {
    const auto found = std::find(texts.begin(), texts.end(), text);
    return found == texts.end() ? fallback : static_cast<State>(found - texts.begin());
}

}  // namespace

std::string __stationStates_as_str(__stationStates_t state) {
    return text_of(kStationStates, state, "Unknown");
}

std::string __orderStates_as_str(__orderStates_t state) {
    return text_of(kOrderStates, state, "");
}

__stationStates_t __stationStates_resolv(const std::string& text) {
    return state_named(kStationStates, text, st_Unknown);
}

__orderStates_t __orderStates_resolv(const std::string& text) {
    return text.empty() ? o_Undef : state_named(kOrderStates, text, o_Expire);
}

bool is_cancellation(__stationStates_t state) {
    return state == st_Canceled || state == st_StationCanceled || state == st_UserCanceled;
}

__orderStates_t order_state_of(__stationStates_t state, __orderStates_t otherwise) {
    const auto* found = std::ranges::find_if(kOrderStateOf, [state](const auto& row) { return row.first == state; });
    return found == kOrderStateOf.end() ? otherwise : found->second;
}

}  // namespace tvgate::plug::nvgoods
