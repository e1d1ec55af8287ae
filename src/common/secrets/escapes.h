#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/percent.h"

/// Escapes: JSON's, and URLs' %XX.
namespace common::secrets::internal {

/// JSON's; a URL's %XX, where '+' stands for itself; a form's, where it is a blank.
enum class Escapes : std::uint8_t { Json, Percent, Form };

/// One escape, or one byte that stands for itself.
struct Step {
    std::size_t consumed = 1;
    std::array<char, 4> bytes{};
    std::size_t produced = 0;  ///< 0 when the byte stands for itself.
};

/// The four hex digits that `text` begins with, in either case.
inline std::optional<char32_t> hex_unit(std::string_view text) {
    constexpr std::size_t kDigits = 4;
    constexpr unsigned kDigitBits = 4;
    if (text.size() < kDigits) {
        return std::nullopt;
    }
    char32_t unit = 0;
    for (const char c : text.substr(0, kDigits)) {
        const auto digit = common::percent::hex_digit(c);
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

/// %XX, in either case, and in a form '+' for a blank.
[[gnu::always_inline]] inline Step percent_escape(std::string_view text, Escapes escapes) {
    constexpr std::size_t kLength = 3;
    if (escapes == Escapes::Form && text.starts_with('+')) {
        return {1, {' '}, 1};
    }
    if (const auto byte = common::percent::escape_at(text)) {
        return {kLength, {*byte}, 1};
    }
    return {};
}

}  // namespace common::secrets::internal
