#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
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

/// A set of bytes, each tested in one step: the searches below test every byte that they pass.
class Bytes {
public:
    consteval explicit Bytes(std::string_view members) {
        for (const char c : members) {
            const auto byte = static_cast<unsigned char>(c);
            words_.at(byte / kWordBits) |= std::uint64_t{1} << (byte % kWordBits);
        }
    }

    [[nodiscard]] constexpr bool has(char c) const {
        const auto byte = static_cast<unsigned char>(c);
        return ((words_[byte / kWordBits] >> (byte % kWordBits)) & 1U) != 0;
    }

private:
    static constexpr unsigned kWordBits = 64;
    std::array<std::uint64_t, 4> words_{};
};

/// Where the first of `stops` stands from `from` on, or the end of the text.
inline std::size_t end_of(std::string_view text, std::size_t from, const Bytes& stops) {
    auto at = std::min(from, text.size());
    while (at < text.size() && !stops.has(text[at])) {
        ++at;
    }
    examine(at - std::min(from, at) + 1);
    return at;
}

/// Where the first byte that is none of `skipped` stands from `from` on, or the end of the text.
inline std::size_t end_of_run(std::string_view text, std::size_t from, const Bytes& skipped) {
    auto at = std::min(from, text.size());
    while (at < text.size() && skipped.has(text[at])) {
        ++at;
    }
    examine(at - std::min(from, at) + 1);
    return at;
}

}  // namespace common::secrets::internal
