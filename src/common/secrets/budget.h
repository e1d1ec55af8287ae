#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string_view>

/// The work that the mask does: the bytes it examines, counted as it goes, and what a text may cost.
namespace common::secrets::internal {

constexpr auto npos = std::string_view::npos;

/// The bytes that the mask of the current text has examined, and how many it may examine.
struct Work {
    std::size_t examined = 0;
    std::size_t allowed = std::numeric_limits<std::size_t>::max();
};
// The mask's state is read at every step. The library is loaded with the program, so its thread's data stands at a
// fixed place, and no call is needed to find it.
[[gnu::tls_model("initial-exec")]] extern constinit thread_local Work work;

/// Thrown once the mask of a text has examined more than it may.
struct OverBudget {};

inline void examine(std::size_t bytes) {
    auto& done = work;
    done.examined += bytes;
    if (done.examined > done.allowed) [[unlikely]] {
        throw OverBudget{};
    }
}

/// The work that masking `text` may cost.
std::size_t budget_of(std::string_view text);

/// Where the first of `stops` stands from `from` on, or the end of the text.
inline std::size_t end_of(std::string_view text, std::size_t from, std::string_view stops) {
    // A set's find_first_of calls memchr for every byte of the text.
    auto at = std::min(from, text.size());
    while (at < text.size() && std::ranges::find(stops, text[at]) == stops.end()) {
        ++at;
    }
    examine(at - std::min(from, at) + 1);
    return at;
}

/// Where the first byte that is none of `skipped` stands from `from` on, or the end of the text.
inline std::size_t end_of_run(std::string_view text, std::size_t from, std::string_view skipped) {
    auto at = std::min(from, text.size());
    while (at < text.size() && std::ranges::find(skipped, text[at]) != skipped.end()) {
        ++at;
    }
    examine(at - std::min(from, at) + 1);
    return at;
}

}  // namespace common::secrets::internal
