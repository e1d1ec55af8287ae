#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace common {

/// A JSON value; null also stands for "absent". Build it with the library's own means, but read it with `_js::find`
/// and the getters, and turn it into text and back with `_js::dump` and `_js::parse`: those are safe for any input.
using Json = nlohmann::json;

}  // namespace common

namespace common::_js {

constexpr int kMaxDepth = 512;

enum class Comments { Refused, Allowed };

/// One whole JSON text; nothing for any other text, or one nested beyond `kMaxDepth`.
std::optional<Json> parse(std::string_view text, Comments comments = Comments::Refused);

/// Whether `text`, which `parse` refuses, would be one whole JSON text but for a number that no type holds, such as
/// 1e999 or a whole number of 400 digits: what the grammar allows and the sender gave wrong.
bool is_json_but_for_a_number(std::string_view text);

/// Has the log's mask hide the password of every address that a configuration gives, which the gateway calls or
/// hands to a client (a member "host", "link_addr" or one whose name ends in "url"): an error or a peer may quote it
/// later, whole or cut short. Only for the gateway's own configuration and the central database's stations: never
/// for an order record or a partner's body, whose strings are the caller's word.
void remember_addresses(const Json& configuration);

/// Compact, members sorted by name, raw UTF-8 (bad bytes become U+FFFD). Whole numbers have neither ".0" nor an
/// exponent; others have 15 significant digits, which spoils no price.
std::string dump(const Json& value);

/// The value at a dotted path ("params.host"); null when it is not there.
const Json& find(const Json& document, std::string_view path);
const Json& find(const Json&& document, std::string_view path) = delete;

/// Whether the path names a member, even a null one.
bool contains(const Json& document, std::string_view path);

/// The array at a dotted path; an empty one when anything else is there.
const Json& array_at(const Json& document, std::string_view path);
const Json& array_at(const Json&& document, std::string_view path) = delete;

/// The first element of an array that is an object; null when there is none.
const Json& first_object(const Json& array);
const Json& first_object(const Json&& array) = delete;

/// Sets a member unless `text` is empty.
void set_unless_empty(Json& object, std::string_view name, std::string_view text);

// The lenient getters: a number reads as text, a numeric text as a number, and 1, 0, "yes" or "no" as a flag.
// Whatever is missing or does not convert gives the fallback.

std::string _json_str_value(const Json& document, std::string_view path, const std::string& fallback = {});
int _json_int_value(const Json& document, std::string_view path, int fallback);
double _json_dbl_value(const Json& document, std::string_view path, double fallback);
bool _json_bool_value(const Json& document, std::string_view path, bool fallback);

// The strict getters: a value of another JSON type gives the fallback, and an integer must be whole.

std::string strict_str(const Json& document, std::string_view path, const std::string& fallback = {});
int strict_int(const Json& document, std::string_view path, int fallback);
double strict_dbl(const Json& document, std::string_view path, double fallback);
bool strict_bool(const Json& document, std::string_view path, bool fallback);

/// One of the two families, for code that reads the same members either way.
struct Reading {
    decltype(&strict_str) text;
    decltype(&strict_int) integer;
    decltype(&strict_bool) flag;
};

constexpr Reading kLenient{_json_str_value, _json_int_value, _json_bool_value};
constexpr Reading kStrict{strict_str, strict_int, strict_bool};

}  // namespace common::_js

/// "{}" writes a JSON value as `dump` does.
template <>
struct fmt::formatter<common::Json> : fmt::formatter<std::string_view> {
    auto format(const common::Json& value, fmt::format_context& context) const {
        return fmt::formatter<std::string_view>::format(common::_js::dump(value), context);
    }
};
