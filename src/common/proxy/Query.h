#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.h"

namespace tvgate::data {

/// A bound text that the log must not show: a key, a token, a password.
struct Secret {
    std::string_view value;
};

/// A value for `$1`, `$2`, ... A text has no type of its own, like a quoted literal; a number has.
class Value {
public:
    enum class Type : unsigned {
        Inferred = 0,
        Boolean = 16,
        Bigint = 20,
        Integer = 23,
        Integers = 1007,
        Numeric = 1700
    };

    Value(std::nullopt_t /*null*/) {}
    Value(std::nullptr_t /*null*/) {}
    Value(std::string text) : text_(std::move(text)) {}
    Value(std::string_view text) : text_(text) {}
    Value(const char* text) : text_(text) {}
    Value(Secret secret);
    Value(bool flag) : text_(flag ? "true" : "false"), type_(Type::Boolean) {}
    Value(int number) : text_(std::to_string(number)), type_(Type::Integer) {}
    Value(std::int64_t number);
    Value(double number);
    /// An array, for `= ANY($1)`.
    Value(const std::vector<int>& numbers);
    /// Its JSON text; JSON null is SQL NULL.
    Value(const common::Json& json);
    template <typename T>
    Value(const std::optional<T>& value) : Value(value ? Value(*value) : Value(std::nullopt)) {}

    /// Nothing for NULL.
    [[nodiscard]] const std::optional<std::string>& text() const { return text_; }
    [[nodiscard]] Type type() const { return type_; }
    [[nodiscard]] std::string for_log() const;

private:
    std::optional<std::string> text_;
    Type type_ = Type::Inferred;
    bool secret_ = false;
};

/// SQL and the values bound to it: `{"SELECT auth_token($1, $2)", login, Secret{password}}`.
/// Only a text without values may hold several statements.
struct Query {
    std::string text;
    std::vector<Value> values;

    /// Each value is made in its place, or moved there: a list in braces would be copied, and a large text with it.
    template <typename... Values>
    Query(std::string sql, Values&&... bound) : text(std::move(sql)) {
        values.reserve(sizeof...(bound));
        (values.emplace_back(std::forward<Values>(bound)), ...);
    }
    Query(const char* sql) : text(sql) {}

    [[nodiscard]] std::string for_log() const;
};

}  // namespace tvgate::data
