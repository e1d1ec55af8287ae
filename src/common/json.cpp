#include "common/json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "common/json_walk.h"
#include "common/secrets.h"
#include "common/text.h"

namespace common::_js {
namespace {

const Json kAbsent;
const Json kEmptyArray = Json::array();

/// Counted before parsing, because the library recurses when it copies a value and would overflow the stack.
bool nests_too_deep(std::string_view text) {
    if (std::ranges::count(text, '[') + std::ranges::count(text, '{') <= kMaxDepth) {
        return false;
    }
    const auto opens_too_deep = [](char c, int depth) { return (c == '[' || c == '{') && depth >= kMaxDepth; };
    return walk_outside_strings(text, 0, opens_too_deep) < text.size();
}

/// Counts the bytes that a text would be given, so that the text can take its room once.
struct text_length {
    using value_type = char;
    std::size_t bytes = 0;

    void push_back(char /*byte*/) { ++bytes; }
    text_length& operator+=(char /*byte*/) {
        ++bytes;
        return *this;
    }
    text_length& operator+=(std::string_view text) {
        bytes += text.size();
        return *this;
    }
};

// Each writer takes a `std::string` to write to, or a `text_length` to count what it would write.

template <typename Out>
void write_ascii(Out& out, char c) {
    constexpr std::string_view kSpecial = "\"\\\b\f\n\r\t";
    constexpr std::string_view kEscapes = "\"\\bfnrt";
    if (c >= ' ' && c != '"' && c != '\\') {
        out += c;
    } else if (const auto at = kSpecial.find(c); at != std::string_view::npos) {
        out += '\\';
        out += kEscapes[at];
    } else {
        fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<int>(c));
    }
}

template <typename Out>
void write_string(Out& out, std::string_view text) {
    out += '"';
    while (!text.empty()) {
        const auto length = static_cast<unsigned char>(text.front()) < 0x80 ? 1 : _str::utf8_length(text);
        if (length == 1) {
            write_ascii(out, text.front());
        } else {
            out += length == 0 ? std::string_view("\uFFFD") : text.substr(0, length);
        }
        text.remove_prefix(std::max<std::size_t>(length, 1));
    }
    out += '"';
}

template <typename Out>
void write_double(Out& out, double number) {
    if (!std::isfinite(number)) {
        out += std::string_view("null");
    } else if (number == std::trunc(number)) {
        fmt::format_to(std::back_inserter(out), "{:.0f}", number + 0.0);  // Adding 0 turns -0 into 0.
    } else {
        fmt::format_to(std::back_inserter(out), "{:.15g}", number);
    }
}

template <typename Out>
void write(Out& out, const Json& value) {
    if (value.is_structured()) {
        out += value.is_object() ? '{' : '[';
        for (auto item = value.begin(); item != value.end(); ++item) {
            if (item != value.begin()) {
                out += ',';
            }
            if (value.is_object()) {
                write_string(out, item.key());
                out += ':';
            }
            write(out, *item);
        }
        out += value.is_object() ? '}' : ']';
    } else if (value.is_string()) {
        write_string(out, value.get_ref<const std::string&>());
    } else if (value.is_number_float()) {
        write_double(out, value.get<double>());
    } else if (value.is_number_unsigned()) {
        fmt::format_to(std::back_inserter(out), "{}", value.get<std::uint64_t>());
    } else if (value.is_number_integer()) {
        fmt::format_to(std::back_inserter(out), "{}", value.get<std::int64_t>());
    } else if (value.is_boolean()) {
        out += std::string_view(value.get<bool>() ? "true" : "false");
    } else {
        out += std::string_view("null");
    }
}

}  // namespace

void remember_addresses(const Json& value) {
    if (value.is_object()) {
        for (const auto& [name, item] : value.items()) {
            // A station's host, and the central link address that the sync makes it of, are URLs without a scheme; so
            // may be any other address that the gateway calls, such as a partner's "upstream_baseurl".
            if (item.is_string() &&
                (name == "host" || name == "link_addr" || _str::lower_cased(name).ends_with("url"))) {
                secrets::remember_url(item.get_ref<const std::string&>());
            }
            remember_addresses(item);
        }
    } else if (value.is_array()) {
        for (const auto& item : value) {
            remember_addresses(item);
        }
    }
}

std::optional<Json> parse(std::string_view text, Comments comments) {
    // The library takes a NUL byte for the end of the text and would accept whatever follows it.
    if (text.find('\0') != std::string_view::npos || nests_too_deep(text)) {
        return std::nullopt;
    }
    auto value = Json::parse(text, nullptr, /*allow_exceptions=*/false, comments == Comments::Allowed);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return std::make_optional(std::move(value));
}

namespace {

/// -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
bool is_number_by_grammar(std::string_view number) {
    const auto digits = [&number] {
        const auto count = std::min(number.find_first_not_of("0123456789"), number.size());
        number.remove_prefix(count);
        return count;
    };
    const auto take = [&number](std::string_view any) {
        const bool taken = !number.empty() && any.find(number.front()) != std::string_view::npos;
        number.remove_prefix(taken ? 1 : 0);
        return taken;
    };
    take("-");
    if (number.starts_with('0')) {
        number.remove_prefix(1);
    } else if (digits() == 0) {
        return false;
    }
    if (take(".") && digits() == 0) {
        return false;
    }
    if (take("eE")) {
        take("+-");
        if (digits() == 0) {
            return false;
        }
    }
    return number.empty();
}

}  // namespace

bool is_json_but_for_a_number(std::string_view text) {
    std::string mended;
    mended.reserve(text.size());
    bool found = false;
    for (std::size_t at = 0; at < text.size();) {
        const char byte = text[at];
        std::size_t end = at + 1;
        if (byte == '"') {
            while (end < text.size() && text[end] != '"') {
                end += text[end] == '\\' ? 2 : 1;
            }
            end = std::min(end + 1, text.size());
        } else if (byte == '-' || (byte >= '0' && byte <= '9')) {
            end = std::min(text.find_first_not_of("+-.0123456789eE", at), text.size());
            const std::string number(text.substr(at, end - at));
            if (is_number_by_grammar(number) && !std::isfinite(std::strtod(number.c_str(), nullptr))) {
                mended += '0';
                found = true;
                at = end;
                continue;
            }
        }
        mended.append(text.substr(at, end - at));
        at = end;
    }
    return found && parse(mended).has_value();
}

std::string dump(const Json& value) {
    // Counted first: a text that grows as it is written takes up to twice its size, and copies itself on the way.
    text_length length;
    write(length, value);
    std::string text;
    text.reserve(length.bytes);
    write(text, value);
    return text;
}

const Json& find(const Json& document, std::string_view path) {
    const auto dot = path.find('.');
    const auto member = document.find(path.substr(0, dot));
    if (member == document.end()) {
        return kAbsent;
    }
    return dot == std::string_view::npos ? *member : find(*member, path.substr(dot + 1));
}

bool contains(const Json& document, std::string_view path) {
    return &find(document, path) != &kAbsent;
}

const Json& array_at(const Json& document, std::string_view path) {
    const auto& value = find(document, path);
    return value.is_array() ? value : kEmptyArray;
}

const Json& first_object(const Json& array) {
    if (!array.is_array()) {
        return kAbsent;
    }
    const auto found = std::find_if(array.begin(), array.end(), [](const Json& item) { return item.is_object(); });
    return found == array.end() ? kAbsent : *found;
}

void set_unless_empty(Json& object, std::string_view name, std::string_view text) {
    if (!text.empty()) {
        object[name] = text;
    }
}

}  // namespace common::_js
