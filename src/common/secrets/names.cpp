#include "common/secrets/names.h"

#include <array>
#include <optional>
#include <string>

#include "common/json_walk.h"
#include "common/secrets/escapes.h"
#include "common/secrets/search.h"
#include "common/secrets/url.h"

namespace common::secrets::internal {
namespace {

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_word_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool starts_ignoring_case(std::string_view text, std::string_view lower_prefix) {
    return text.size() >= lower_prefix.size() &&
           std::ranges::equal(text.substr(0, lower_prefix.size()), lower_prefix, {}, ascii_lower);
}

/// Whether a member or parameter of this name holds a secret: "apikey", "cbAuthToken", "dbpass", ... Read in one pass
/// and in place: a text built to slow the mask down holds a name at every few bytes.
bool is_secret_name(std::string_view name) {
    examine(name.size());
    const auto holds_at = [&](std::size_t at, std::string_view lower_part) {
        return starts_ignoring_case(name.substr(at), lower_part);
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
    const auto ends = [](char c, int depth) { return depth == 0 && (c == ',' || c == '}' || c == ']' || c == ' '); };
    const auto end = common::_js::walk_outside_strings(text, from, ends);
    examine(end - from);
    return end;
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

/// "name": value
/// What tells a secret, and whether it counts: in a deeper reading, only where a change stands in it, as the others
/// were found in the reading before. It is asked before the name is read, so that no name is read in vain.
struct Told {
    const Piece& piece;
    Changes changes;

    [[nodiscard]] bool operator()(Span cause) const {
        return changes == nullptr || changes->any(piece.offset + cause.begin, piece.offset + cause.end);
    }
};

std::optional<Span> member_value(std::string_view text, std::size_t colon, Quotes quotes, const Told& told) {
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
    if (begin == npos || !told({quotes.opened == npos ? name_end - name.size() : quotes.opened, begin}) ||
        !is_secret_member(name)) {
        return std::nullopt;
    }
    return Span{begin, end_of_json_value(text, begin)};
}

/// name=value, or name='value'
std::optional<Span> parameter_value(std::string_view text, std::size_t equals, const Told& told) {
    const auto name = last_word(text.substr(0, equals));
    const auto begin = equals + 1;
    if (!told({equals - name.size(), begin + (text.substr(begin).starts_with('\'') ? 1 : 0)}) ||
        !is_secret_name(name)) {
        return std::nullopt;
    }
    const Span value = text.substr(begin).starts_with('\'') ? Span{begin + 1, end_of(text, begin + 1, Bytes("'"))}
                                                            : Span{begin, end_of_unquoted(text, begin, Bytes("&'\" "))};
    return value;
}

constexpr std::string_view kBearer = "bearer ";

/// The secret that the character at `at` introduces, if it does.
std::optional<Span> secret_after(std::string_view text, std::size_t at, Quotes quotes, const Told& told) {
    switch (text[at]) {
        case ':':
            if (text.substr(at).starts_with("://")) {
                const auto password = userinfo_password(text, at + 3, kEndsInText);
                return password && told({at, password->end + 1}) ? password : std::nullopt;
            }
            return member_value(text, at, quotes, told);
        case '=':
            return parameter_value(text, at, told);
        case 'B':
        case 'b':
            if (starts_ignoring_case(text.substr(at), kBearer) && told({at, at + kBearer.size()})) {
                const auto begin = at + kBearer.size();
                return Span{begin, end_of_unquoted(text, begin, Bytes(" '\""))};
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace

void find_by_name(const Piece& piece, Marks& marks, Changes changes) {
    const auto text = piece.text;
    const Told told{piece, changes};
    Quotes quotes;
    Stops<'\\', '"', ':', '=', 'B', 'b'> stops(text, text.size());
    for (auto at = stops.next(0); at < text.size(); at = stops.next(at + 1)) {
        if (text[at] == '\\') {
            at += json_escape(text.substr(at, 2))
                      .produced;  // An escaped quote opens no string, and \b is no bearer's 'b'.
        } else if (text[at] == '"') {
            quotes = {quotes.closed, at};
        } else if (const auto found = secret_after(text, at, quotes, told); found && found->end > found->begin) {
            // "Bearer Bearer x", token=Bearer x: the value is but the prefix of the token after it.
            if (found->end - found->begin == kBearer.size() - 1 &&
                starts_ignoring_case(text.substr(found->begin), kBearer)) {
                at = found->begin - 1;
                continue;
            }
            marks.set(piece.offset + found->begin, piece.offset + found->end);
            at = found->end - 1;
            quotes = {};
        }
    }
}

}  // namespace common::secrets::internal
