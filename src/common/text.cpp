#include "common/text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <utility>

#include <fmt/format.h>

namespace common::_str {
namespace {

constexpr int kMaxFillWidth = 4096;
constexpr int kNoNumber = -1;
constexpr int kOutOfRange = -2;
constexpr int kOtherFailure = -3;

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string padding(const std::string& text, int width, char fill) {
    const auto wanted = static_cast<std::size_t>(std::clamp(width, 0, kMaxFillWidth));
    std::string result(wanted - std::min(wanted, text.size()), fill);
    return result;
}

template <typename Separator>
int split_into(const std::string& text, const Separator& separator, std::vector<std::string>* items) {
    if (items == nullptr) {
        return -1;
    }
    *items = split(text, separator);
    return 0;
}

/// Runs one of the C library's `strto…` conversions and turns its outcome into a return code.
template <typename Number, typename Convert>
int convert(const std::string& text, Number* result, std::size_t* consumed, Convert strto) {
    char* end = nullptr;
    errno = 0;
    const auto value = strto(text.c_str(), &end);
    if (errno == EINVAL) {  // No such base.
        return kOtherFailure;
    }
    if (end == text.c_str()) {
        return kNoNumber;
    }
    if (errno == ERANGE) {
        return kOutOfRange;
    }
    if constexpr (std::is_integral_v<Number>) {
        if (!std::in_range<Number>(value)) {
            return kOutOfRange;
        }
    }
    *result = static_cast<Number>(value);
    if (consumed != nullptr) {
        *consumed = static_cast<std::size_t>(end - text.c_str());
    }
    return 0;
}

template <typename Integer>
int convert_integer(const std::string& text, Integer* result, std::size_t* consumed, int base) {
    return convert(text, result, consumed,
                   [base](const char* from, char** end) { return std::strtoll(from, end, base); });
}

}  // namespace

std::vector<std::string> split(const std::string& text, char delimiter) {
    auto items = split(text, std::string(1, delimiter));
    if (!items.empty() && items.back().empty()) {
        items.pop_back();
    }
    return items;
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> items;
    if (text.empty()) {
        return items;
    }
    std::size_t from = 0;
    while (!separator.empty()) {
        const auto at = text.find(separator, from);
        if (at == std::string::npos) {
            break;
        }
        items.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    items.push_back(text.substr(from));
    return items;
}

int split2v(const std::string& text, char delimiter, std::vector<std::string>* items) {
    return split_into(text, delimiter, items);
}

int split2v(const std::string& text, const std::string& separator, std::vector<std::string>* items) {
    return split_into(text, separator, items);
}

void toUpper(std::string& text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
}

void toLower(std::string& text) {
    std::ranges::transform(text, text.begin(), lower);
}

void toUpper(std::wstring& text) {
    for (wchar_t& c : text) {
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    }
}

void toLower(std::wstring& text) {
    for (wchar_t& c : text) {
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
}

std::string lower_cased(std::string_view text) {
    std::string result(text);
    toLower(result);
    return result;
}

bool str_ignoreCase_cmp(std::string_view left, std::string_view right) {
    return std::ranges::equal(left, right, {}, lower, lower);
}

std::string str2str(const char* text, bool /*flag*/) {
    return text == nullptr ? "" : text;
}

char* str2Cstr(const char* text, bool flag) {
    return strdup(str2str(text, flag).c_str());
}

char* str2cbuf(const std::string& text) {
    auto* buffer = new char[text.size() + 1]{};
    text.copy(buffer, text.find('\0'));
    return buffer;
}

char* wtoc(const wchar_t* text, std::size_t bytes) {
    auto* buffer = new char[bytes]{};
    std::wcstombs(buffer, text, bytes);
    return buffer;
}

wchar_t* ctow(const char* text, std::size_t characters) {
    auto* buffer = new wchar_t[characters]{};
    std::mbstowcs(buffer, text, characters);
    return buffer;
}

wchar_t* str2wc(const char* text) {
    return str2wc(str2str(text));
}

wchar_t* str2wc(const std::string& text) {
    return ctow(text.c_str(), text.size() + 1);
}

void cfree(const char* buffer) {
    delete[] buffer;
}

void wfree(const wchar_t* buffer) {
    delete[] buffer;
}

std::string str_left_fill(const std::string& text, int width, char fill) {
    return padding(text, width, fill) + text;
}

std::string str_right_fill(const std::string& text, int width, char fill) {
    return text + padding(text, width, fill);
}

std::string dbl2str(double value, int precision) {
    return fmt::format("{:.{}f}", value, std::max(precision, 0));
}

bool str2bool(std::string_view text) {
    const auto word = lower_cased(text);
    return std::ranges::any_of(std::array{"yes", "true", "on", "enable", "1"},
                               [&](const char* yes) { return word.starts_with(yes); });
}

int _stoi(const std::string& text, int* result, std::size_t* consumed, int base) {
    return convert_integer(text, result, consumed, base);
}

int _stol(const std::string& text, long* result, std::size_t* consumed, int base) {
    return convert_integer(text, result, consumed, base);
}

int _stoi64(const std::string& text, long long* result, std::size_t* consumed, int base) {
    return convert_integer(text, result, consumed, base);
}

int _stod(const std::string& text, double* result, std::size_t* consumed) {
    return convert(text, result, consumed, [](const char* from, char** end) { return std::strtod(from, end); });
}

std::optional<int> leading_int(const std::string& text) {
    int value = 0;
    return _stoi(text, &value) == 0 ? std::optional(value) : std::nullopt;
}

std::optional<double> leading_number(const std::string& text) {
    double value = 0;
    return _stod(text, &value) == 0 && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

std::optional<int> whole_int(const std::string& text) {
    int value = 0;
    std::size_t consumed = 0;
    return _stoi(text, &value, &consumed) == 0 && consumed == text.size() ? std::optional(value) : std::nullopt;
}

std::optional<std::vector<int>> int_list(const std::string& text) {
    std::vector<int> numbers;
    for (const auto& item : split(text, std::string(","))) {
        const auto number = whole_int(std::string(trimmed(item)));
        if (!number) {
            return std::nullopt;
        }
        numbers.push_back(*number);
    }
    return numbers;
}

std::string_view trimmed(std::string_view text, std::string_view characters) {
    text.remove_prefix(std::min(text.find_first_not_of(characters), text.size()));
    return text.substr(0, text.find_last_not_of(characters) + 1);
}

std::string without_trailing_slashes(std::string_view text) {
    return std::string(text.substr(0, text.find_last_not_of("/ ") + 1));
}

bool has_control_character(std::string_view text) {
    return std::ranges::any_of(text, [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

std::size_t utf8_length(std::string_view text) {
    const auto byte_in = [&](std::size_t at, unsigned low, unsigned high) {
        return at < text.size() && static_cast<unsigned char>(text[at]) >= low &&
               static_cast<unsigned char>(text[at]) <= high;
    };
    const auto continues = [&](std::size_t at) { return byte_in(at, 0x80, 0xbf); };
    if (byte_in(0, 0x00, 0x7f)) {
        return 1;
    }
    if (byte_in(0, 0xc2, 0xdf)) {
        return continues(1) ? 2 : 0;
    }
    // The narrower second bytes rule out overlong forms, surrogates and anything beyond U+10FFFF.
    if (byte_in(0, 0xe0, 0xef)) {
        return byte_in(1, text[0] == '\xe0' ? 0xa0 : 0x80, text[0] == '\xed' ? 0x9f : 0xbf) && continues(2) ? 3 : 0;
    }
    if (byte_in(0, 0xf0, 0xf4)) {
        const bool second = byte_in(1, text[0] == '\xf0' ? 0x90 : 0x80, text[0] == '\xf4' ? 0x8f : 0xbf);
        return second && continues(2) && continues(3) ? 4 : 0;
    }
    return 0;
}

std::string html_escaped(std::string_view text) {
    std::string html;
    for (const char c : text) {
        if (std::string_view("&<>\"'").find(c) == std::string_view::npos) {
            html += c;
        } else {
            html += fmt::format("&#{};", static_cast<int>(c));
        }
    }
    return html;
}

}  // namespace common::_str
