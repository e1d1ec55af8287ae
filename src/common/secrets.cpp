#include "common/secrets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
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

void mask_value(std::string& text, const std::string& value) {
    const auto is_quote = [&](std::size_t at) { return at < text.size() && (text[at] == '"' || text[at] == '\''); };
    std::string masked;
    std::size_t copied = 0;
    for (auto at = text.find(value); at != npos; at = text.find(value, at + value.size())) {
        if (value.size() >= kShortestUnquoted || (is_quote(at - 1) && is_quote(at + value.size()))) {
            masked.append(text, copied, at - copied).append(kMask);
            copied = at + value.size();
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
