#include "common/secrets/readings.h"

#include <functional>

#include "common/secrets/budget.h"

namespace common::secrets::internal {
namespace {

/// The escape at `at`. A '+' reads as a blank only where it stood in the text as the encoder wrote it, not where an
/// escape undone before became it: "%2B" is a plus.
[[gnu::always_inline]] inline Step step_at(std::string_view text, std::size_t at, Escapes escapes, Changes changes) {
    const auto rest = text.substr(at);
    if (escapes == Escapes::Json) {
        return json_escape(rest);
    }
    return rest.starts_with('+') && changes != nullptr && changes->has(at) ? Step{} : percent_escape(rest);
}

/// Where the next byte that may begin an escape stands in `text`, from `from` on; else npos.
[[gnu::always_inline]] inline std::size_t next_introducer(std::string_view text, std::size_t from, Escapes escapes) {
    if (escapes == Escapes::Json) {
        // Most stretches of a deeper reading are short, and a call to search one costs more than reading it.
        constexpr std::size_t kShort = 16;
        const auto stop = std::min(text.size(), from + kShort);
        for (auto at = from; at < stop; ++at) {
            if (text[at] == '\\') {
                return at;
            }
        }
        return stop == text.size() ? npos : text.find('\\', stop);
    }
    // As a form encodes a blank, '+'.
    const auto found = next_of<'%', '+'>(text, std::min(from, text.size()), text.size());
    return found == text.size() ? npos : found;
}

/// Where the first escape of the stretch of `source` stands; npos where it holds none.
std::size_t first_escape(std::string_view source, Span stretch, Escapes escapes, Changes changes) {
    const auto text = source.substr(0, stretch.end);
    examine(stretch.end - stretch.begin);
    for (auto at = next_introducer(text, stretch.begin, escapes); at != npos;
         at = next_introducer(text, at + 1, escapes)) {
        const auto rest = text.substr(at);
        if (escapes == Escapes::Json
                ? begins_json_escape(rest)
                : begins_percent_escape(rest) && !(rest.starts_with('+') && changes != nullptr && changes->has(at))) {
            return at;
        }
    }
    return npos;
}

bool has_escape(std::string_view source, Span stretch, Escapes escapes, Changes changes) {
    return first_escape(source, stretch, escapes, changes) != npos;
}

/// Where the word of a percent-encoded text that goes on at `from` ends: at a blank, a double quote or the end.
std::size_t end_of_percent_word(std::string_view text, std::size_t from) {
    const auto end = next_of<' ', '\t', '\r', '\n', '"'>(text, from, text.size());
    examine(end - from + 1);
    return end;
}

/// Where the string whose opening quote stands at `open` ends: at its closing quote, or at `end` when it is cut short.
std::size_t string_end(std::string_view text, std::size_t open, std::size_t end) {
    auto close = next_of<'"', '\\'>(text, open + 1, end);
    while (close < end && text[close] == '\\') {
        close = next_of<'"', '\\'>(text, std::min(close + 2, end), end);
    }
    examine(std::min(close, end) - open);
    return std::min(close, end);
}

}  // namespace

template <class Position>
void Reading<Position>::add(std::string_view source, Span stretch, std::size_t limit, Depths depths) {
    // What an escape becomes is never longer than the escape, and only the last may reach past the stretch.
    constexpr std::size_t kLongestEscape = 12;  // Two \uXXXX of a surrogate pair.
    const auto begun = owned_.size();
    segments_.push_back({static_cast<Position>(stretch.begin), static_cast<Position>(begun)});
    depths_.push_back(depths);
    owned_.resize(begun + (stretch.end - stretch.begin) + kLongestEscape);
    changes_.grow(owned_.size());
    const auto escapes = depths.undone();
    const auto bounded = source.substr(0, limit);
    char* const out = owned_.data();  // Written within the room resized for it above.
    const char* const in = source.data();
    auto written = begun;
    // What escapes became in a row is marked as one span.
    Span changed{begun, begun};
    for (auto at = stretch.begin; at < stretch.end;) {
        const auto escape = std::min(next_introducer(source.substr(0, stretch.end), at, escapes), stretch.end);
        examine(escape - at + 1);
        // Most runs between escapes of a text built to slow the mask down are a few bytes long.
        if (constexpr std::size_t kShortRun = 8; escape - at <= kShortRun) {
            for (auto byte = at; byte < escape; ++byte) {
                out[written++] = in[byte];
            }
        } else {
            written += source.copy(out + written, escape - at, at);
        }
        if (escape == stretch.end) {
            break;
        }
        const auto step = step_at(bounded, escape, escapes, source_changes_);
        if (step.produced > 0) {
            if (written != changed.end) {
                changes_.set(changed.begin, changed.end);
                changed.begin = written;
            }
            for (std::size_t byte = 0; byte < step.produced; ++byte) {
                out[written++] = step.bytes[byte];
            }
            changed.end = written;
        } else {
            out[written++] = in[escape];
        }
        at = escape + step.consumed;
    }
    changes_.set(changed.begin, changed.end);
    if (written - begun < shortest_) {
        // What the stretch reads as is too short to hold a secret, and so is all that it reads as deeper.
        changes_.reset(begun, written);
        written = begun;
        segments_.pop_back();
        depths_.pop_back();
    }
    owned_.resize(written);
}

template <class Position>
void Reading<Position>::add_escaped(std::string_view source, Span stretch, std::size_t limit, Depths depths) {
    if (depths.json < kDeepestJson && has_escape(source, stretch, Escapes::Json, source_changes_)) {
        ++depths.json;
        depths.percent_undone = 0;
        add(source, stretch, limit, depths);
    } else if (depths.percent < kDeepestPercent) {
        if (const auto first = first_escape(source, stretch, Escapes::Percent, source_changes_); first != npos) {
            add_percent_words(source, stretch, limit, depths, first);
        }
    }
}

template <class Position>
void Reading<Position>::add_escaped_once(std::string_view source, Span stretch, std::size_t limit, Depths depths) {
    constexpr std::size_t kLongestEscape = 12;  // Two \uXXXX of a surrogate pair.
    const auto length = stretch.end - stretch.begin;
    if (length > kLongestRecent) {
        add_escaped(source, stretch, limit, depths);  // What repeats itself is short, and a long stretch is read once.
        return;
    }
    const auto reach = std::min(limit, stretch.end + kLongestEscape) - stretch.begin;
    const auto bytes = source.substr(stretch.begin, reach);
    examine(reach);
    auto& read = (*recent_)[std::hash<std::string_view>{}(bytes) % kRecent];
    const auto reads_alike = [&] {
        if (read.source == npos || read.length != length || read.reach != reach || !(read.depths == depths)) {
            return false;
        }
        examine(reach);
        return source.substr(read.source, reach) == bytes &&
               (source_changes_ == nullptr || source_changes_->alike(read.source, stretch.begin, reach));
    };
    if (reads_alike()) {
        // What it became, where it stands. The segments are copied first: their bytes follow.
        const auto begun = owned_.size();
        for (auto segment = read.first; segment < read.first + read.segments; ++segment) {
            const auto copied = segments_[segment];
            const auto how = depths_[segment];
            segments_.push_back({static_cast<Position>(copied.source - read.source + stretch.begin),
                                 static_cast<Position>(copied.begin - read.begin + begun)});
            depths_.push_back(how);
        }
        owned_.append(owned_, read.begin, read.end - read.begin);
        changes_.grow(owned_.size());
        changes_.copy(read.begin, begun, read.end - read.begin);
        examine(read.end - read.begin);
        return;
    }
    const auto first = segments_.size();
    const auto begin = owned_.size();
    add_escaped(source, stretch, limit, depths);
    read = {stretch.begin, length, reach, depths, first, segments_.size() - first, begin, owned_.size()};
}

template <class Position>
void Reading<Position>::add_percent_words(std::string_view source, Span stretch, std::size_t limit, Depths depths,
                                          std::size_t first) {
    // A percent-encoded text has no blanks and no double quotes: its word bounds what its escapes can reach. It may
    // hold a single quote, which a script's encoding leaves as it is. As `end_of_percent_word` reads them:
    constexpr Bytes kBounds(" \t\r\n\"");
    ++depths.percent;
    depths.percent_undone = 1;
    depths.quoted = 0;
    const auto read = source.substr(0, stretch.end);
    // The words before the one that holds the first escape hold none.
    auto at = first;
    while (at > stretch.begin && !kBounds.has(read[at - 1])) {
        --at;
    }
    examine(first - at + 1);
    for (; at < stretch.end;) {
        const auto word = end_of_run(read, at, kBounds);
        const auto word_end = end_of_percent_word(read, word);
        examine(word_end - at + 1);
        if (word_end - word >= shortest_ &&
            (word <= first || has_escape(source, {word, word_end}, Escapes::Percent, source_changes_))) {
            add(source, {word, word_end}, limit, depths);
        }
        at = word_end;
    }
}

template <class Position>
Reading<Position> Reading<Position>::unescaped(std::size_t shortest) const {
    Reading next;
    next.shortest_ = shortest;
    std::array<Read, kRecent> recent{};
    next.recent_ = &recent;
    // What escapes become is never longer than they are: the reading fits in the room of this one, which is taken
    // at once, and not in steps that would each copy what came before.
    constexpr std::size_t kLongestEscape = 12;
    next.owned_.reserve(text().size() + kLongestEscape);
    next.changes_.resize(text().size() + kLongestEscape);
    next.segments_.reserve(segments_.size());
    next.depths_.reserve(segments_.size());
    for (std::size_t segment = 0; segment < segments_.size(); ++segment) {
        next.source_changes_ = changes();
        next.add_strings_and_between(text(), {segments_[segment].begin, end_of(segment)}, depths_[segment]);
    }
    next.source_changes_ = nullptr;  // Read; this reading may move.
    next.recent_ = nullptr;
    next.owns_ = true;
    if (next.owned_.size() < next.owned_.capacity() / 2) {
        next.owned_.shrink_to_fit();  // Else the room it took is near enough to what it holds to keep.
    }
    next.segments_.shrink_to_fit();
    next.depths_.shrink_to_fit();
    next.changes_.resize(next.owned_.size());
    next.changes_.shrink_to_fit();
    return next;
}

template <class Position>
void Reading<Position>::add_strings_and_between(std::string_view source, Span segment, Depths depths) {
    const auto add = [&](std::size_t begin, std::size_t end, bool quoted) {
        if (end > begin && end - begin >= shortest_) {
            // What lies between strings is still a string's content when it is all of it.
            const bool all = depths.quoted != 0 && begin == segment.begin && end == segment.end;
            auto read = depths;
            read.quoted = quoted || all ? 1 : 0;
            add_escaped_once(source, {begin, end}, segment.end, read);
        }
    };
    examine(segment.end - segment.begin);
    // Escape-aware, so that an escaped quote begins no string.
    auto between = segment.begin;
    for (auto at = next_of<'"', '\\'>(source, between, segment.end); at < segment.end;
         at = next_of<'"', '\\'>(source, std::min(at + 1, segment.end), segment.end)) {
        if (source[at] == '\\') {
            ++at;
        } else {
            add(between, at, false);
            const auto close = string_end(source, at, segment.end);
            add(at + 1, close, true);
            between = std::min(close + 1, segment.end);
            at = close;
        }
    }
    add(between, segment.end, false);
}

template <class Position>
void Reading<Position>::mark_sources(const Marks& here, const Reading& before, Marks& there) const {
    const auto source = before.text();
    // What is marked there comes in spans, one after another; one that meets the span before it extends it.
    Span pending{0, 0};
    const auto mark = [&](std::size_t begin, std::size_t end) {
        if (begin != pending.end) {
            there.set(pending.begin, pending.end);
            pending.begin = begin;
        }
        pending.end = end;
    };
    for (std::size_t segment = 0; segment < segments_.size(); ++segment) {
        const auto begin = static_cast<std::size_t>(segments_[segment].begin);
        const auto end = end_of(segment);
        // The run of marks that the walk stands in or before: [marked, unmarked), none of it behind the walk.
        auto marked = here.next(begin, end, true);
        if (marked == end) {
            continue;
        }
        auto unmarked = here.next(marked, end, false);
        const auto next_run = [&](std::size_t from_here) {
            marked = here.next(from_here, end, true);
            unmarked = here.next(marked, end, false);
        };
        // The segment is read again, step by step, as `add` read it. Where it undid percent escapes, each byte that
        // an escape became is marked as a change and stands for one escape, "%XX" or '+' for a blank, so the bytes
        // that stand for themselves are told by those marks alone. A JSON escape may become up to four bytes, and is
        // read again.
        const auto escapes = depths_[segment].undone();
        const bool percent = escapes == Escapes::Percent;
        auto from = static_cast<std::size_t>(segments_[segment].source);
        const auto bounded = source.substr(0, before.end_of(before.segment_at(from)));
        for (auto at = begin; at < end && marked < end;) {
            // Bytes that stand for themselves keep their distance.
            // What stands for itself here stands for itself there, so the next escape is no further than the end.
            const auto plain = percent ? changes_.next(at, end, true) - at
                                       : std::min(next_introducer(source.substr(0, from + (end - at)), from, escapes),
                                                  from + (end - at)) -
                                             from;
            examine(plain + 1);
            if (marked < at + plain) {
                there.copy(here, at, from, plain);
                if (unmarked <= at + plain) {
                    next_run(at + plain);
                }
            }
            at += plain;
            from += plain;
            if (at == end) {
                break;
            }
            constexpr std::size_t kPercentEscape = 3;  // %XX
            const auto step = percent ? Step{source[from] == '+' ? 1 : kPercentEscape, {}, 1}
                                      : step_at(bounded, from, escapes, before.changes());
            const auto produced = std::max<std::size_t>(step.produced, 1);
            if (marked < at + produced) {
                mark(from, from + step.consumed);
            }
            at += produced;
            from += step.consumed;
            if (unmarked <= at) {
                next_run(at);
            }
        }
    }
    there.set(pending.begin, pending.end);
}

template class Reading<std::uint16_t>;
template class Reading<std::uint32_t>;
template class Reading<std::uint64_t>;

}  // namespace common::secrets::internal
