#include "errors.h"

#include <algorithm>
#include <array>

namespace tvgate::plug::nvrx {
namespace {

constexpr auto kNames =
    std::to_array<std::string_view>({"noError", "ioError", "badValue", "badRequest", "badJson", "nullData",
                                     "paramRequired", "authNotFound", "notAuthorized", "dbQueryError", "dbNoDataFound",
                                     "serviceForbidden", "internalError", "notAcceptable", "notFound", "unknown"});
static_assert(kNames.size() == static_cast<std::size_t>(Code::unknown) + 1);

}  // namespace

std::string_view __errCode_as_str(Code code) {
    const auto at = static_cast<std::size_t>(code);
    return at < kNames.size() ? kNames[at] : kNames.back();
}

Code __errCode_resolv(std::string_view name) {
    if (name.empty()) {
        return Code::noError;
    }
    const auto* found = std::ranges::find(kNames, name);
    return found == kNames.end() ? Code::unknown : static_cast<Code>(found - kNames.begin());
}

Json Failure::body() const {
    return {{"err", {{"code", __errCode_as_str(code)}, {"msg", what()}}}};
}

void require(bool condition, int status, Code code, std::string_view text) {
    if (!condition) {
        throw Failure(status, code, text);
    }
}

}  // namespace tvgate::plug::nvrx
