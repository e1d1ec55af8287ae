#pragma once

#include <string>
#include <string_view>

#include "kit/SubApplication.h"

namespace tvgate::plug::nvrx {

using common::Json;

/// Only the names travel.
enum class __errCodes_t {
    noError = 0,
    ioError,
    badValue,
    badRequest,
    badJson,
    nullData,
    paramRequired,
    authNotFound,
    notAuthorized,
    dbQueryError,
    dbNoDataFound,
    serviceForbidden,
    internalError,
    notAcceptable,
    notFound,
    unknown,
};

using Code = __errCodes_t;

std::string_view __errCode_as_str(Code code);
/// `noError` for the empty text, `unknown` for one that is no name.
Code __errCode_resolv(std::string_view name);

/// A refusal in the terms of the customer's API.
struct Failure : kit::Refusal {
    Code code;

    Failure(int status, Code error_code, std::string_view text)
        : kit::Refusal(std::string(text), status), code(error_code) {}
    Failure(const kit::Refusal& refusal, Code error_code) : kit::Refusal(refusal), code(error_code) {}

    /// {"err": {"code", "msg"}}
    [[nodiscard]] Json body() const;
};

void require(bool condition, int status, Code code, std::string_view text);

/// Runs a step that knows nothing of codes. Its refusal gets `code`, and so does a failed query, with 500.
template <typename Step>
auto failing_as(Code code, Step step) {
    try {
        return step();
    } catch (const kit::Refusal& refusal) {
        throw Failure(refusal, code);
    } catch (const common::except::Exception& error) {
        throw Failure(500, code, error.what());
    }
}

}  // namespace tvgate::plug::nvrx
