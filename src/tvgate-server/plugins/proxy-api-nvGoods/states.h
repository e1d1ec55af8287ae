#pragma once

#include <string>

/// The states of a goods order. Their texts are the enumerators' names without the prefix; case matters.
namespace tvgate::plug::nvgoods {

/// As the station reports it.
enum __stationStates_t : int {
    st_Unknown,
    st_Created,
    st_StartTRK,
    st_FuelWaiting,
    st_Fueling,
    st_Completed,
    st_PayWaiting,
    st_StopTRK,
    st_Canceled,
    st_StationCanceled,
    st_UserCanceled,
    st_Busy,
    st_Expire,
    st_inProgress,
    st_Ready,
    st_Returned,
};

/// As the gateway records it.
enum __orderStates_t : int {
    o_Undef,
    o_OrderCreated,
    o_Expire,
    o_Completed,
    o_Canceled,
    o_Returned,
    o_inProgress,
    o_Ready
};

/// "Unknown" for a value that is no state.
std::string __stationStates_as_str(__stationStates_t state);
/// Empty for a value that is no state.
std::string __orderStates_as_str(__orderStates_t state);

/// `st_Unknown` for an empty or unknown text.
__stationStates_t __stationStates_resolv(const std::string& text);
/// `o_Undef` for an empty text, `o_Expire` for an unknown one.
__orderStates_t __orderStates_resolv(const std::string& text);

bool is_cancellation(__stationStates_t state);

/// The order state for the six station states of a goods order's usual life; `otherwise` for the rest.
__orderStates_t order_state_of(__stationStates_t state, __orderStates_t otherwise);

}  // namespace tvgate::plug::nvgoods
