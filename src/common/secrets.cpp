#include "common/secrets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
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

/// The end of the JSON value at `from`; the end of the text when the value was cut short.
std::size_t end_of_json_value(std::string_view text, std::size_t from) {
    if (text.substr(from).starts_with("\\\"")) {  // JSON that was itself written into a JSON string.
        return std::min(text.find("\\\"", from + 2), text.size() - 2) + 2;
    }
    if (text[from] == '"') {  // A string ends with its quote, even where a text that is no JSON goes on.
        for (auto at = from + 1; at < text.size(); ++at) {
            if (text[at] == '"') {
                return at + 1;
            }
            at += text[at] == '\\' ? 1 : 0;
        }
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
    before = before.substr(0, before.find_last_not_of(" \t\r\n") + 1);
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

void add_secrets_by_name(std::string_view text, std::vector<Span>& spans) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (const auto secret = secret_after(text, at); secret && secret->end > secret->begin) {
            spans.push_back(*secret);
            at = secret->end - 1;
        }
    }
}

// Much of the log is JSON as a peer or the gateway wrote it, and JSON that was written into a JSON string, so a text
// is searched also as it reads with its escapes undone: '\"', '\\', '\/', the control characters' escapes and \uXXXX
// with any hex digits, once for each time that it may have been escaped.

constexpr int kDeepestEscaping = 4;

/// A text as it reads with its JSON escapes undone some times over, and where each of its bytes came from.
class Reading {
public:
    /// The text as it stands.
    explicit Reading(std::string_view text) : given_(text) {}

    /// This reading with one more level of escapes undone; a backslash that begins no escape stays as it is. None when
    /// nothing was undone, since the reading would be this one again.
    [[nodiscard]] std::optional<Reading> unescaped() const;

    [[nodiscard]] std::string_view text() const { return origins_.empty() ? given_ : std::string_view(owned_); }
    [[nodiscard]] bool has_escapes() const { return text().find('\\') != npos; }

    /// Where the part [begin, end) of this reading stands in the text as it stood.
    [[nodiscard]] Span original(Span part) const {
        return origins_.empty() ? part : Span{origins_[part.begin].begin, origins_[part.end - 1].end};
    }

private:
    Reading() = default;
    /// Bytes of `source` that stand for themselves.
    void take_plain(const Reading& source, std::size_t begin, std::size_t end);
    void take(std::string_view bytes, Span from);
    /// The escape at `at`, which begins with a backslash; its length, or 0 when there is none.
    std::size_t take_escape(std::size_t at, const Reading& source);

    std::string_view given_;  ///< The text as it stood.
    std::string owned_;       ///< Or the text as it reads.
    /// Where each byte of `owned_` came from. A log line is far below 4 GiB.
    struct Origin {
        std::uint32_t begin;
        std::uint32_t end;
    };
    std::vector<Origin> origins_;
};

void Reading::take_plain(const Reading& source, std::size_t begin, std::size_t end) {
    owned_.append(source.text().substr(begin, end - begin));
    if (!source.origins_.empty()) {
        const auto first = source.origins_.begin();
        origins_.insert(origins_.end(), first + static_cast<std::ptrdiff_t>(begin),
                        first + static_cast<std::ptrdiff_t>(end));
        return;
    }
    for (auto at = begin; at < end; ++at) {
        origins_.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(at + 1)});
    }
}

void Reading::take(std::string_view bytes, Span from) {
    owned_.append(bytes);
    origins_.insert(origins_.end(), bytes.size(),
                    {static_cast<std::uint32_t>(from.begin), static_cast<std::uint32_t>(from.end)});
}

/// The four hex digits that `text` begins with, in either case.
std::optional<char32_t> hex_unit(std::string_view text) {
    constexpr std::size_t kDigits = 4;
    constexpr int kBase = 16;
    std::uint32_t unit = 0;
    const auto digits = text.substr(0, kDigits);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), unit, kBase);
    if (digits.size() < kDigits || error != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return static_cast<char32_t>(unit);
}

std::string utf8(char32_t code) {
    constexpr char32_t kOneByte = 0x80;
    constexpr char32_t kTwoBytes = 0x800;
    constexpr char32_t kThreeBytes = 0x10000;
    constexpr unsigned kPayloadBits = 6;
    constexpr char32_t kPayload = 0x3f;
    const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    const auto tail = [&](int shift) { return byte(0x80 | ((code >> (kPayloadBits * shift)) & kPayload)); };
    if (code < kOneByte) {
        return {byte(code)};
    }
    if (code < kTwoBytes) {
        return {byte(0xc0 | (code >> kPayloadBits)), tail(0)};
    }
    if (code < kThreeBytes) {
        return {byte(0xe0 | (code >> (2 * kPayloadBits))), tail(1), tail(0)};
    }
    return {byte(0xf0 | (code >> (3 * kPayloadBits))), tail(2), tail(1), tail(0)};
}

std::size_t Reading::take_escape(std::size_t at, const Reading& source) {
    constexpr std::string_view kShort = "\"\\/bfnrt";
    constexpr std::string_view kMeaning = "\"\\/\b\f\n\r\t";
    constexpr std::size_t kUnicodeLength = 6;  // \uXXXX
    const auto text = source.text().substr(at);
    const auto from = [&](std::size_t length) { return source.original({at, at + length}); };
    if (text.size() >= 2 && kShort.find(text[1]) != npos) {
        take(kMeaning.substr(kShort.find(text[1]), 1), from(2));
        return 2;
    }
    const auto unit = text.starts_with("\\u") ? hex_unit(text.substr(2)) : std::nullopt;
    if (!unit) {
        return 0;
    }
    constexpr char32_t kHighFirst = 0xd800;
    constexpr char32_t kLowFirst = 0xdc00;
    constexpr char32_t kLowEnd = 0xe000;
    constexpr char32_t kSecondPlane = 0x10000;
    constexpr unsigned kSurrogateBits = 10;
    const auto low =
        text.substr(kUnicodeLength).starts_with("\\u") ? hex_unit(text.substr(kUnicodeLength + 2)) : std::nullopt;
    if (*unit >= kHighFirst && *unit < kLowFirst && low && *low >= kLowFirst && *low < kLowEnd) {
        const auto code = kSecondPlane + ((*unit - kHighFirst) << kSurrogateBits) + (*low - kLowFirst);
        take(utf8(code), from(2 * kUnicodeLength));
        return 2 * kUnicodeLength;
    }
    take(utf8(*unit), from(kUnicodeLength));  // A lone surrogate matches no value, which is well-formed UTF-8.
    return kUnicodeLength;
}

std::optional<Reading> Reading::unescaped() const {
    const auto text = this->text();
    Reading reading;
    reading.owned_.reserve(text.size());
    reading.origins_.reserve(text.size());
    bool undone = false;
    for (std::size_t at = 0; at < text.size();) {
        const auto escape_at = std::min(text.find('\\', at), text.size());
        reading.take_plain(*this, at, escape_at);
        if (escape_at == text.size()) {
            break;
        }
        const auto escape = reading.take_escape(escape_at, *this);
        if (escape == 0) {
            reading.take_plain(*this, escape_at, escape_at + 1);
        }
        undone = undone || escape > 0;
        at = escape_at + std::max<std::size_t>(escape, 1);
    }
    return undone ? std::optional(std::move(reading)) : std::nullopt;
}

/// Where `value` stands in `text`, without overlaps. glibc's memmem takes a time that grows with the lengths of the
/// two, not with their product: a value and a text are both a caller's to choose.
void add_occurrences(std::string_view text, std::string_view value, std::vector<Span>& spans) {
    for (std::size_t at = 0; at + value.size() <= text.size();) {
        const void* found = memmem(text.data() + at, text.size() - at, value.data(), value.size());
        if (found == nullptr) {
            return;
        }
        const auto begin = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        spans.push_back({begin, begin + value.size()});
        at = begin + value.size();
    }
}

void add_secrets(std::string_view text, const std::vector<std::string>& values, std::vector<Span>& spans) {
    const auto is_quote = [&](std::size_t at) { return at < text.size() && (text[at] == '"' || text[at] == '\''); };
    add_secrets_by_name(text, spans);
    for (const auto& value : values) {
        const auto first = spans.size();
        add_occurrences(text, value, spans);
        if (value.size() < kShortestUnquoted) {
            const auto unquoted = [&](const Span& span) {
                return span.begin == 0 || !is_quote(span.begin - 1) || !is_quote(span.end);
            };
            spans.erase(std::remove_if(spans.begin() + static_cast<std::ptrdiff_t>(first), spans.end(), unquoted),
                        spans.end());
        }
    }
}

}  // namespace

std::string mask(std::string_view text) {
    // Every reading is searched, by name and by value, and what any of them finds is masked in the text as it stands.
    std::vector<Span> spans;
    Reading reading(text);
    for (int depth = 0;; ++depth) {
        std::vector<Span> found;
        add_secrets(reading.text(), remembered, found);
        for (const auto& span : found) {
            spans.push_back(reading.original(span));
        }
        auto next = depth < kDeepestEscaping && reading.has_escapes() ? reading.unescaped() : std::nullopt;
        if (!next) {
            break;
        }
        reading = std::move(*next);
    }
    if (spans.empty()) {
        return std::string(text);
    }
    // A secret within another, or found in two readings, is masked once, as far as either reaches.
    std::ranges::sort(spans, {}, &Span::begin);
    std::string masked;
    std::size_t copied = 0;
    for (auto span = spans.begin(); span != spans.end();) {
        masked.append(text.substr(copied, span->begin - copied)).append(kMask);
        copied = span->end;
        for (++span; span != spans.end() && span->begin < copied; ++span) {
            copied = std::max(copied, span->end);
        }
    }
    return masked.append(text.substr(copied));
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
