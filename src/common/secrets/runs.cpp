#include "common/secrets/runs.h"

#include <array>
#include <random>

namespace common::secrets::internal {
namespace {

/// A key of this process's hashes.
std::uint64_t chosen_key(unsigned which) {
    static const auto keys = [] {
        std::random_device device;
        std::uniform_int_distribution<std::uint64_t> pick;
        return std::array<std::uint64_t, 2>{pick(device), pick(device)};
    }();
    return keys.at(which);
}

}  // namespace

Runs::Runs(const std::vector<std::string_view>& values) : keys_{chosen_key(0), chosen_key(1)} {
    std::size_t runs = 0;
    for (const auto value : values) {
        runs += value.size() >= kLength ? value.size() - kLength + 1 : 0;
    }
    if (runs == 0) {
        return;
    }
    // A quarter of the slots stay empty, so that a look-up meets one soon.
    slots_.resize(runs + runs / 3 + 1);
    // Eight bits or more for each run: one window in eight at most finds its bit set without being a run.
    constexpr std::size_t kBitsPerRun = 8;
    unsigned bits = 6;  // A word at the least.
    while ((std::size_t{1} << bits) < kBitsPerRun * runs) {
        ++bits;
    }
    filter_.resize((std::size_t{1} << bits) / kWordBits);
    filter_shift_ = kWordBits - bits;
    // The slots and bits of a long value's runs are all over the table: each is asked of memory some runs before it is
    // set, so that the reads overlap.
    constexpr std::size_t kAhead = 16;
    std::array<std::uint64_t, kAhead> ahead{};
    for (const auto value : values) {
        const auto count = value.size() >= kLength ? value.size() - kLength + 1 : 0;
        for (std::size_t at = 0; at < count + kAhead; ++at) {
            auto& pending = ahead.at(at % kAhead);  // That of the run `kAhead` before, which it then makes room for.
            if (at >= kAhead) {
                add(pending);
            }
            if (at < count) {
                pending = hash_at(value.data() + at);
                __builtin_prefetch(&slots_[home_of(pending)], 1);
                __builtin_prefetch(&filter_[bit_of(pending) / kWordBits], 1);
            }
        }
        made_in_ += value.size();
    }
}

void Runs::add(std::uint64_t hash) {
    const auto bit = bit_of(hash);
    filter_[bit / kWordBits] |= std::uint64_t{1} << (bit % kWordBits);
    // A run met before, as in a value of one byte repeated, takes no further slot.
    const auto mark = mark_of(hash);
    auto slot = home_of(hash);
    for (++made_in_; slots_[slot] != 0 && slots_[slot] != mark; ++made_in_) {
        slot = slot + 1 == slots_.size() ? 0 : slot + 1;
    }
    slots_[slot] = mark;
}

}  // namespace common::secrets::internal
