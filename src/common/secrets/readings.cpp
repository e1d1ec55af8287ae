#include "common/secrets/readings.h"

#include "common/secrets/search.h"

namespace common::secrets::internal {
namespace {

constexpr std::size_t kLongestEscape = 12;  // Two \uXXXX of a surrogate pair.

/// The escape at the start of `text`, or a byte that stands for itself.
[[gnu::always_inline]] inline Step step_at(std::string_view text, Escapes escapes) {
    return escapes == Escapes::Json ? json_escape(text) : percent_escape(text, escapes);
}

/// Where the next byte that may begin an escape stands in [from, end) of `text`; else `end`.
[[gnu::always_inline]] inline std::size_t next_introducer(std::string_view text, std::size_t from, std::size_t end,
                                                          Escapes escapes) {
    switch (escapes) {
        case Escapes::Json:
            return next_of<'\\'>(text, from, end);
        case Escapes::Percent:
            return next_of<'%'>(text, from, end);
        case Escapes::Form:
            break;
    }
    return next_of<'%', '+'>(text, from, end);
}

/// Where the first escape of the stretch of `source` stands; npos where it holds none.
std::size_t first_escape(std::string_view source, Span stretch, Escapes escapes) {
    const auto text = source.substr(0, stretch.end);
    for (auto at = next_introducer(text, stretch.begin, stretch.end, escapes); at < stretch.end;
         at = next_introducer(text, at + 1, stretch.end, escapes)) {
        if (step_at(text.substr(at), escapes).produced > 0) {
            return at;
        }
    }
    return npos;
}

/// Where what an escape at `stretch.end` may stand in can begin, within the stretch: a parameter's name and its '=',
/// a URL's authority after its "://", "bearer ", or a value `reach` bytes long. A member's name is quoted, and its
/// opening quote, which no stretch holds as it stands, is an escape at or after it.
std::size_t context_of(std::string_view source, Span stretch, std::size_t reach) {
    constexpr std::size_t kBearer = 6;  // "bearer" before the blank that an escape may be.
    constexpr Bytes kNames("=_0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    constexpr Bytes kAuthorityEnds("/?# \t\r\n\"");
    const auto escape = stretch.end;
    // One walk back through the authority, which holds the name.
    auto authority = escape;
    auto name = npos;
    for (; authority > stretch.begin && !kAuthorityEnds.has(source[authority - 1]); --authority) {
        if (name == npos && !kNames.has(source[authority - 1])) {
            name = authority;
        }
    }
    examine(escape - authority + 1);
    auto begin = name == npos ? authority : name;
    if (authority >= stretch.begin + 3 && source.substr(authority - 3, 3) == "://") {
        begin = authority - 3;
    }
    const auto before = escape - stretch.begin;
    return std::min({begin, escape - std::min(before, kBearer), escape - std::min(before, reach)});
}

/// Where the word of a percent-encoded text that goes on at `from` ends: at a blank, a double quote or the end.
std::size_t end_of_percent_word(std::string_view text, std::size_t from) {
    return next_of<' ', '\t', '\r', '\n', '"'>(text, from, text.size());
}

/// Where the string whose opening quote stands at `open` ends: at its closing quote, or at `end` when it is cut short.
std::size_t string_end(std::string_view text, std::size_t open, std::size_t end) {
    auto close = next_of<'"', '\\'>(text, open + 1, end);
    while (close < end && text[close] == '\\') {
        close = next_of<'"', '\\'>(text, std::min(close + 2, end), end);
    }
    return std::min(close, end);
}

}  // namespace

template <class Position>
unsigned Reading<Position>::add(std::string_view source, Span stretch, std::size_t limit, Depths depths,
                                std::size_t plain) {
    // What an escape becomes is never longer than the escape, and only the last may reach past the stretch.
    const auto begun = owned_.size();
    segments_.push_back({static_cast<Position>(stretch.begin), static_cast<Position>(begun)});
    depths_.push_back(depths);
    owned_.resize(begun + (stretch.end - stretch.begin) + kLongestEscape);
    changes_.grow(owned_.size());
    const auto escapes = depths.undone;
    const auto bounded = source.substr(0, limit);
    char* const out = owned_.data();  // Written within the room resized for it above.
    const char* const in = source.data();
    auto written = begun;
    // What escapes became in a row is marked as one span.
    Span changed{begun, begun};
    unsigned undone = kNone;
    for (auto at = stretch.begin; at < stretch.end;) {
        const auto escape = next_introducer(source, std::max(at, plain), stretch.end, escapes);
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
        const auto step = step_at(bounded.substr(escape), escapes);
        if (step.produced > 0) {
            if (written != changed.end) {
                changes_.set(changed.begin, changed.end);
                changed.begin = written;
            }
            for (std::size_t byte = 0; byte < step.produced; ++byte) {
                out[written++] = step.bytes[byte];
            }
            changed.end = written;
            undone |= in[escape] == '+' ? kPlus : kOther;
        } else {
            out[written++] = in[escape];
        }
        at = escape + step.consumed;
    }
    changes_.set(changed.begin, changed.end);
    if (undone == kNone || written - begun < shortest_) {
        // It held no escape; or what it reads as is too short to hold a secret, and so is all that it reads as deeper.
        changes_.reset(begun, written);
        written = begun;
        undone = kNone;
        segments_.pop_back();
        depths_.pop_back();
    }
    owned_.resize(written);
    return undone;
}

template <class Position>
void Reading<Position>::add_escaped(std::string_view source, Span stretch, std::size_t limit, Depths depths) {
    if (depths.json < kDeepestJson) {
        if (const auto first = first_escape(source, stretch, Escapes::Json); first != npos) {
            auto json = depths;
            ++json.json;
            json.undone = Escapes::Json;
            const auto begin = context_of(source, {stretch.begin, first}, reach_);
            json.cut = begin > stretch.begin ? 1 : json.cut;
            if (add(source, {begin, stretch.end}, limit, json, first) != kNone) {
                return;
            }
        }
    }
    if (depths.percent < kDeepestPercent) {
        if (const auto first = first_escape(source, stretch, Escapes::Form); first != npos) {
            add_percent_words(source, stretch, limit, depths, first);
        }
    }
}

template <class Position>
void Reading<Position>::add_percent_words(std::string_view source, Span stretch, std::size_t limit, Depths depths,
                                          std::size_t first) {
    // A percent-encoded text has no blanks and no double quotes: its word bounds what its escapes can reach. It may
    // hold a single quote, which a script's encoding leaves as it is. As `end_of_percent_word` reads them:
    constexpr Bytes kBounds(" \t\r\n\"");
    ++depths.percent;

    depths.quoted = 0;
    const auto read = source.substr(0, stretch.end);
    // The words before the one that holds the first escape hold none.
    for (auto at = start_of(read, first, stretch.begin, kBounds); at < stretch.end;) {
        const auto word = end_of_run(read, at, kBounds);
        const auto word_end = end_of_percent_word(read, word);
        // Read as a form, and where a '+' stands beside %XX, also as a URL: a form's blank may have been encoded
        // once more, and a URL's plus is a plus.
        if (word_end - word >= shortest_) {
            depths.undone = Escapes::Form;
            if (add(source, {word, word_end}, limit, depths) == (kPlus | kOther)) {
                depths.undone = Escapes::Percent;
                add(source, {word, word_end}, limit, depths);
            }
        }
        at = word_end;
    }
}

template <class Position>
Reading<Position> Reading<Position>::unescaped(std::size_t shortest, std::size_t reach) const {
    Reading next;
    next.shortest_ = shortest;
    next.reach_ = reach;
    // What escapes become is never longer than they are: the reading fits in the room of this one, which is taken
    // at once, and not in steps that would each copy what came before.
    next.owned_.reserve(text().size() + kLongestEscape);
    next.changes_.resize(text().size() + kLongestEscape);
    next.segments_.reserve(segments_.size());
    next.depths_.reserve(segments_.size());
    for (std::size_t segment = 0; segment < segments_.size(); ++segment) {
        next.add_strings_and_between(text(), {segments_[segment].begin, end_of(segment)}, depths_[segment]);
    }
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
            read.cut = all && depths.cut != 0 ? 1 : 0;
            add_escaped(source, {begin, end}, segment.end, read);
        }
    };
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
    for (std::size_t segment = 0; segment < segments_.size(); ++segment) {
        if (here.any(segments_[segment].begin, end_of(segment))) {
            mark_sources_of(segment, here, before, there);
        }
    }
}

template <class Position>
void Reading<Position>::mark_sources_of(std::size_t segment, const Marks& here, const Reading& before,
                                        Marks& there) const {
    // The segment is read again, step by step, as `add` read it. Where it undid percent escapes, each byte that an
    // escape became is marked as a change and stands for one escape, "%XX" or '+' for a blank, so the bytes that stand
    // for themselves are told by those marks alone. A JSON escape may become up to four bytes, and is read again.
    constexpr std::size_t kPercentEscape = 3;  // %XX
    const auto source = before.text();
    const bool percent = depths_[segment].undone != Escapes::Json;
    const auto end = end_of(segment);
    auto at = static_cast<std::size_t>(segments_[segment].begin);
    auto from = static_cast<std::size_t>(segments_[segment].source);
    const auto bounded = source.substr(0, before.end_of(before.segment_at(from)));
    for (auto marked = here.next(at, end, true); marked < end;) {
        // Bytes that stand for themselves keep their distance; what stands for itself here stood for itself there.
        const auto plain =
            percent ? changes_.next(at, end, true) - at : next_of<'\\'>(source, from, from + (end - at)) - from;
        there.copy(here, at, from, plain);
        at += plain;
        from += plain;
        if (at == end) {
            break;
        }
        const auto step =
            percent ? Step{source[from] == '+' ? 1 : kPercentEscape, {}, 1} : json_escape(bounded.substr(from));
        const auto produced = std::max<std::size_t>(step.produced, 1);
        if (here.any(at, at + produced)) {
            there.set(from, from + step.consumed);
        }
        at += produced;
        from += std::max<std::size_t>(step.consumed, 1);
        if (marked < at) {
            marked = here.next(at, end, true);
        }
    }
}

template class Reading<std::uint16_t>;
template class Reading<std::uint32_t>;
template class Reading<std::uint64_t>;

}  // namespace common::secrets::internal
