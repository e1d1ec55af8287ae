#include "web/chunk_line.h"

#include <array>

namespace web {
namespace {

constexpr auto kTokenBytes = [] {
    std::array<bool, 256> token{};
    for (int byte = '0'; byte <= '9'; ++byte) {
        token[byte] = true;
    }
    for (int byte = 'a'; byte <= 'z'; ++byte) {
        token[byte] = true;
        token[byte - 'a' + 'A'] = true;
    }
    for (const unsigned char byte : std::string_view("!#$%&'*+-.^_`|~")) {
        token[byte] = true;
    }
    return token;
}();

bool is_token(unsigned char byte) {
    return kTokenBytes[byte];
}

bool is_hex(unsigned char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
}

bool is_blank(unsigned char byte) {
    return byte == ' ' || byte == '\t';
}

/// What a quoted text holds as it is, and after a backslash: HTAB, SP, the visible bytes and those above ASCII.
bool is_quotable(unsigned char byte) {
    return byte == '\t' || (byte >= ' ' && byte != 0x7f);
}

}  // namespace

enum class chunk_line::state : std::uint8_t {
    first_digit,
    size,
    before_semicolon,
    after_semicolon,
    name,
    after_name,
    after_equals,
    token,
    quoted,
    quoted_pair,
    after_quote,
    carriage_return,
    done,
    refused,
};

namespace {

using state = chunk_line::state;

/// Past the size, a value or a closing quote: the line's end, or blanks and the next extension.
state after_a_word(unsigned char byte) {
    if (byte == '\r') {
        return state::carriage_return;
    }
    if (is_blank(byte)) {
        return state::before_semicolon;
    }
    return byte == ';' ? state::after_semicolon : state::refused;
}

state before_semicolon(unsigned char byte) {
    if (is_blank(byte)) {
        return state::before_semicolon;
    }
    return byte == ';' ? state::after_semicolon : state::refused;
}

state after_semicolon(unsigned char byte) {
    if (is_blank(byte)) {
        return state::after_semicolon;
    }
    return is_token(byte) ? state::name : state::refused;
}

/// Blanks after a name, then the next extension or the name's value.
state after_name(unsigned char byte) {
    if (is_blank(byte)) {
        return state::after_name;
    }
    if (byte == ';') {
        return state::after_semicolon;
    }
    return byte == '=' ? state::after_equals : state::refused;
}

state in_name(unsigned char byte) {
    if (is_token(byte)) {
        return state::name;
    }
    return byte == '\r' ? state::carriage_return : after_name(byte);
}

state after_equals(unsigned char byte) {
    if (is_blank(byte)) {
        return state::after_equals;
    }
    if (byte == '"') {
        return state::quoted;
    }
    return is_token(byte) ? state::token : state::refused;
}

state in_quotes(unsigned char byte) {
    if (byte == '"') {
        return state::after_quote;
    }
    if (byte == '\\') {
        return state::quoted_pair;
    }
    return is_quotable(byte) ? state::quoted : state::refused;
}

state step(state now, unsigned char byte) {
    switch (now) {
        case state::first_digit:
            return is_hex(byte) ? state::size : state::refused;
        case state::size:
            return is_hex(byte) ? state::size : after_a_word(byte);
        case state::token:
            return is_token(byte) ? state::token : after_a_word(byte);
        case state::after_quote:
            return after_a_word(byte);
        case state::before_semicolon:
            return before_semicolon(byte);
        case state::after_semicolon:
            return after_semicolon(byte);
        case state::name:
            return in_name(byte);
        case state::after_name:
            return after_name(byte);
        case state::after_equals:
            return after_equals(byte);
        case state::quoted:
            return in_quotes(byte);
        case state::quoted_pair:
            return is_quotable(byte) ? state::quoted : state::refused;
        case state::carriage_return:
            return byte == '\n' ? state::done : state::refused;
        case state::done:
        case state::refused:
            break;
    }
    return state::refused;
}

}  // namespace

chunk_line::verdict chunk_line::read(std::string_view text) {
    for (; read_ < text.size() && state_ != state::done && state_ != state::refused; ++read_) {
        state_ = step(state_, static_cast<unsigned char>(text[read_]));
    }
    if (state_ == state::done) {
        return verdict::whole;
    }
    return state_ == state::refused ? verdict::refused : verdict::open;
}

bool chunk_line::allows_extensions(std::string_view extensions) {
    auto now = state::size;
    for (const char byte : extensions) {
        now = step(now, static_cast<unsigned char>(byte));
    }
    return step(step(now, '\r'), '\n') == state::done;
}

}  // namespace web
