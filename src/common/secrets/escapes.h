#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// Escapes: JSON's, and URLs' %XX.
namespace common::secrets::internal {

enum class Escapes : std::uint8_t { Json, Percent };

/// One escape, or one byte that stands for itself.
struct Step {
    std::size_t consumed = 1;
    std::array<char, 4> bytes{};
    std::size_t produced = 0;  ///< 0 when the byte stands for itself.
};

/// The value of a hex digit in either case; none for another byte. Escapes are read at nearly every byte of some
/// texts, so without a call.
constexpr std::optional<std::uint8_t> hex_digit(char c) {
    constexpr std::uint8_t kTen = 10;
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint8_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<std::uint8_t>(c - 'a' + kTen);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<std::uint8_t>(c - 'A' + kTen);
    }
    return std::nullopt;
}

/// The four hex digits that `text` begins with, in either case.
inline std::optional<char32_t> hex_unit(std::string_view text) {
    constexpr std::size_t kDigits = 4;
    constexpr unsigned kDigitBits = 4;
    if (text.size() < kDigits) {
        return std::nullopt;
    }
    char32_t unit = 0;
    for (const char c : text.substr(0, kDigits)) {
        const auto digit = hex_digit(c);
        if (!digit) {
            return std::nullopt;
        }
        unit = (unit << kDigitBits) | *digit;
    }
    return unit;
}

inline Step utf8(char32_t code, std::size_t consumed) {
    constexpr char32_t kOneByte = 0x80;
    constexpr char32_t kTwoBytes = 0x800;
    constexpr char32_t kThreeBytes = 0x10000;
    constexpr unsigned kPayloadBits = 6;
    constexpr char32_t kPayload = 0x3f;
    const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    const auto tail = [&](int shift) { return byte(0x80 | ((code >> (kPayloadBits * shift)) & kPayload)); };
    if (code < kOneByte) {
        return {consumed, {byte(code)}, 1};
    }
    if (code < kTwoBytes) {
        return {consumed, {byte(0xc0 | (code >> kPayloadBits)), tail(0)}, 2};
    }
    if (code < kThreeBytes) {
        return {consumed, {byte(0xe0 | (code >> (2 * kPayloadBits))), tail(1), tail(0)}, 3};
    }
    return {consumed, {byte(0xf0 | (code >> (3 * kPayloadBits))), tail(2), tail(1), tail(0)}, 4};
}

/// The JSON escape at the start of `text`: \" \\ \/ \b \f \n \r \t, or \uXXXX in either case, surrogate pairs joined.
[[gnu::always_inline]] inline Step json_escape(std::string_view text) {
    constexpr std::size_t kUnicodeLength = 6;  // \uXXXX
    if (text.size() < 2 || text[0] != '\\') {
        return {};
    }
    switch (text[1]) {
        case '"':
        case '\\':
        case '/':
            return {2, {text[1]}, 1};
        case 'b':
            return {2, {'\b'}, 1};
        case 'f':
            return {2, {'\f'}, 1};
        case 'n':
            return {2, {'\n'}, 1};
        case 'r':
            return {2, {'\r'}, 1};
        case 't':
            return {2, {'\t'}, 1};
        default:
            break;
    }
    const auto unit = text.starts_with("\\u") ? hex_unit(text.substr(2)) : std::nullopt;
    if (!unit) {
        return {};
    }
    constexpr char32_t kHighFirst = 0xd800;
    constexpr char32_t kLowFirst = 0xdc00;
    constexpr char32_t kLowEnd = 0xe000;
    constexpr char32_t kSecondPlane = 0x10000;
    constexpr unsigned kSurrogateBits = 10;
    const auto low = text.substr(kUnicodeLength).starts_with("\\u")
                         ? hex_unit(text.substr(kUnicodeLength + 2)).value_or(char32_t{0})
                         : char32_t{0};
    if (*unit >= kHighFirst && *unit < kLowFirst && low >= kLowFirst && low < kLowEnd) {
        return utf8(kSecondPlane + ((*unit - kHighFirst) << kSurrogateBits) + (low - kLowFirst), 2 * kUnicodeLength);
    }
    return utf8(*unit, kUnicodeLength);  // A lone surrogate matches no value, which is well-formed UTF-8.
}

/// Whether a backslash before this byte may begin a JSON escape.
constexpr bool is_escaped_by_json(char c) {
    switch (c) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
        case 'u':
            return true;
        default:
            return false;
    }
}

/// Whether `json_escape` undoes an escape at the start of `text`, told without building what it becomes.
inline bool begins_json_escape(std::string_view text) {
    constexpr std::size_t kUnicodeLength = 6;  // \uXXXX
    if (text.size() < 2 || text[0] != '\\' || !is_escaped_by_json(text[1])) {
        return false;
    }
    return text[1] != 'u' || (text.size() >= kUnicodeLength && hex_unit(text.substr(2)).has_value());
}

/// %XX, in either case, and '+' for a blank.
[[gnu::always_inline]] inline Step percent_escape(std::string_view text) {
    if (text.starts_with('+')) {
        return {1, {' '}, 1};
    }
    constexpr std::size_t kLength = 3;
    constexpr unsigned kDigitBits = 4;
    if (text.size() < kLength || text[0] != '%') {
        return {};
    }
    const auto high = hex_digit(text[1]);
    const auto low = hex_digit(text[2]);
    if (!high || !low) {
        return {};
    }
    return {kLength, {static_cast<char>((*high << kDigitBits) | *low)}, 1};
}

/// Whether `percent_escape` undoes an escape at the start of `text`, told without building what it becomes.
inline bool begins_percent_escape(std::string_view text) {
    constexpr std::size_t kLength = 3;
    if (text.starts_with('+')) {
        return true;
    }
    return text.size() >= kLength && text[0] == '%' && hex_digit(text[1]) && hex_digit(text[2]);
}

/// The text with its %XX undone: a URL's '+' stands for itself.
std::string percent_decoded(std::string_view text);

}  // namespace common::secrets::internal
