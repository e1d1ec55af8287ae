#include "web/request.h"

#include <algorithm>
#include <charconv>

#include "common/text.h"

namespace web {
namespace {

enum class plus_means { plus, blank };

/// Lenient, as clients need it: raw UTF-8 and brackets pass, and so does a "%" that starts no escape.
void append_decoded(std::string& to, std::string_view text, plus_means plus) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        unsigned char byte = 0;
        if (text[at] == '%' && at + 2 < text.size() &&
            std::from_chars(&text[at + 1], &text[at + 1] + 2, byte, 16).ptr == &text[at + 1] + 2) {
            to += static_cast<char>(byte);
            at += 2;
        } else {
            to += text[at] == '+' && plus == plus_means::blank ? ' ' : text[at];
        }
    }
}

std::string decoded(std::string_view text, plus_means plus) {
    std::string result;
    result.reserve(text.size());
    append_decoded(result, text, plus);
    return result;
}

/// The text before the first `separator`, which is then taken off `text` together with it.
std::string_view take_until(std::string_view& text, char separator) {
    const auto head = text.substr(0, text.find(separator));
    text.remove_prefix(std::min(head.size() + 1, text.size()));
    return head;
}

/// Calls `take` with the decoded name and value of every pair of a form, in their order.
template <typename Take>
void for_each_pair(std::string_view text, Take take) {
    while (!text.empty()) {
        if (auto pair = take_until(text, '&'); !pair.empty()) {
            const auto name = take_until(pair, '=');
            take(name, pair);
        }
    }
}

fields decoded_form(std::string_view text) {
    fields form;
    for_each_pair(text, [&](std::string_view name, std::string_view value) {
        form.emplace_back(decoded(name, plus_means::blank), decoded(value, plus_means::blank));
    });
    return form;
}

// A length takes seven bits a byte, the lowest first; the highest bit says that another byte follows.

void append_length(std::string& to, std::size_t length) {
    for (; length >= 0x80; length >>= 7) {
        to += static_cast<char>(0x80 | (length & 0x7f));
    }
    to += static_cast<char>(length);
}

std::string_view take_counted(std::string_view& packed) {
    std::size_t length = 0;
    for (unsigned shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(packed.front());
        packed.remove_prefix(1);
        length |= std::size_t{byte & 0x7fU} << shift;
        if (byte < 0x80) {
            break;
        }
    }
    const auto counted = packed.substr(0, length);
    packed.remove_prefix(counted.size());
    return counted;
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
    std::string scratch;
    const auto append = [&](std::string_view text) {
        scratch.clear();
        append_decoded(scratch, text, plus_means::blank);
        append_length(packed_, scratch.size());
        packed_ += scratch;
    };
    for_each_pair(form, [&](std::string_view name, std::string_view value) {
        append(name);
        append(value);
    });
}

std::string_view packed_fields::first(std::string_view name) const {
    for (std::string_view rest = packed_; !rest.empty();) {
        const auto found = take_counted(rest);
        const auto value = take_counted(rest);
        if (found == name) {
            return value;
        }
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
        form_.emplace(is_form ? body_ : "");
    }
    return std::string(form_->first(name));
}

std::string request::header(std::string_view name) const {
    return value_of(headers_, name, common::_str::str_ignoreCase_cmp);
}

}  // namespace web
