#include "common/secrets/escapes.h"

namespace common::secrets::internal {

std::string percent_decoded(std::string_view text) {
    std::string decoded;
    for (std::size_t at = 0; at < text.size();) {
        const auto step = text[at] == '+' ? Step{} : percent_escape(text.substr(at));
        decoded.append(step.produced > 0 ? std::string_view(step.bytes.data(), step.produced) : text.substr(at, 1));
        at += step.consumed;
    }
    return decoded;
}

}  // namespace common::secrets::internal
