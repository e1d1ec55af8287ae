#include "ListRequest.h"

#include <algorithm>
#include <array>

#include "common/text.h"

namespace tvgate::plug::dashboard {
namespace {

using namespace common::_js;

/// The query as a body would have it; an empty parameter counts as missing.
Json query_members(const Exchange& call) {
    auto members = Json::object();
    for (const auto& [name, value] : call.request().query()) {
        if (!value.empty()) {
            members.emplace(name, value);
        }
    }
    return members;
}

bool is_identifier(std::string_view name) {
    const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    return !name.empty() && is_letter(name.front()) &&
           std::ranges::all_of(name, [&](char c) { return is_letter(c) || (c >= '0' && c <= '9'); });
}

}  // namespace

ListRequest::ListRequest(const Exchange& call, const std::string& default_sort_field)
    : given_(call.request().method() == "POST" ? posted_request(call) : query_members(call)) {
    request_["page"] = positive("page", 1);
    request_["limit"] = positive("limit", kDefaultPageSize);
    request_["sort"]["order"] = sort_order(call);
    if (const auto field = _json_str_value(given_, "sort[field]", default_sort_field); !field.empty()) {
        request_["sort"]["field"] = sort_column(field, default_sort_field);
    }
}

void ListRequest::add_text(const char* group, const char* name, const std::string& fallback) {
    if (auto text = _json_str_value(given_, fmt::format("{}[{}]", group, name), fallback); !text.empty()) {
        request_[group][name] = std::move(text);
    }
}

void ListRequest::add_list_filter(const char* name) {
    if (const auto& values = find(given_, fmt::format("filters[{}]", name)); values.is_array()) {
        request_["filters"][name] = values;
    }
}

int ListRequest::positive(const char* name, int fallback) const {
    const int number = _json_int_value(given_, name, fallback);
    return number < 1 ? fallback : number;
}

bool ListRequest::sort_order(const Exchange& call) const {
    if (call.request().method() == "POST") {
        return _json_bool_value(given_, "sort[order]", true);
    }
    const auto word = common::_str::lower_cased(call.query("sort[order]"));
    const bool order = std::ranges::none_of(std::array{"no", "false", "off", "disable", "0"},
                                            [&](const char* no) { return word.starts_with(no); });
    call.log.debug("desc = '{}' res='{:d}'", word, order);
    return order;
}

std::string sort_column(const std::string& field, const std::string& fallback) {
    const auto names = common::_str::split(field, std::string("."));
    return !names.empty() && names.size() <= 2 && std::ranges::all_of(names, is_identifier) ? field : fallback;
}

}  // namespace tvgate::plug::dashboard
