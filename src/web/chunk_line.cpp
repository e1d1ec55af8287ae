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

chunk_line::state chunk_line::step(state now, unsigned char byte) {
    switch (now) {
        case state::first_digit:
            return is_hex(byte) ? state::size : state::refused;
        case state::size:
            if (is_hex(byte)) {
                return state::size;
            }
            [[fallthrough]];
        case state::after_quote:
            if (byte == '\r') {
                return state::carriage_return;
            }
            [[fallthrough]];
        case state::before_semicolon:
            if (is_blank(byte)) {
                return state::before_semicolon;
            }
            return byte == ';' ? state::after_semicolon : state::refused;
        case state::after_semicolon:
            if (is_blank(byte)) {
                return state::after_semicolon;
            }
            return is_token(byte) ? state::name : state::refused;
        case state::name:
            if (is_token(byte)) {
                return state::name;
            }
            if (byte == '\r') {
                return state::carriage_return;
            }
            [[fallthrough]];
        case state::after_name:
            if (is_blank(byte)) {
                return state::after_name;
            }
            if (byte == ';') {
                return state::after_semicolon;
            }
            return byte == '=' ? state::after_equals : state::refused;
        case state::after_equals:
            if (is_blank(byte)) {
                return state::after_equals;
            }
            if (byte == '"') {
                return state::quoted;
            }
            return is_token(byte) ? state::token : state::refused;
        case state::token:
            return is_token(byte) ? state::token : step(state::after_quote, byte);
        case state::quoted:
            if (byte == '"') {
                return state::after_quote;
            }
            if (byte == '\\') {
                return state::quoted_pair;
            }
            return is_quotable(byte) ? state::quoted : state::refused;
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
    chunk_line line;
    line.state_ = state::size;
    for (const char byte : extensions) {
        line.state_ = line.step(line.state_, static_cast<unsigned char>(byte));
    }
    return line.step(line.step(line.state_, '\r'), '\n') == state::done;
}

}  // namespace web
