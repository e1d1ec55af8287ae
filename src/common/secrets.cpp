#include "common/secrets.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/secrets/hooks.h"
#include "common/secrets/marks.h"
#include "common/secrets/memory.h"
#include "common/secrets/names.h"
#include "common/secrets/piece.h"
#include "common/secrets/readings.h"
#include "common/secrets/work.h"

namespace common::secrets {
namespace {

using internal::budget_of;
using internal::kDeepestJson;
using internal::kDeepestPercent;
using internal::Marks;
using internal::OverBudget;
using internal::Reading;
using internal::work;

/// The text written once, with kMask for each run of marks.
std::string written(std::string_view text, const Marks& marks) {
    // A text that hides a secret every few bytes has as many runs, so the line is written in place, into room for the
    // longest it can be.
    std::string masked(text.size() + marks.runs(0, text.size()) * kMask.size(), '\0');
    auto* out = masked.data();
    for (std::size_t at = 0; at < text.size();) {
        const auto begin = marks.next(at, text.size(), true);
        out = std::copy_n(text.data() + at, begin - at, out);
        if (begin == text.size()) {
            break;
        }
        out = std::copy_n(kMask.data(), kMask.size(), out);
        at = marks.next(begin, text.size(), false);
    }
    masked.resize(static_cast<std::size_t>(out - masked.data()));
    return masked;
}

/// A text of more than 4 GiB has its positions in 64 bits.
template <class Position>
std::string mask_with(std::string_view text) {
    std::vector<Reading<Position>> readings{Reading<Position>(text)};
    const auto shortest = std::min(internal::kShortestNamed, internal::shortest_remembered());
    while (readings.size() <= kDeepestJson + kDeepestPercent) {
        auto next = readings.back().unescaped(shortest, internal::longest_remembered());
        if (next.empty()) {
            break;
        }
        readings.push_back(std::move(next));
    }
    // Every reading is searched, by name and by value, the deepest first; what it finds is marked in the reading
    // before it, down to the text as it stands.
    Marks found;
    for (auto level = readings.size(); level-- > 0;) {
        const auto& reading = readings[level];
        Marks marks(reading.text().size());
        if (level + 1 < readings.size()) {
            readings[level + 1].mark_sources(found, reading, marks);
        }
        for (std::size_t segment = 0; segment < reading.segments(); ++segment) {
            const auto piece = reading.piece(segment);
            internal::find_by_name(piece, marks, reading.changes());
            internal::find_by_value(piece, marks, reading.changes());
        }
        found = std::move(marks);
    }
    return found.any(0, text.size()) ? written(text, found) : std::string(text);
}

/// The mask, with positions as narrow as the text allows, or nothing once it would cost more work than `budget`.
template <class Narrow>
std::optional<std::string> mask_choosing(std::string_view text, std::size_t budget) {
    if (internal::forgot_some()) {
        return std::nullopt;  // Shown as a line that the mask could not check.
    }
    work = {.examined = 0, .allowed = budget};
    std::optional<std::string> masked;
    try {
        masked = text.size() <= std::numeric_limits<Narrow>::max() ? mask_with<Narrow>(text)
                                                                   : mask_with<std::uint64_t>(text);
    } catch (const OverBudget&) {
        masked.reset();
    }
    work.allowed = std::numeric_limits<std::size_t>::max();
    return masked;
}

#ifdef TVGATE_MASK_HOOKS
template <class Position>
std::size_t largest_reading_with(std::string_view text) {
    std::size_t largest = 0;
    std::optional<Reading<Position>> reading{Reading<Position>(text)};
    for (std::size_t level = 0; level < kDeepestJson + kDeepestPercent && !reading->empty(); ++level) {
        reading = reading->unescaped();
        largest = std::max(largest, reading->bytes_held() + Marks(reading->text().size()).bytes_held());
    }
    return largest;
}

#endif

}  // namespace

std::optional<std::string> mask_within_budget(std::string_view text) {
    return mask_choosing<std::uint32_t>(text, budget_of(text));
}

std::string mask(std::string_view text) {
    return mask_within_budget(text).value_or(std::string(kMask));
}

#ifdef TVGATE_MASK_HOOKS
namespace detail {

std::string mask_with_wide_positions(std::string_view text) {
    return mask_with<std::uint64_t>(text);
}

std::optional<std::string> mask_with_16_bit_positions(std::string_view text) {
    return mask_choosing<std::uint16_t>(text, budget_of(text));
}

std::size_t largest_reading(std::string_view text) {
    return largest_reading_with<std::uint32_t>(text);
}

std::size_t work_of(std::string_view text) {
    mask_choosing<std::uint32_t>(text, std::numeric_limits<std::size_t>::max());
    return work.examined;
}

std::pair<std::size_t, std::size_t> made_of_remembered() {
    const auto made = internal::made_of_remembered();
    return {made.bytes, made.steps};
}

}  // namespace detail
#endif

bool equal(std::string_view given, std::string_view expected) {
    volatile std::size_t difference = given.size() ^ expected.size();
    for (std::size_t at = 0; at < given.size(); ++at) {
        const char other = expected.empty() ? '\0' : expected[at % expected.size()];
        difference = difference | static_cast<unsigned char>(given[at] ^ other);
    }
    return difference == 0;
}

bool key_matches(std::string_view given, std::string_view expected) {
    return !expected.empty() && equal(given, expected);
}

bool node_key_matches(std::string_view given, std::string_view expected) {
    if (key_matches(given, expected)) {
        keep(given);  // The route has looked it up.
        return true;
    }
    refuse(given);
    return false;
}

}  // namespace common::secrets
