#pragma once

#include <cstddef>
#include <string_view>

namespace common::_js {

/// Walks a JSON text from `from` on, past its strings, to the first byte outside them where `stop(c, depth)` holds,
/// `depth` being how many arrays and objects begun since `from` hold it; the end of the text where none does. A string
/// that is left open runs to the end.
template <class Stop>
std::size_t walk_outside_strings(std::string_view text, std::size_t from, const Stop& stop) {
    int depth = 0;
    bool in_string = false;
    for (auto at = from; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            in_string = !in_string;
        } else if (in_string) {
            at += c == '\\' ? 1 : 0;
        } else if (stop(c, depth)) {
            return at;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return text.size();
}

}  // namespace common::_js
