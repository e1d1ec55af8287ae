#include "web/request.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstring>

#include "common/percent.h"
#include "common/text.h"

namespace web {
namespace {

using common::percent::Plus;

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
            form.emplace_back(common::percent::decoded(name, Plus::Blank), common::percent::decoded(pair, Plus::Blank));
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

/// What stops a name: "&", "=" and the end; a value goes on past "=".
enum class field { name, value };

/// The bytes that a field does not copy as they are.
constexpr auto kSpecial = [] {
    std::array<bool, 256> special{};
    for (const unsigned char byte : {'&', '=', '+', '%'}) {
        special[byte] = true;
    }
    return special;
}();

/// Where a decoding stopped in the form and in what it wrote, and the text that it decoded.
struct decoded_field {
    const char* in;
    char* out;
    std::string_view text;
};

/// Decodes the name (up to "=" or "&") or the value (up to "&") that starts at `in` to `out`, after its length.
template <field kind>
decoded_field decode_field(const char* in, const char* const end, char* out) {
    char* const length_at = out;
    char* const text = length_at + 1;  // Enough for the length of most fields; a longer one makes room once known.
    out = text;
    while (in != end) {
        while (in != end && !kSpecial[static_cast<unsigned char>(*in)]) {
            *out++ = *in++;
        }
        if (in == end || *in == '&' || (kind == field::name && *in == '=')) {
            break;
        }
        if (*in == '+') {
            *out++ = ' ';
            ++in;
        } else if (const auto byte =
                       common::percent::escape_at(std::string_view(in, static_cast<std::size_t>(end - in)))) {
            *out++ = *byte;
            in += 3;
        } else {
            *out++ = *in++;  // A value's "=", or a "%" that starts no escape.
        }
    }
    const auto length = static_cast<std::size_t>(out - text);
    if (length < 0x80) [[likely]] {
        *length_at = static_cast<char>(length);
        return {in, out, {text, length}};
    }
    std::string counted;
    append_length(counted, length);
    std::memmove(text + counted.size() - 1, text, length);
    std::copy_n(counted.data(), counted.size(), length_at);
    return {in, out + counted.size() - 1, {length_at + counted.size(), length}};
}

/// A name's length up to 15, and four bits of its first and last bytes: names with different marks differ. Two names
/// of the same mark are of the same length, so that a form in which many fields share the mark of a name that is
/// looked up holds fewer of them the longer that name is.
unsigned char mark_of(std::string_view name) {
    if (name.empty()) {
        return 0;
    }
    const auto ends =
        static_cast<unsigned>(static_cast<unsigned char>(name.front()) * 3U ^ static_cast<unsigned char>(name.back()));
    return static_cast<unsigned char>(std::min<std::size_t>(name.size(), 15) << 4U | (ends & 0x0fU));
}

/// Byte by byte: a form's names are short, and where many share the mark of the one looked up, a call for each costs
/// more than the comparison.
bool same_name(std::string_view found, std::string_view name) {
    if (found.size() != name.size()) {
        return false;
    }
    for (std::size_t at = 0; at < name.size(); ++at) {
        if (found[at] != name[at]) {
            return false;
        }
    }
    return true;
}

/// Moves `at` past the field that starts there.
void skip_field(const char*& at) {
    at += take_length(at);
    at += take_length(at);
}

bool is_scheme(std::string_view text) {
    return !text.empty() && std::isalpha(static_cast<unsigned char>(text.front())) != 0 &&
           std::ranges::all_of(text, [](unsigned char byte) {
               return std::isalnum(byte) != 0 || byte == '+' || byte == '-' || byte == '.';
           });
}

/// A name, an IPv4 address or a bracketed IPv6 one, and an optional port: userinfo, an escape, a "#" or a "\" there
/// has another reader split host and path elsewhere.
bool is_host_and_port(std::string_view authority) {
    std::string_view host = authority.substr(0, authority.rfind(':'));
    if (host.starts_with('[')) {
        host = authority.substr(0, authority.find(']') + 1);
    }
    const auto port = authority.substr(host.size());
    const bool bracketed = host.size() > 2 && host.starts_with('[') && host.ends_with(']');
    const auto name = bracketed ? host.substr(1, host.size() - 2) : host;
    const bool sound_name = !name.empty() && std::ranges::all_of(name, [bracketed](unsigned char byte) {
        return bracketed ? std::isxdigit(byte) != 0 || byte == ':' || byte == '.'
                         : std::isalnum(byte) != 0 || byte == '-' || byte == '.' || byte == '_' || byte == '~';
    });
    const bool sound_port =
        port.empty() || (port.starts_with(':') && std::ranges::all_of(port.substr(1), [](unsigned char byte) {
                             return std::isdigit(byte) != 0;
                         }));
    return sound_name && sound_port;
}

/// A client that takes the gateway for a proxy sends "http://host/path", whose path is then the route; nothing when
/// the target has the form but not a scheme and a host with an optional port before its path.
std::optional<std::string_view> without_origin(std::string_view path) {
    const auto scheme_end = path.find("://");
    if (path.starts_with('/') || scheme_end == std::string_view::npos) {
        return path;
    }
    const auto rest = path.substr(scheme_end + 3);
    const auto authority = rest.substr(0, rest.find('/'));
    if (!is_scheme(path.substr(0, scheme_end)) || !is_host_and_port(authority)) {
        return std::nullopt;
    }
    return rest.substr(authority.size());
}

std::atomic<form_watcher> watcher = nullptr;

template <typename Equal = std::equal_to<>>
std::string value_of(const fields& all, std::string_view name, Equal equal = {}) {
    const auto found = std::ranges::find_if(all, [&](const auto& field) { return equal(field.first, name); });
    return found == all.end() ? "" : found->second;
}

}  // namespace

packed_fields::packed_fields(std::string_view form) {
    // A pair of two bytes with its "&", the least there is, takes three here: a name of one byte and two lengths. A
    // longer field's length takes a byte for each seven bits of it, and an escape shrinks; only the last pair, without
    // its "&", may take two bytes more. Each field but the last takes two bytes of the form at least.
    packed_ = std::make_unique_for_overwrite<char[]>(form.size() + form.size() / 2 + 2);
    marks_ = std::make_unique_for_overwrite<unsigned char[]>(form.size() / 2 + 1);
    stretches_.reserve((form.size() / 2 + 1) / kStretch + 1);
    char* out = packed_.get();
    unsigned char* marks = marks_.get();
    const char* in = form.data();
    const char* const end = in + form.size();
    while (in != end) {
        if (*in == '&') {
            ++in;  // Past a pair, or an empty one.
            continue;
        }
        if (static_cast<std::size_t>(marks - marks_.get()) % kStretch == 0) {
            stretches_.push_back(static_cast<std::size_t>(out - packed_.get()));
        }
        const auto name = decode_field<field::name>(in, end, out);
        *marks++ = mark_of(name.text);
        in = name.in;
        out = name.out;
        if (in != end && *in == '=') {
            const auto value = decode_field<field::value>(in + 1, end, out);
            in = value.in;
            out = value.out;
        } else {
            *out++ = 0;  // No value.
        }
    }
    size_ = static_cast<std::size_t>(out - packed_.get());
    count_ = static_cast<std::size_t>(marks - marks_.get());
}

std::string_view packed_fields::first(std::string_view name) const {
    const auto mark = mark_of(name);
    const unsigned char* const marks = marks_.get();
    const char* at = packed_.get();  // Where the field `at_field` starts.
    std::size_t at_field = 0;
    while (at_field != count_) {
        // Where many fields in a row share the mark, the next is the match, and a search would cost more than its test.
        const auto* const match =
            marks[at_field] == mark
                ? marks + at_field
                : static_cast<const unsigned char*>(std::memchr(marks + at_field, mark, count_ - at_field));
        if (match == nullptr) {
            return {};
        }
        const auto field = static_cast<std::size_t>(match - marks);
        if (const auto stretch = field / kStretch * kStretch; stretch > at_field) {
            at = packed_.get() + stretches_[field / kStretch];
            at_field = stretch;
        }
        // Those before it in its stretch are walked past: their lengths are read.
        fields_read_ += field - at_field + 1;
        for (; at_field != field; ++at_field) {
            skip_field(at);
        }
        const auto name_length = take_length(at);
        const std::string_view found(at, name_length);
        at += name_length;
        const auto value_length = take_length(at);
        if (same_name(found, name)) {
            return {at, value_length};
        }
        at += value_length;
        ++at_field;
    }
    return {};
}

void watch_forms(form_watcher given) {
    watcher.store(given, std::memory_order_relaxed);
}

request::request(std::string method, std::string_view target, fields headers, std::string body)
    : method_(std::move(method)), headers_(std::move(headers)), body_(std::move(body)) {
    const auto path = without_origin(take_until(target, '?'));
    sound_target_ = path.has_value();
    path_ = !path || path == "/" || path->empty() ? "" : common::percent::decoded(*path, Plus::Itself);
    query_ = decoded_form(target);
}

bool request::has_dot_segment() const {
    for (std::string_view rest = path_; !rest.empty();) {
        // A proxy in front ends the path at a "#", and so takes "..#" for "..".
        auto segment = take_until(rest, '/');
        segment = segment.substr(0, segment.find('#'));
        if (segment == "." || segment == "..") {
            return true;
        }
    }
    return false;
}

std::string request::get(std::string_view name) const {
    return value_of(query_, name);
}

std::string request::post(std::string_view name) const {
    if (!form_) {
        const bool is_form =
            common::_str::lower_cased(header("Content-Type")).starts_with("application/x-www-form-urlencoded");
        form_.emplace(is_form ? std::string_view(body_) : std::string_view());
        if (const auto watch = watcher.load(std::memory_order_relaxed)) {
            watch(*form_);
        }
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
