#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "common/secrets/work.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/// The byte searches of the mask. Each counts the bytes that it reads, so that a search that runs past the stretch it
/// was given shows in the mask's work.
namespace common::secrets::internal {

constexpr auto npos = std::string_view::npos;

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

/// Where the first of `wanted` stands in [from, end) of `text`, or `end`: sixteen bytes at a step where the machine
/// compares so many at once, else eight, for the searches that most bytes of a long text pass.
template <char... kWanted>
[[gnu::always_inline]] inline std::size_t next_of_uncounted(std::string_view text, std::size_t from, std::size_t end) {
    static_assert(std::endian::native == std::endian::little, "the first byte found is the lowest");
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    // A byte of the word that equals one wanted is a zero byte of their difference; the lowest zero byte found so is
    // exact, whatever the bytes above it are.
    const auto zero_bytes = [](std::uint64_t word) { return (word - kOnes) & ~word & kHighs; };
    auto at = from;
    if (at < end && ((text[at] == kWanted) || ...)) {
        return at;  // Where they stand close together.
    }
#if defined(__SSE2__)
    for (constexpr std::size_t kLane = sizeof(__m128i); at + kLane <= end; at += kLane) {
        const auto read = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const auto found = (_mm_cmpeq_epi8(read, _mm_set1_epi8(kWanted)) | ...);
        if (const auto bits = static_cast<unsigned>(_mm_movemask_epi8(found)); bits != 0) {
            return at + static_cast<std::size_t>(std::countr_zero(bits));
        }
    }
#endif
    for (constexpr std::size_t kWord = sizeof(std::uint64_t); at + kWord <= end; at += kWord) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, kWord);
        if (const auto found = (zero_bytes(word ^ (kOnes * static_cast<unsigned char>(kWanted))) | ...); found != 0) {
            return at + static_cast<std::size_t>(std::countr_zero(found)) / kWord;
        }
    }
    while (at < end && ((text[at] != kWanted) && ...)) {
        ++at;
    }
    return at;
}

/// Where the first of `wanted` stands in [from, end) of `text`, or `end`.
template <char... kWanted>
[[gnu::always_inline]] inline std::size_t next_of(std::string_view text, std::size_t from, std::size_t end) {
    const auto found = next_of_uncounted<kWanted...>(text, from, end);
    examine(found - std::min(from, found) + 1);
    return found;
}

/// The bytes of [from, end) of a text that are one of `kWanted`, walked in order: a mask of where they stand is made
/// for 64 bytes at once, so that a text where they stand close together costs a step for each, not a search.
template <char... kWanted>
class Stops {
public:
    Stops(std::string_view text, std::size_t end) : text_(text.substr(0, end)) {}

    /// Where the first of them stands at `from` or after it; the end where none does.
    [[gnu::always_inline]] std::size_t next(std::size_t from) {
        while (from < text_.size()) {
            const auto block = from & ~(kBlock - 1);
            if (block != block_) {
                block_ = block;
                bits_ = bits_of(block);
            }
            if (const auto ahead = bits_ >> (from - block); ahead != 0) {
                return std::min(text_.size(), from + static_cast<std::size_t>(std::countr_zero(ahead)));
            }
            from = block + kBlock;
        }
        return text_.size();
    }

private:
    static constexpr std::size_t kBlock = 64;

    /// Which of the 64 bytes from `block` on are wanted, the first in the lowest bit; none past the end.
    [[nodiscard]] std::uint64_t bits_of(std::size_t block) const {
        examine(std::min(kBlock, text_.size() - block));
        std::array<char, kBlock> padded{};  // No byte wanted is 0.
        const char* bytes = text_.data() + block;
        if (block + kBlock > text_.size()) {
            std::memcpy(padded.data(), bytes, text_.size() - block);
            bytes = padded.data();
        }
        std::uint64_t bits = 0;
#if defined(__SSE2__)
        constexpr std::size_t kLane = sizeof(__m128i);
        for (std::size_t lane = 0; lane < kBlock; lane += kLane) {
            const auto read = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + lane));
            const auto found = (_mm_cmpeq_epi8(read, _mm_set1_epi8(kWanted)) | ...);
            bits |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(found))) << lane;
        }
#else
        for (std::size_t at = 0; at < kBlock; ++at) {
            bits |= static_cast<std::uint64_t>(((bytes[at] == kWanted) || ...)) << at;
        }
#endif
        return bits;
    }

    std::string_view text_;
    std::size_t block_ = npos;
    std::uint64_t bits_ = 0;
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

/// Where the run of bytes that are none of `stops` and ends at `from` begins, at `floor` at the least.
inline std::size_t start_of(std::string_view text, std::size_t from, std::size_t floor, const Bytes& stops) {
    auto at = from;
    while (at > floor && !stops.has(text[at - 1])) {
        --at;
    }
    examine(from - at + 1);
    return at;
}

/// Whether `text` holds any of `wanted`.
inline bool holds_any(std::string_view text, const Bytes& wanted) {
    examine(text.size());
    return std::ranges::any_of(text, [&](char c) { return wanted.has(c); });
}

}  // namespace common::secrets::internal
