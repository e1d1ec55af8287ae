#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/secrets/work.h"

/// Every run of a few bytes of the longer values that a request holds, found in one pass over a text whatever their
/// number and length: the hash of each window of the text looked up in a table of the runs' hashes, after a bit of a
/// filter that most windows find clear. Both hold a few bytes for each byte of the values, and no copy of them: a
/// window whose hash is a run's is taken for the run.
namespace common::secrets::internal {

class Runs {
public:
    /// The length of a run.
    static constexpr std::size_t kLength = 12;

    Runs() = default;
    /// The runs of each value that is longer than a run.
    explicit Runs(const std::vector<std::string_view>& values);

    [[nodiscard]] bool empty() const { return slots_.empty(); }

    /// Calls `found(end)` for each byte of `text` where a run ends, in order. Counts a step for each bit of the
    /// filter and each slot of the table that it reads.
    template <class Found>
    void scan(std::string_view text, const Found& found) const;

    [[nodiscard]] std::size_t bytes_held() const {
        return slots_.capacity() * sizeof(Slot) + filter_.capacity() * sizeof(std::uint64_t) + sizeof(*this);
    }
    /// The steps that making the table took: a byte of a value, or a slot read.
    [[nodiscard]] std::size_t steps_to_make() const { return made_in_; }

private:
    /// What a slot holds of a run's hash, beside what chose the slot; 0 for none.
    using Slot = std::uint32_t;
    static constexpr unsigned kWordBits = 64;

    /// The hash of the run that begins at `window`, under keys chosen at random for the process: a text cannot be
    /// built to meet a value's hash without being it.
    [[nodiscard]] std::uint64_t hash_at(const char* window) const {
        static_assert(kLength == sizeof(std::uint64_t) + sizeof(std::uint32_t));
        std::uint64_t first = 0;
        std::uint32_t last = 0;
        std::memcpy(&first, window, sizeof(first));
        std::memcpy(&last, window + sizeof(first), sizeof(last));
        __extension__ using Wide = unsigned __int128;
        const auto product = static_cast<Wide>(first ^ keys_[0]) * (last ^ keys_[1]);
        constexpr unsigned kHalf = 64;
        return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> kHalf);
    }
    [[nodiscard]] std::size_t home_of(std::uint64_t hash) const {
        return static_cast<std::size_t>(((hash >> 32U) * slots_.size()) >> 32U);
    }
    [[nodiscard]] std::size_t bit_of(std::uint64_t hash) const {
        constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15;  // Spreads the hash's bits over those kept.
        return static_cast<std::size_t>((hash * kMix) >> filter_shift_);
    }
    [[nodiscard]] bool filter_has(std::size_t bit) const {
        return ((filter_[bit / kWordBits] >> (bit % kWordBits)) & 1U) != 0;
    }
    static Slot mark_of(std::uint64_t hash) {
        const auto mark = static_cast<Slot>(hash);
        return mark == 0 ? 1 : mark;
    }
    /// Sets the run of this hash in the filter and the table.
    void add(std::uint64_t hash);
    /// Whether a run of this hash is in the table.
    [[nodiscard]] bool holds(std::uint64_t hash, std::size_t& steps) const {
        const auto mark = mark_of(hash);
        for (auto slot = home_of(hash);; slot = slot + 1 == slots_.size() ? 0 : slot + 1) {
            ++steps;
            if (slots_[slot] == mark) {
                return true;
            }
            if (slots_[slot] == 0) {
                return false;
            }
        }
    }

    std::uint64_t keys_[2] = {};  // NOLINT(*-avoid-c-arrays): two words, read as they are
    std::vector<Slot> slots_;
    std::vector<std::uint64_t> filter_;  ///< A bit for each of the hashes that `bit_of` tells, set for the runs'.
    unsigned filter_shift_ = 0;
    std::size_t made_in_ = 0;
};

template <class Found>
void Runs::scan(std::string_view text, const Found& found) const {
    if (empty() || text.size() < kLength) {
        return;
    }
    std::size_t steps = 0;
    for (std::size_t at = 0; at + kLength <= text.size(); ++at) {
        const auto hash = hash_at(text.data() + at);
        ++steps;
        if (filter_has(bit_of(hash)) && holds(hash, steps)) [[unlikely]] {
            found(at + kLength);
        }
    }
    examine(steps);
}

}  // namespace common::secrets::internal
