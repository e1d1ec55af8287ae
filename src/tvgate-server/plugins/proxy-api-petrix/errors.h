#pragma once

#include <string>

#include "kit/SubApplication.h"

namespace tvgate::plug::petrix {

enum class __apiErrors_t {
    internal = 0,
    requestMalformed,
    requestCanceled,
    notFound,
    notImplemented,
    notAuthenticated,
    notAuthorized,
    conflict,
    timeout,
    rateLimitExceeded,
    invalidOrderPrice,
    invalidOrderCost,
};

using Code = __apiErrors_t;

std::string __apiError_as_str(Code code);

/// A refusal in the terms of the partner's API.
struct ApiError : kit::Refusal {
    Code code;
    std::string message;  ///< For the partner; `what()` is for the log.

    ApiError(int status, Code error_code, const std::string& text, const std::string& partner_text = {})
        : kit::Refusal(text, status), code(error_code), message(partner_text.empty() ? text : partner_text) {}

    /// {"error": {"code", "message"}}
    [[nodiscard]] common::Json body() const;
};

void require(bool condition, int status, Code code, const char* text);

}  // namespace tvgate::plug::petrix
