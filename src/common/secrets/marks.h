#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

/// What has been found in a reading of a text.
namespace common::secrets::internal {

/// What has been found, byte by byte, in one reading of a text.
class Marks {
public:
    explicit Marks(std::size_t size = 0) { resize(size); }

    void resize(std::size_t size) { words_.resize((size + kWordBits - 1) / kWordBits); }
    /// As `resize`, for a size that grows a little at a time, and only ever grows.
    void grow(std::size_t size) {
        if (size > words_.size() * kWordBits) {
            words_.resize(std::max(2 * words_.size(), (size + kWordBits - 1) / kWordBits));
        }
    }
    void shrink_to_fit() { words_.shrink_to_fit(); }

    void set(std::size_t begin, std::size_t end) {
        for (auto at = begin; at < end;) {
            const auto bit = at % kWordBits;
            const auto count = std::min(kWordBits - bit, end - at);
            const auto bits = count == kWordBits ? ~std::uint64_t{0} : ((std::uint64_t{1} << count) - 1);
            words_[at / kWordBits] |= bits << bit;
            at += count;
        }
    }

    /// Unmarks the bytes that it holds of [begin, end).
    void reset(std::size_t begin, std::size_t end) {
        end = std::min(end, words_.size() * kWordBits);
        for (auto at = begin; at < end;) {
            const auto bit = at % kWordBits;
            const auto count = std::min(kWordBits - bit, end - at);
            const auto bits = count == kWordBits ? ~std::uint64_t{0} : ((std::uint64_t{1} << count) - 1);
            words_[at / kWordBits] &= ~(bits << bit);
            at += count;
        }
    }

    [[nodiscard]] bool any(std::size_t begin, std::size_t end) const { return next(begin, end, true) < end; }

    /// The first byte at or after `from` and before `end` that is marked, if `marked`, else that is not; else `end`.
    [[nodiscard]] std::size_t next(std::size_t from, std::size_t end, bool marked) const {
        for (auto at = from; at < end;) {
            const auto word = (marked ? words_[at / kWordBits] : ~words_[at / kWordBits]) >> (at % kWordBits);
            if (word != 0) {
                return std::min(end, at + static_cast<std::size_t>(std::countr_zero(word)));
            }
            at += kWordBits - at % kWordBits;
        }
        return end;
    }

    /// How many runs of marked bytes begin in [begin, end), one that stands at `begin` counted.
    [[nodiscard]] std::size_t runs(std::size_t begin, std::size_t end) const {
        std::size_t count = 0;
        std::uint64_t before = 0;  // The mark of the byte before.
        for (auto at = begin; at < end; at += kWordBits) {
            const auto bits = word_at(at) & low_bits(end - at);
            count += static_cast<std::size_t>(std::popcount(bits & ~((bits << 1) | before)));
            before = bits >> (kWordBits - 1);
        }
        return count;
    }

    /// Marks the `count` bytes from `to` on that `source` marks from `from` on.
    void copy(const Marks& source, std::size_t from, std::size_t to, std::size_t count) {
        for (std::size_t at = 0; at < count; at += kWordBits) {
            const auto bits = source.word_at(from + at) & low_bits(count - at);
            const auto index = (to + at) / kWordBits;
            const auto shift = (to + at) % kWordBits;
            words_[index] |= bits << shift;
            if (shift != 0 && (bits >> (kWordBits - shift)) != 0) {
                words_[index + 1] |= bits >> (kWordBits - shift);
            }
        }
    }

    [[nodiscard]] std::size_t bytes_held() const { return words_.size() * sizeof(std::uint64_t); }

private:
    static constexpr std::size_t kWordBits = 64;

    /// The marks of the 64 bytes from `at` on, the first in the lowest bit; none past the end.
    [[nodiscard]] std::uint64_t word_at(std::size_t at) const {
        const auto index = at / kWordBits;
        const auto shift = at % kWordBits;
        const auto low = index < words_.size() ? words_[index] >> shift : 0;
        const auto high = shift != 0 && index + 1 < words_.size() ? words_[index + 1] << (kWordBits - shift) : 0;
        return low | high;
    }
    static std::uint64_t low_bits(std::size_t count) {
        return count >= kWordBits ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
    }
    std::vector<std::uint64_t> words_;
};

}  // namespace common::secrets::internal
