#include "common/secrets/names.h"

#include <array>
#include <optional>
#include <string>

#include "common/secrets/budget.h"
#include "common/secrets/escapes.h"
#include "common/secrets/url.h"

namespace common::secrets::internal {
namespace {

/// A secret found by its name, and what told it: the name, the quotes and colon of a member, the "://" and '@' of a
/// URL's password, "Bearer ".
struct Found {
    Span value;
    Span cause;
};

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_word_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/// Whether a member or parameter of this name holds a secret: "apikey", "cbAuthToken", "dbpass", ... Read in one pass
/// and in place: a text built to slow the mask down holds a name at every few bytes.
bool is_secret_name(std::string_view name) {
    examine(name.size());
    const auto holds_at = [&](std::size_t at, std::string_view lower_part) {
        return at + lower_part.size() <= name.size() &&
               std::ranges::equal(name.substr(at, lower_part.size()), lower_part, {}, ascii_lower);
    };
    const auto size = name.size();
    if ((size >= 3 && holds_at(size - 3, "key")) || (size >= 4 && holds_at(size - 4, "pass"))) {
        return true;
    }
    for (std::size_t at = 0; at + 3 <= size; ++at) {
        switch (ascii_lower(name[at])) {
            case 't':
                if (holds_at(at, "token")) {
                    return true;
                }
                break;
            case 'p':
                if (holds_at(at, "passw") || holds_at(at, "pwd")) {
                    return true;
                }
                break;
            case 's':
                if (holds_at(at, "secret")) {
                    return true;
                }
                break;
            case 'a':
                if (holds_at(at, "authorization")) {
                    return true;
                }
                break;
            default:
                break;
        }
    }
    return false;
}

/// The word that ends where `text` ends.
std::string_view last_word(std::string_view text) {
    auto begin = text.size();
    while (begin > 0 && is_word_byte(text[begin - 1])) {
        --begin;
    }
    examine(text.size() - begin + 1);
    return text.substr(begin);
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

constexpr Bytes kBlanks(" \t\r\n");

/// As `end_of`, but short of a backslash that escapes the quote where the value stops: that quote is JSON's `\"`, and
/// its backslash is no part of the value.
std::size_t end_of_unquoted(std::string_view text, std::size_t from, const Bytes& stops) {
    const auto end = end_of(text, from, stops);
    if (end == text.size() || text[end] != '"') {
        return end;
    }
    auto backslashes = end;
    while (backslashes > from && text[backslashes - 1] == '\\') {
        --backslashes;
    }
    examine(end - backslashes);
    return (end - backslashes) % 2 == 1 ? end - 1 : end;
}

bool starts_ignoring_case(std::string_view text, std::string_view lower_prefix) {
    return text.size() >= lower_prefix.size() &&
           std::ranges::equal(text.substr(0, lower_prefix.size()), lower_prefix, {}, ascii_lower);
}

/// The end of the JSON value at `from`; the end of the text when the value was cut short.
std::size_t end_of_json_value(std::string_view text, std::size_t from) {
    if (text[from] == '"') {  // A string ends with its quote, even where a text that is no JSON goes on.
        for (auto at = from + 1; at < text.size(); ++at) {
            if (text[at] == '"') {
                examine(at - from);
                return at + 1;
            }
            at += text[at] == '\\' ? 1 : 0;
        }
        examine(text.size() - from);
        return text.size();
    }
    int depth = 0;
    bool in_string = false;
    for (auto at = from; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            in_string = !in_string;
        } else if (in_string) {
            at += c == '\\' ? 1 : 0;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (depth == 0 && (c == ',' || c == '}' || c == ']' || c == ' ')) {
            examine(at - from);
            return at;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    examine(text.size() - from);
    return text.size();
}

/// Where the last two quotes stand that no backslash escapes.
struct Quotes {
    std::size_t opened = npos;
    std::size_t closed = npos;
};

/// The member name between two quotes, with its JSON escapes undone, as in "passwor\u0064".
bool is_secret_member(std::string_view name) {
    if (name.find('\\') == npos) {
        return is_secret_name(last_word(name));
    }
    std::string read;
    for (std::size_t at = 0; at < name.size();) {
        const auto step = json_escape(name.substr(at));
        read.append(step.produced > 0 ? std::string_view(step.bytes.data(), step.produced) : name.substr(at, 1));
        at += step.consumed;
    }
    return is_secret_name(last_word(read));
}

// What tells a secret, `told` is asked whether it counts before its value is read, so that no value is read in vain:
// in a deeper reading, only what a change stands in counts.

/// "name": value
template <class Told>
std::optional<Found> member_value(std::string_view text, std::size_t colon, Quotes quotes, const Told& told) {
    auto blanks = colon;
    while (blanks > 0 && is_blank(text[blanks - 1])) {
        --blanks;
    }
    examine(colon - blanks + 1);
    const auto name_end = blanks - 1;
    if (blanks == 0 || name_end != quotes.closed) {
        return std::nullopt;
    }
    // Without its opening quote in sight, the name is the word before the closing one.
    const auto name = quotes.opened == npos ? last_word(text.substr(0, name_end))
                                            : text.substr(quotes.opened + 1, name_end - quotes.opened - 1);
    const auto after = end_of_run(text, colon + 1, kBlanks);
    const auto begin = after == text.size() ? npos : after;
    const auto cause = Span{quotes.opened == npos ? name_end - name.size() : quotes.opened, begin};
    if (begin == npos || !told(cause) || !is_secret_member(name)) {
        return std::nullopt;
    }
    return Found{{begin, end_of_json_value(text, begin)}, cause};
}

/// name=value, or name='value'
template <class Told>
std::optional<Found> parameter_value(std::string_view text, std::size_t equals, const Told& told) {
    const auto name = last_word(text.substr(0, equals));
    const auto begin = equals + 1;
    const auto cause = Span{equals - name.size(), begin + (text.substr(begin).starts_with('\'') ? 1 : 0)};
    if (!told(cause) || !is_secret_name(name)) {
        return std::nullopt;
    }
    const Span value = text.substr(begin).starts_with('\'') ? Span{begin + 1, end_of(text, begin + 1, Bytes("'"))}
                                                            : Span{begin, end_of_unquoted(text, begin, Bytes("&'\" "))};
    return Found{value, cause};
}

constexpr Bytes kIntroducers(":=Bb");

bool may_introduce_secret(char c) {
    return kIntroducers.has(c);
}

constexpr std::string_view kBearer = "bearer ";

/// The secret that the character at `at` introduces, if it does and `told` takes it.
template <class Told>
std::optional<Found> secret_after(std::string_view text, std::size_t at, Quotes quotes, const Told& told) {
    switch (text[at]) {
        case ':':
            if (text.substr(at).starts_with("://")) {
                // Its '@' may be what a change became, so the authority is read first; it ends at the next '/'.
                const auto password = url_password(text, at + 3);
                if (password && told({at, password->end + 1})) {
                    return Found{*password, {at, password->end + 1}};
                }
                return std::nullopt;
            }
            return member_value(text, at, quotes, told);
        case '=':
            return parameter_value(text, at, told);
        case 'B':
        case 'b':
            if (starts_ignoring_case(text.substr(at), kBearer) && told({at, at + kBearer.size()})) {
                const auto begin = at + kBearer.size();
                return Found{{begin, end_of_unquoted(text, begin, Bytes(" '\""))}, {at, begin}};
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

/// How far past the word that a change ends in, and the blanks after it, a name may end.
constexpr std::size_t kNameReach = 256;

/// Looks for secrets by name that a character at [from, to) of a piece introduces; where the piece is part of a deeper
/// reading, only those that a change tells. Returns where it stopped, which a secret may have taken past `to`.
std::size_t find_names_at(const Piece& piece, std::size_t from, std::size_t to, Marks& marks, Changes changes) {
    const auto text = piece.text;
    const auto told = [&](Span cause) {
        return changes == nullptr || changes->any(piece.offset + cause.begin, piece.offset + cause.end);
    };
    Quotes quotes;
    const auto stop = std::min(to, text.size());
    Stops<'\\', '"', ':', '=', 'B', 'b'> stops(text, stop);
    auto at = from;
    for (; at < stop; ++at) {
        at = stops.next(at);
        if (at == stop) {
            break;
        }
        if (text[at] == '\\' && at + 1 < text.size() && is_escaped_by_json(text[at + 1])) {
            ++at;  // An escaped quote opens no string, and \b is no bearer's 'b'.
        } else if (text[at] == '"') {
            quotes = {quotes.closed, at};
        } else if (may_introduce_secret(text[at])) {
            const auto found = secret_after(text, at, quotes, told);
            if (found && found->value.end > found->value.begin) {
                // "Bearer Bearer x", token=Bearer x: the value is but the prefix of the token after it.
                if (found->value.end - found->value.begin == kBearer.size() - 1 &&
                    starts_ignoring_case(text.substr(found->value.begin), kBearer)) {
                    at = found->value.begin - 1;
                    continue;
                }
                marks.set(piece.offset + found->value.begin, piece.offset + found->value.end);
                at = found->value.end - 1;
                quotes = {};
            }
        }
    }
    examine(at - std::min(at, from));
    return at;
}

/// Whether a change in a piece of a deeper reading may stand in what tells a secret by name: a name and the '=' or the
/// quotes, blanks and colon after it, the quote after an '=', the blanks after a colon, "bearer ", or a URL's
/// authority up to its '@'. Where none may, nothing is found there, as nothing is taken that no change tells.
bool may_tell(const Piece& piece, const Marks& changes) {
    const auto text = piece.text;
    const auto end = piece.offset + text.size();
    const auto first = changes.next(piece.offset, end, true);
    if (first == end) {
        return false;
    }
    // A name or its colon, and a URL's password, end at a ':' or an '@' after a change.
    const auto colon = next_of<':', '@'>(text, first - piece.offset, text.size());
    examine(colon - (first - piece.offset) + 1);
    if (colon < text.size()) {
        return true;
    }
    std::size_t previous = 0;  // Where the run of changes before ends.
    for (auto change = first; change < end;) {
        const auto begin = change - piece.offset;
        const auto unchanged = changes.next(change, end, false);
        const auto next_change = changes.next(unchanged, end, true) - piece.offset;
        // A parameter's name reaches its '=' through bytes of a word, and maybe through the next change.
        auto word = unchanged - piece.offset;
        while (word < next_change && is_word_byte(text[word])) {
            ++word;
        }
        const auto run = text.substr(begin, unchanged - change);
        const auto before = text.substr(begin - std::min<std::size_t>(begin, kBearer.size() - 1), kBearer.size() - 1);
        // Blanks that reach back into the run before lead to no colon that it did not lead to.
        auto blanks = begin;
        while (is_blank(text[begin]) && blanks > previous && is_blank(text[blanks - 1])) {
            --blanks;
        }
        examine(word - begin + kBearer.size() + (begin - blanks));
        if ((word < text.size() && (word == next_change || text[word] == '=')) || run.find('=') != npos ||
            (begin > 0 && text[begin] == '\'' && text[begin - 1] == '=') ||
            (is_blank(text[begin]) && blanks > previous && text[blanks - 1] == ':') ||
            std::ranges::any_of(before, [](char c) { return c == 'b' || c == 'B'; }) ||
            std::ranges::any_of(run, [](char c) { return c == 'b' || c == 'B'; })) {
            return true;
        }
        previous = unchanged - piece.offset;
        change = next_change + piece.offset;
    }
    return false;
}

}  // namespace

void find_by_name(const Piece& piece, Marks& marks, Changes changes) {
    if (changes == nullptr) {
        find_names_at(piece, 0, piece.text.size(), marks, changes);
        return;
    }
    // Many pieces of a deeper reading are a few bytes long, and most of those introduce nothing.
    constexpr std::size_t kShortPiece = 256;
    if (piece.text.size() <= kShortPiece) {
        examine(piece.text.size());
        if (std::ranges::none_of(piece.text, may_introduce_secret)) {
            return;
        }
    }
    const auto text = piece.text;
    const auto end = piece.offset + text.size();
    // Where the changes stand close together, each reaches past the next, and the walk below reads the piece from the
    // first on in one stretch to as far as the last reaches: that costs less than telling whether it may find anything.
    const bool close = changes->close_together(piece.offset, end);
    if (!close && !may_tell(piece, *changes)) {
        return;
    }
    // Only where a change may stand in a name, or in what introduces its value: a URL's password reaches back to its
    // "://", and a name to the end of its word, its closing quote and the blanks after it.
    constexpr std::size_t kLongestIntroducer = 8;
    std::size_t scanned = 0;
    for (auto change = changes->next(piece.offset, end, true); change < end;) {
        const auto unchanged = changes->next(change, end, false) - piece.offset;
        auto from = std::max(scanned, change - piece.offset - std::min(change - piece.offset, kLongestIntroducer));
        const auto run = text.substr(change - piece.offset, unchanged - (change - piece.offset));
        if (std::ranges::any_of(run, [](char c) { return c == ':' || c == '@'; })) {
            const auto in_authority = [](char c) { return c != '@' && c != '/' && c != ' ' && !is_quote(c); };
            auto authority = change - piece.offset;
            while (authority > scanned && in_authority(text[authority - 1])) {
                --authority;
            }
            examine(change - piece.offset - authority);
            if (authority >= 3 && text.substr(authority - 3, 3) == "://") {
                from = std::min(from, authority - 3);
            }
        }
        // One stretch reaches as far as each change within it does, so that it sees a name's quotes.
        std::size_t to = 0;
        bool at_last = false;  // At the last run of changes, which reaches furthest, where they stand close together.
        for (auto run = change; run < end && (at_last || run - piece.offset < std::max(to, unchanged));) {
            auto word_end = changes->next(run, end, false) - piece.offset;
            while (word_end < text.size() && is_word_byte(text[word_end])) {
                ++word_end;
            }
            word_end += text.substr(word_end).starts_with('"') ? 1 : 0;
            const auto blanks = word_end;
            word_end = end_of_run(text, word_end, kBlanks);
            examine(word_end - std::min(word_end, run - piece.offset) + (word_end - std::min(word_end, blanks)));
            to = std::max(to, word_end + kNameReach);
            run = changes->next(piece.offset + word_end, end, true);
            if (close && !at_last && run < end) {
                const auto last = changes->last(run, end, true);
                const auto before = changes->last(run, last, false);
                run = before == last ? run : before + 1;
                at_last = true;
            }
        }
        scanned = find_names_at(piece, from, to, marks, changes);
        change = changes->next(piece.offset + std::max(unchanged, scanned), end, true);
    }
}

}  // namespace common::secrets::internal
