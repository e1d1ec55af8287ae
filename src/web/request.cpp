#include "web/request.h"

#include <algorithm>
#include <charconv>

#include "common/text.h"

namespace web {
namespace {

enum class plus_means { plus, blank };

/// Lenient, as clients need it: raw UTF-8 and brackets pass, and so does a "%" that starts no escape.
std::string decoded(std::string_view text, plus_means plus) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        unsigned char byte = 0;
        if (text[at] == '%' && at + 2 < text.size() &&
            std::from_chars(&text[at + 1], &text[at + 1] + 2, byte, 16).ptr == &text[at + 1] + 2) {
            result += static_cast<char>(byte);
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
    const bool is_form =
        common::_str::lower_cased(header("Content-Type")).starts_with("application/x-www-form-urlencoded");
    return is_form ? value_of(decoded_form(body_), name) : "";
}

std::string request::header(std::string_view name) const {
    return value_of(headers_, name, common::_str::str_ignoreCase_cmp);
}

}  // namespace web
