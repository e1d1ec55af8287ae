#pragma once

#include <cstddef>
#include <limits>
#include <string_view>

/// The work that the mask does, counted by the searches that compare bytes as they go, and what a text may cost.
namespace common::secrets::internal {

/// The bytes that the mask of the current text has compared, and how many it may compare.
struct Work {
    std::size_t examined = 0;
    std::size_t allowed = std::numeric_limits<std::size_t>::max();
};
// The mask's state is read at every step. The library is loaded with the program, so its thread's data stands at a
// fixed place, and no call is needed to find it.
[[gnu::tls_model("initial-exec")]] extern constinit thread_local Work work;

/// Thrown once the mask of a text has compared more than it may.
struct OverBudget {};

/// Counts `bytes` compared; called by the searches only, each for the bytes that it read.
inline void examine(std::size_t bytes) {
    auto& done = work;
    done.examined += bytes;
    if (done.examined > done.allowed) [[unlikely]] {
        throw OverBudget{};
    }
}

/// The work that masking `text` may cost.
std::size_t budget_of(std::string_view text);

}  // namespace common::secrets::internal
