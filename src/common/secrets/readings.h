#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/secrets/escapes.h"
#include "common/secrets/piece.h"
#include "common/secrets/search.h"

// Much of the log is JSON as a peer or the gateway wrote it, JSON that was written into a JSON string, and URLs that
// the gateway built with its keys percent-encoded, which a peer may quote back. So a text is searched also as it reads
// with those escapes undone, level by level, but only where they stand: within the string, or the stretch between
// strings, that holds JSON's escapes, and within the word that holds %XX. A value is thus masked exactly as far as
// it reaches in the text as it stands.
namespace common::secrets::internal {

constexpr int kDeepestJson = 4;
constexpr int kDeepestPercent = 2;

/// A stretch of a reading that held escapes of one kind, as the next reading has it with them undone.
template <class Position>
struct Segment {
    Position source;  ///< Where it begins in the reading before.
    Position begin;   ///< Where it begins in this reading; it ends where the next begins.
};

/// How a segment was read, in one byte.
struct Depths {
    std::uint8_t json : 3 = 0;
    std::uint8_t percent : 2 = 0;
    Escapes undone : 2 = Escapes::Json;  ///< Those that this segment has undone.
    std::uint8_t quoted : 1 = 0;         ///< The content of a string, up to its end.
    std::uint8_t cut : 1 = 0;            ///< Read from within the stretch, whose start is no quote then.

    bool operator==(const Depths&) const = default;
};

/// A text as it reads with some of its escapes undone: the stretches that held them, one after another.
template <class Position>
class Reading {
public:
    /// The text as it stands, in one stretch.
    explicit Reading(std::string_view text) : given_(text), segments_{{0, 0}}, depths_{Depths{}} {}

    /// The reading with one more level of escapes undone, where it has them. A stretch shorter than `shortest` is left
    /// out: what it reads as holds no secret, and nor does what that reads as deeper, which is shorter still.
    /// A stretch's reading begins where what its first escape may stand in can begin: the word or the address that
    /// holds it, and `reach` bytes before it, the length of the longest value.
    [[nodiscard]] Reading unescaped(std::size_t shortest = 0, std::size_t reach = 0) const;

    [[nodiscard]] bool empty() const { return segments_.empty(); }
    [[nodiscard]] std::string_view text() const { return owns_ ? std::string_view(owned_) : given_; }
    [[nodiscard]] std::size_t segments() const { return segments_.size(); }
    /// The bytes that undone escapes became; none for the text as it stands.
    [[nodiscard]] Changes changes() const { return owns_ ? &changes_ : nullptr; }

    [[nodiscard]] Piece piece(std::size_t segment) const {
        const auto begin = static_cast<std::size_t>(segments_[segment].begin);
        const auto depths = depths_[segment];
        return {.text = text().substr(begin, end_of(segment) - begin),
                .offset = begin,
                .opened = depths.quoted != 0 && depths.cut == 0,
                .closed = depths.quoted != 0};
    }

    /// Marks in `before`, the reading that this one was read from, the bytes that stand for those marked here.
    void mark_sources(const Marks& here, const Reading& before, Marks& there) const;

    [[nodiscard]] std::size_t bytes_held() const {
        return owned_.capacity() + segments_.capacity() * sizeof(Segment<Position>) +
               depths_.capacity() * sizeof(Depths) + changes_.bytes_held();
    }

private:
    Reading() = default;

    /// As `mark_sources`, for one segment.
    void mark_sources_of(std::size_t segment, const Marks& here, const Reading& before, Marks& there) const;

    [[nodiscard]] std::size_t end_of(std::size_t segment) const {
        return segment + 1 < segments_.size() ? static_cast<std::size_t>(segments_[segment + 1].begin) : text().size();
    }
    /// The segment of this reading that holds `at`.
    [[nodiscard]] std::size_t segment_at(std::size_t at) const {
        const auto after = std::ranges::upper_bound(
            segments_, at, {}, [](const auto& each) { return static_cast<std::size_t>(each.begin); });
        return static_cast<std::size_t>(after - segments_.begin()) - 1;
    }

    /// Adds the stretch [begin, end) of `source`, with its escapes undone. An escape may not reach past `limit`, the
    /// end of the segment that holds the stretch, as `mark_sources` reads it again.
    /// Returns what it undid, of kPlus and kOther: where it undid nothing, it adds nothing. No escape stands before
    /// `plain`.
    unsigned add(std::string_view source, Span stretch, std::size_t limit, Depths depths, std::size_t plain = 0);
    static constexpr unsigned kNone = 0;
    static constexpr unsigned kPlus = 1;   ///< A form's '+' for a blank.
    static constexpr unsigned kOther = 2;  ///< Any other escape.
    /// Adds what the stretch of `source` (a string's content, or what lies between strings) has of escapes that the
    /// depths allow.
    void add_escaped(std::string_view source, Span stretch, std::size_t limit, Depths depths);
    /// Adds the words of the stretch that hold %XX, the first of which stands at `first`.
    void add_percent_words(std::string_view source, Span stretch, std::size_t limit, Depths depths, std::size_t first);
    /// Adds what a segment of the reading before, `source`, has of escapes, string by string and between them.
    void add_strings_and_between(std::string_view source, Span segment, Depths depths);

    std::string_view given_;
    std::string owned_;
    bool owns_ = false;
    std::vector<Segment<Position>> segments_;
    std::vector<Depths> depths_;
    Marks changes_;
    std::size_t shortest_ = 0;  ///< The shortest stretch that it takes in.
    std::size_t reach_ = 0;
};

extern template class Reading<std::uint16_t>;
extern template class Reading<std::uint32_t>;
extern template class Reading<std::uint64_t>;

}  // namespace common::secrets::internal
