#include "kit/bearer.h"

#include "common/secrets.h"
#include "common/text.h"

namespace tvgate::plug::kit {

std::string bearer_token(const web::request& request) {
    constexpr std::string_view kScheme = "Bearer";
    const auto header = request.header("Authorization");
    std::string_view token = header;
    // HTTP drops trailing blanks, so "Bearer " with no token arrives as the bare word.
    if (token.substr(0, token.find_first_of(" \t")) == kScheme) {
        token = common::_str::trimmed(token.substr(kScheme.size()));
    }
    return std::string(token);  // Hidden whole from the request's start; wholly once it matched a stored token.
}

}  // namespace tvgate::plug::kit
