#include "common/secrets.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "common/text.h"

namespace common::secrets {
namespace {

constexpr std::size_t kMaxRemembered = 32;
/// A shorter value is hidden only between quotes, or a key of "0" would blot out half of every line.
constexpr std::size_t kShortestUnquoted = 6;
constexpr auto npos = std::string_view::npos;

thread_local std::vector<std::string> remembered;

/// Where a secret stands in a text.
struct Span {
    std::size_t begin;
    std::size_t end;
};

bool is_secret_name(std::string_view name) {
    const auto word = _str::lower_cased(name);
    return word.ends_with("key") || word.ends_with("pass") ||
           std::ranges::any_of(std::array{"token", "passw", "pwd", "secret", "authorization"},
                               [&](const char* part) { return word.find(part) != npos; });
}

/// The word that ends where `text` ends.
std::string_view last_word(std::string_view text) {
    auto begin = text.size();
    while (begin > 0 && (std::isalnum(static_cast<unsigned char>(text[begin - 1])) != 0 || text[begin - 1] == '_')) {
        --begin;
    }
    return text.substr(begin);
}

std::size_t end_of(std::string_view text, std::size_t from, std::string_view stops) {
    return std::min(text.find_first_of(stops, from), text.size());
}

// JSON strings as the characters that they spell: with '"', '\\', '/' and control characters escaped, any character
// as \uXXXX, and JSON that was itself written into a JSON string, as often as that happened.

/// A byte that is no UTF-8 stands for itself, apart from every code point.
constexpr char32_t kStrayByte = 0x110000;

/// A character of a text, and where the next one begins.
struct Character {
    char32_t code;
    std::size_t next;
};

std::optional<Character> read_plain(std::string_view text, std::size_t at) {
    if (at >= text.size()) {
        return std::nullopt;
    }
    const auto lead = static_cast<unsigned char>(text[at]);
    const auto length = _str::utf8_length(text.substr(at));
    if (length <= 1) {
        return Character{length == 1 ? lead : kStrayByte + lead, at + 1};
    }
    constexpr unsigned kPayloadBits = 6;
    constexpr unsigned kPayload = 0x3f;
    char32_t code = lead & (0x7fU >> length);
    for (std::size_t i = 1; i < length; ++i) {
        code = (code << kPayloadBits) | (static_cast<unsigned char>(text[at + i]) & kPayload);
    }
    return Character{code, at + length};
}

std::optional<Character> read_escaped(std::string_view text, std::size_t at, int depth);

/// The four hex digits of a \u escape at `depth`, whose characters are themselves at the depth below.
std::optional<Character> read_hex_unit(std::string_view text, std::size_t at, int depth) {
    constexpr int kDigits = 4;
    constexpr char32_t kBase = 16;
    char32_t unit = 0;
    for (int digit = 0; digit < kDigits; ++digit) {
        const auto character = read_escaped(text, at, depth - 1);
        if (!character || character->code > 0x7f || std::isxdigit(static_cast<int>(character->code)) == 0) {
            return std::nullopt;
        }
        const auto c = static_cast<char>(std::tolower(static_cast<int>(character->code)));
        unit = unit * kBase + static_cast<char32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        at = character->next;
    }
    return Character{unit, at};
}

/// After "\u": one code point, from two escapes when it lies beyond the first plane.
std::optional<Character> read_unicode(std::string_view text, std::size_t at, int depth) {
    constexpr char32_t kHighFirst = 0xd800;
    constexpr char32_t kLowFirst = 0xdc00;
    constexpr char32_t kLowLast = 0xdfff;
    constexpr char32_t kSecondPlane = 0x10000;
    constexpr unsigned kSurrogateBits = 10;
    const auto unit = read_hex_unit(text, at, depth);
    if (!unit || unit->code < kHighFirst || unit->code >= kLowFirst) {
        return unit;
    }
    const auto backslash = read_escaped(text, unit->next, depth - 1);
    const auto u = backslash && backslash->code == '\\' ? read_escaped(text, backslash->next, depth - 1) : std::nullopt;
    const auto low = u && u->code == 'u' ? read_hex_unit(text, u->next, depth) : std::nullopt;
    if (!low || low->code < kLowFirst || low->code > kLowLast) {
        return unit;
    }
    return Character{kSecondPlane + ((unit->code - kHighFirst) << kSurrogateBits) + (low->code - kLowFirst), low->next};
}

/// A character of a JSON string that was escaped `depth` times over; at depth 0, of the plain text.
std::optional<Character> read_escaped(std::string_view text, std::size_t at, int depth) {
    if (depth == 0) {
        return read_plain(text, at);
    }
    const auto character = read_escaped(text, at, depth - 1);
    if (!character || character->code != '\\') {
        return character;
    }
    const auto escaped = read_escaped(text, character->next, depth - 1);
    if (!escaped) {
        return std::nullopt;
    }
    const auto now = [&](char32_t code) { return Character{code, escaped->next}; };
    switch (escaped->code) {
        case '"':
        case '\\':
        case '/':
            return escaped;
        case 'b':
            return now('\b');
        case 'f':
            return now('\f');
        case 'n':
            return now('\n');
        case 'r':
            return now('\r');
        case 't':
            return now('\t');
        case 'u':
            return read_unicode(text, escaped->next, depth);
        default:
            return std::nullopt;
    }
}

/// The end of a string that JSON escaped once more, after its opening \"; the end of the text when it was cut short.
std::size_t end_of_escaped_string(std::string_view text, std::size_t at) {
    while (const auto character = read_escaped(text, at, 1)) {
        if (character->code == '"') {
            return character->next;
        }
        // The character after an inner backslash is part of the string, a quote included.
        const auto taken = character->code == '\\' ? read_escaped(text, character->next, 1) : character;
        if (!taken) {
            break;
        }
        at = taken->next;
    }
    return text.size();
}

/// The end of the JSON value at `from`; the end of the text when the value was cut short.
std::size_t end_of_json_value(std::string_view text, std::size_t from) {
    if (text.substr(from).starts_with("\\\"")) {  // A string of JSON that was itself written into a JSON string.
        return end_of_escaped_string(text, from + 2);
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
            return at;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return text.size();
}

/// "name": value
std::optional<Span> member_value(std::string_view text, std::size_t colon) {
    auto before = text.substr(0, colon);
    before = before.substr(0, before.find_last_not_of(" \t") + 1);
    if (!before.ends_with('"')) {
        return std::nullopt;
    }
    before.remove_suffix(before.ends_with("\\\"") ? 2 : 1);
    const auto begin = text.find_first_not_of(" \t\r\n", colon + 1);
    if (begin == npos || !is_secret_name(last_word(before))) {
        return std::nullopt;
    }
    return Span{begin, end_of_json_value(text, begin)};
}

/// name=value, or name='value'
std::optional<Span> parameter_value(std::string_view text, std::size_t equals) {
    if (!is_secret_name(last_word(text.substr(0, equals)))) {
        return std::nullopt;
    }
    const auto begin = equals + 1;
    return text.substr(begin).starts_with('\'') ? Span{begin + 1, end_of(text, begin + 1, "'")}
                                                : Span{begin, end_of(text, begin, "&'\" ")};
}

/// scheme://user:password@host
std::optional<Span> url_password(std::string_view text, std::size_t authority) {
    const auto at = end_of(text, authority, "@/ '\"");
    const auto colon = text.substr(0, at).find(':', authority);
    return text.substr(at).starts_with('@') && colon != npos ? std::optional(Span{colon + 1, at}) : std::nullopt;
}

/// The secret that the character at `at` introduces, if it does.
std::optional<Span> secret_after(std::string_view text, std::size_t at) {
    constexpr std::string_view kBearer = "Bearer ";
    switch (text[at]) {
        case ':':
            return text.substr(at).starts_with("://") ? url_password(text, at + 3) : member_value(text, at);
        case '=':
            return parameter_value(text, at);
        case 'B':
        case 'b':
            if (_str::str_ignoreCase_cmp(text.substr(at, kBearer.size()), kBearer)) {
                return Span{at + kBearer.size(), end_of(text, at + kBearer.size(), " '\"")};
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

std::string mask_by_name(std::string_view text) {
    std::string masked;
    std::size_t copied = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (const auto secret = secret_after(text, at); secret && secret->end > secret->begin) {
            masked.append(text.substr(copied, secret->begin - copied)).append(kMask);
            copied = secret->end;
            at = copied - 1;
        }
    }
    return masked.append(text.substr(copied));
}

std::u32string code_points(std::string_view text) {
    std::u32string codes;
    for (auto character = read_plain(text, 0); character; character = read_plain(text, character->next)) {
        codes.push_back(character->code);
    }
    return codes;
}

/// Where `value` ends if it is spelled at `at`, escaped `depth` times.
std::optional<std::size_t> end_of_spelling(std::string_view text, std::size_t at, std::u32string_view value,
                                           int depth) {
    for (const auto code : value) {
        const auto character = read_escaped(text, at, depth);
        if (!character || character->code != code) {
            return std::nullopt;
        }
        at = character->next;
    }
    return at;
}

std::optional<std::size_t> end_of_any_spelling(std::string_view text, std::size_t at, std::u32string_view value,
                                               int deepest) {
    for (int depth = 0; depth <= deepest; ++depth) {
        if (const auto end = end_of_spelling(text, at, value, depth)) {
            return end;
        }
    }
    return std::nullopt;
}

// By value. Much of the log is JSON as a peer or the gateway wrote it, so a value is also found as a JSON string
// spells it, escaped up to four times over.

constexpr int kDeepestEscaping = 4;

/// How often the text may have been escaped: a backslash is written as two at each depth, and an escape that begins
/// there as half as many as a backslash needs.
int escaping_depth(std::string_view text) {
    std::size_t longest = 0;
    for (auto run = text.find('\\'); run != npos; run = text.find('\\', run)) {
        const auto end = std::min(text.find_first_not_of('\\', run), text.size());
        longest = std::max(longest, end - run);
        run = end;
    }
    return std::min(static_cast<int>(std::bit_width(longest)), kDeepestEscaping);
}

void mask_value(std::string& text, const std::string& value) {
    const auto is_quote = [&](std::size_t at) { return at < text.size() && (text[at] == '"' || text[at] == '\''); };
    const auto is_quoted = [&](std::size_t begin, std::size_t end) {
        return begin > 0 && is_quote(begin - 1) && is_quote(std::min(text.find_first_not_of('\\', end), text.size()));
    };
    const auto codes = code_points(value);
    // Every spelling of the value begins with its own first byte or with an escape.
    const int deepest = escaping_depth(text);
    const std::string starts{value.front(), '\\'};
    std::string masked;
    std::size_t copied = 0;
    for (auto at = text.find_first_of(starts); at != npos; at = text.find_first_of(starts, at + 1)) {
        const auto end = end_of_any_spelling(text, at, codes, deepest);
        if (end && (value.size() >= kShortestUnquoted || is_quoted(at, *end))) {
            masked.append(text, copied, at - copied).append(kMask);
            copied = *end;
            at = copied - 1;
        }
    }
    if (copied > 0) {
        text = masked.append(text, copied);
    }
}

}  // namespace

std::string mask(std::string_view text) {
    // Names first: a remembered value that spells a name must not hide that name from the search.
    auto masked = mask_by_name(text);
    // Longest first: a key may begin with another one, and masking the shorter would leave the longer one's rest.
    std::vector<const std::string*> values;
    values.reserve(remembered.size());
    for (const auto& value : remembered) {
        values.push_back(&value);
    }
    std::ranges::stable_sort(values, std::ranges::greater{}, [](const std::string* value) { return value->size(); });
    for (const auto* value : values) {
        mask_value(masked, *value);
    }
    return masked;
}

void remember(std::string_view value) {
    if (value.empty() || std::ranges::find(remembered, value) != remembered.end()) {
        return;
    }
    if (remembered.size() == kMaxRemembered) {
        remembered.erase(remembered.begin());
    }
    remembered.emplace_back(value);
}

Scope::~Scope() {
    remembered.clear();
}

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

}  // namespace common::secrets
