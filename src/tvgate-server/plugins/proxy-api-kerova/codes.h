#pragma once

#include <string>
#include <string_view>

#include "kit/SubApplication.h"
#include "kit/order_steps.h"

/// The fixed words of Kerova's API and of its orders. A value outside a table, and a text that is not in it, give the
/// table's "unknown".
namespace tvgate::plug::kerova {

enum class __errCodes_t {
    noError,
    ioError,
    badJson,
    nullData,
    paramRequired,
    authNotFound,
    dbQueryError,
    dbNoDataFound,
    notAuthorized,
    badValue,
    badRequest,
    serviceForbidden,
    internalError,
    notAcceptable,
    notFound,
    unknown,
};
std::string __errCode_as_str(__errCodes_t code);
__errCodes_t __errCode_resolv(std::string_view text);

/// An order's state as the partner is told it.
enum class __cbStatus_t { unknown, created, pumpReady, filling, processed, rejected };
std::string __cbStatus_as_str(__cbStatus_t state);
__cbStatus_t __cbStatus_resolv(std::string_view text);

enum class __rejReason_t {
    unknown,
    fillingTimedOut,
    fillingNotStarted,
    pumpInUse,
    faultyPump,
    manuallyCancelled,
    systemError
};
std::string __rejReason_as_str(__rejReason_t reason);
__rejReason_t __rejReason_resolv(std::string_view text);

using __tvonStationStates_t = kit::StationState;
std::string __tvonStationStates_as_str(__tvonStationStates_t state);
__tvonStationStates_t __tvonStationStates_resolve(std::string_view text);

/// This one has no "unknown": it gives the empty text, and Expire.
enum class __tvonOrderStates_t { Expire, StationCanceled, OrderCreated, Completed, UserCanceled };
std::string __tvonOrderStates_as_str(__tvonOrderStates_t state);
__tvonOrderStates_t __tvonOrderStates_resolve(std::string_view text);

using Code = __errCodes_t;
using EventKind = __cbStatus_t;
using Rejection = __rejReason_t;
using OrderState = __tvonOrderStates_t;
using common::Json;

/// The reason of that name; `otherwise` when there is none.
Rejection rejection_named(std::string_view name, Rejection otherwise);

/// A refusal in the terms of the partner's API.
struct Error : kit::Refusal {
    Code code;

    Error(int status, Code error_code, const std::string& text) : kit::Refusal(text, status), code(error_code) {}
};

/// The error object: {"code", "message"}.
Json _fallback_error(const Error& error);

void require(bool condition, int status, Code code, const char* text);

/// Runs a step of the kit, and gives its refusal a status and a code of this API's.
template <typename Step>
auto refused_as(int status, Code code, Step step) {
    try {
        return step();
    } catch (const kit::Refusal& refusal) {
        throw Error(status, code, refusal.what());
    } catch (const common::except::Exception& failure) {
        throw Error(status, code, failure.what());
    }
}

}  // namespace tvgate::plug::kerova
