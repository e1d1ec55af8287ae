#include "errors.h"

#include <array>

namespace tvgate::plug::petrix {

std::string __apiError_as_str(Code code) {
    constexpr std::array kNames{"internal",       "requestMalformed",  "requestCanceled",   "notFound",
                                "notImplemented", "notAuthenticated",  "notAuthorized",     "conflict",
                                "timeout",        "rateLimitExceeded", "invalidOrderPrice", "invalidOrderCost"};
    const auto at = static_cast<std::size_t>(code);
    return at < kNames.size() ? kNames.at(at) : "unknown";
}

common::Json ApiError::body() const {
    return {{"error", {{"code", __apiError_as_str(code)}, {"message", message}}}};
}

void require(bool condition, int status, Code code, const char* text) {
    if (!condition) {
        throw ApiError(status, code, text);
    }
}

}  // namespace tvgate::plug::petrix
