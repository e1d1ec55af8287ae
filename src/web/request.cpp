#include "web/request.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "common/text.h"

namespace web {
namespace {

enum class plus_means { plus, blank };

/// The byte of an escape "%XY" that starts at `at`, if one does.
std::optional<char> escaped_at(const char* at, const char* end) {
    unsigned char byte = 0;
    if (*at == '%' && end - at > 2 && std::from_chars(at + 1, at + 3, byte, 16).ptr == at + 3) {
        return static_cast<char>(byte);
    }
    return std::nullopt;
}

/// Lenient, as clients need it: raw UTF-8 and brackets pass, and so does a "%" that starts no escape.
std::string decoded(std::string_view text, plus_means plus) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (const auto byte = escaped_at(&text[at], text.data() + text.size())) {
            result += *byte;
            at += 2;
        } else {
            result += text[at] == '+' && plus == plus_means::blank ? ' ' : text[at];
        }
    }
    return result;
}

/// The text before the first `separator`, which is then taken off `text` together with it.
std::string_view take_until(std::string_view& text, char separator) {
    const auto head = text.substr(0, text.find(separator));
    text.remove_prefix(std::min(head.size() + 1, text.size()));
    return head;
}

fields decoded_form(std::string_view text) {
    fields form;
    while (!text.empty()) {
        if (auto pair = take_until(text, '&'); !pair.empty()) {
            const auto name = take_until(pair, '=');
            form.emplace_back(decoded(name, plus_means::blank), decoded(pair, plus_means::blank));
        }
    }
    return form;
}

// A length takes seven bits a byte, the lowest first; the highest bit says that another byte follows.

void append_length(std::string& to, std::size_t length) {
    for (; length >= 0x80; length >>= 7) {
        to += static_cast<char>(0x80 | (length & 0x7f));
    }
    to += static_cast<char>(length);
}

/// Reads the length at `at`, and moves `at` past it.
std::size_t take_length(const char*& at) {
    if (static_cast<unsigned char>(*at) < 0x80) {
        return static_cast<unsigned char>(*at++);  // As most are.
    }
    std::size_t length = 0;
    for (unsigned shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        length |= std::size_t{byte & 0x7fU} << shift;
        if (byte < 0x80) {
            return length;
        }
    }
}

/// Decodes the name (up to "=" or "&") or the value (up to "&") that starts at `in` to `out`, after its length.
/// Returns where it ended.
const char* decode_field(const char* in, const char* end, char*& out, bool is_name) {
    char* const length_at = out++;  // Enough for the length of most fields; a longer one makes room once it is known.
    char* const text = out;
    for (; in != end && *in != '&' && !(is_name && *in == '='); ++in) {
        if (*in == '+') {
            *out++ = ' ';
        } else if (*in != '%') {
            *out++ = *in;
        } else if (const auto byte = escaped_at(in, end)) {
            *out++ = *byte;
            in += 2;
        } else {
            *out++ = '%';
        }
    }
    const auto length = static_cast<std::size_t>(out - text);
    if (length < 0x80) {
        *length_at = static_cast<char>(length);
        return in;
    }
    std::string counted;
    append_length(counted, length);
    std::memmove(text + counted.size() - 1, text, length);
    std::memcpy(length_at, counted.data(), counted.size());
    out += counted.size() - 1;
    return in;
}

/// A client that takes the gateway for a proxy sends "http://host/path".
std::string_view without_origin(std::string_view path) {
    const auto scheme_end = path.find("://");
    if (path.starts_with('/') || scheme_end == std::string_view::npos) {
        return path;
    }
    return path.substr(std::min(path.find('/', scheme_end + 3), path.size()));
}

template <typename Equal = std::equal_to<>>
std::string value_of(const fields& all, std::string_view name, Equal equal = {}) {
    const auto found = std::ranges::find_if(all, [&](const auto& field) { return equal(field.first, name); });
    return found == all.end() ? "" : found->second;
}

}  // namespace

packed_fields::packed_fields(std::string_view form) {
    // A pair of two bytes with its "&", the least there is, takes three here: a name of one byte and two lengths. A
    // longer field's length takes a byte for each seven bits of it, and an escape shrinks; only the last pair, without
    // its "&", may take two bytes more.
    packed_ = std::make_unique_for_overwrite<char[]>(form.size() + form.size() / 2 + 2);
    char* out = packed_.get();
    const char* in = form.data();
    const char* const end = in + form.size();
    while (in != end) {
        if (*in == '&') {
            ++in;  // Past a pair, or an empty one.
            continue;
        }
        in = decode_field(in, end, out, /*is_name=*/true);
        if (in != end && *in == '=') {
            in = decode_field(in + 1, end, out, /*is_name=*/false);
        } else {
            *out++ = 0;  // No value.
        }
    }
    size_ = static_cast<std::size_t>(out - packed_.get());
}

std::string_view packed_fields::first(std::string_view name) const {
    const char* at = packed_.get();
    const char* const end = at + size_;
    while (at != end) {
        const auto name_length = take_length(at);
        const std::string_view found(at, name_length);
        at += name_length;
        const auto value_length = take_length(at);
        if (found == name) {
            return {at, value_length};
        }
        at += value_length;
    }
    return {};
}

request::request(std::string method, std::string_view target, fields headers, std::string body)
    : method_(std::move(method)), headers_(std::move(headers)), body_(std::move(body)) {
    const auto path = without_origin(take_until(target, '?'));
    path_ = path == "/" ? "" : decoded(path, plus_means::plus);
    query_ = decoded_form(target);
}

std::string request::get(std::string_view name) const {
    return value_of(query_, name);
}

std::string request::post(std::string_view name) const {
    if (!form_) {
        const bool is_form =
            common::_str::lower_cased(header("Content-Type")).starts_with("application/x-www-form-urlencoded");
        form_.emplace(is_form ? std::string_view(body_) : std::string_view());
    }
    return std::string(form_->first(name));
}

std::string request::header(std::string_view name) const {
    return value_of(headers_, name, common::_str::str_ignoreCase_cmp);
}

std::string request::bearer_token() const {
    constexpr std::string_view kScheme = "Bearer";
    const auto authorization = header("Authorization");
    std::string_view token = authorization;
    // HTTP drops trailing blanks, so "Bearer " with no token arrives as the bare word.
    if (token.substr(0, token.find_first_of(" \t")) == kScheme) {
        token = common::_str::trimmed(token.substr(kScheme.size()));
    }
    return std::string(token);
}

}  // namespace web
