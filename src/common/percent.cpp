#include "common/percent.h"

namespace common::percent {

std::string decoded(std::string_view text, Plus plus) {
    constexpr std::size_t kEscape = 3;
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (const auto byte = escape_at(text.substr(at))) {
            result += *byte;
            at += kEscape;
        } else {
            result += text[at] == '+' && plus == Plus::Blank ? ' ' : text[at];
            ++at;
        }
    }
    return result;
}

}  // namespace common::percent
