#pragma once

#include <optional>
#include <string>
#include <string_view>

/// The %XY escapes of URLs and forms: the one decoder of the gateway, for its web layer and for the log's mask.
namespace common::percent {

/// What a '+' stands for: itself in a path, a blank in a form.
enum class Plus : bool { Itself, Blank };

/// The value of a hex digit in either case; none for another byte.
constexpr std::optional<unsigned> hex_digit(char c) {
    constexpr unsigned kTen = 10;
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a') + kTen;
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned>(c - 'A') + kTen;
    }
    return std::nullopt;
}

/// The byte of the escape "%XY" that `text` begins with, if it begins one.
constexpr std::optional<char> escape_at(std::string_view text) {
    constexpr std::size_t kLength = 3;
    constexpr unsigned kDigitBits = 4;
    if (text.size() < kLength || text[0] != '%') {
        return std::nullopt;
    }
    const auto high = hex_digit(text[1]);
    const auto low = hex_digit(text[2]);
    if (!high || !low) {
        return std::nullopt;
    }
    return static_cast<char>((*high << kDigitBits) | *low);
}

/// Lenient, as clients need it: raw UTF-8 and brackets pass, and so does a '%' that begins no escape.
std::string decoded(std::string_view text, Plus plus);

}  // namespace common::percent
