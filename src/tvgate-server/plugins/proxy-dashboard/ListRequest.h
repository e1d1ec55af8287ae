#pragma once

#include <string>

#include "Resource.h"

namespace tvgate::plug::dashboard {

constexpr int kDefaultPageSize = 100;

/// The argument of a list function, read from a GET's query or from a POST's body. Both are flat, with names such as
/// "sort[field]"; the result is nested. It always has the page, the limit and the sorting.
class ListRequest {
public:
    ListRequest(const Exchange& call, const std::string& default_sort_field);

    /// Takes "group[name]" over as a text, unless that is empty.
    void add_text(const char* group, const char* name, const std::string& fallback = {});
    /// Takes "filters[name]" over when it is an array, which only a POST can give.
    void add_list_filter(const char* name);

    [[nodiscard]] const Json& json() const { return request_; }

private:
    [[nodiscard]] int positive(const char* name, int fallback) const;
    [[nodiscard]] bool sort_order(const Exchange& call) const;

    Json given_;
    Json request_;
};

/// `field` when it is a plain column name, with one qualifier at most; else `fallback`. The operator's list functions
/// may well paste it into their SQL.
std::string sort_column(const std::string& field, const std::string& fallback);

}  // namespace tvgate::plug::dashboard
