#include "codes.h"

#include <algorithm>
#include <array>

namespace tvgate::plug::kerova {
namespace {

constexpr std::array kErrorCodes{"noError",       "ioError",       "badJson",      "nullData",
                                 "paramRequired", "authNotFound",  "dbQueryError", "dbNoDataFound",
                                 "notAuthorized", "badValue",      "badRequest",   "serviceForbidden",
                                 "internalError", "notAcceptable", "notFound",     "unknown"};
constexpr std::array kEventKinds{"unknown", "created", "pumpReady", "filling", "processed", "rejected"};
constexpr std::array kRejections{"unknown",    "fillingTimedOut",   "fillingNotStarted", "pumpInUse",
                                 "faultyPump", "manuallyCancelled", "systemError"};
constexpr std::array kOrderStates{"Expire", "StationCanceled", "OrderCreated", "Completed", "UserCanceled"};

template <typename Enum>
std::string name_in(const auto& names, Enum value, const char* outside) {
    const auto at = static_cast<std::size_t>(value);
    return at < names.size() ? names.at(at) : outside;
}

template <typename Enum>
Enum value_in(const auto& names, std::string_view text, Enum unmatched) {
    const auto found = std::find(names.begin(), names.end(), text);
    return found == names.end() ? unmatched : static_cast<Enum>(found - names.begin());
}

}  // namespace

std::string __errCode_as_str(Code code) {
    return name_in(kErrorCodes, code, "unknown");
}

Code __errCode_resolv(std::string_view text) {
    return value_in(kErrorCodes, text, Code::unknown);
}

std::string __cbStatus_as_str(EventKind state) {
    return name_in(kEventKinds, state, "unknown");
}

EventKind __cbStatus_resolv(std::string_view text) {
    return value_in(kEventKinds, text, EventKind::unknown);
}

std::string __rejReason_as_str(Rejection reason) {
    return name_in(kRejections, reason, "unknown");
}

Rejection __rejReason_resolv(std::string_view text) {
    return value_in(kRejections, text, Rejection::unknown);
}

std::string __tvonStationStates_as_str(kit::StationState state) {
    return kit::station_state_name(state);
}

kit::StationState __tvonStationStates_resolve(std::string_view text) {
    return kit::station_state_named(text);
}

std::string __tvonOrderStates_as_str(OrderState state) {
    return name_in(kOrderStates, state, "");
}

OrderState __tvonOrderStates_resolve(std::string_view text) {
    return value_in(kOrderStates, text, OrderState::Expire);
}

Rejection rejection_named(std::string_view name, Rejection otherwise) {
    const auto reason = __rejReason_resolv(name);
    return reason == Rejection::unknown ? otherwise : reason;
}

Json _fallback_error(const Error& error) {
    return {{"code", __errCode_as_str(error.code)},
            {"message", error.what().empty() ? "Неизвестная ошибка" : error.what()}};
}

void require(bool condition, int status, Code code, const char* text) {
    if (!condition) {
        throw Error(status, code, text);
    }
}

}  // namespace tvgate::plug::kerova
