#include "web/application.h"

#include <algorithm>

#include <boost/regex.hpp>

#include "common/text.h"

namespace web {

application::~application() = default;

void application::main(web::context& call, std::string_view path) {
    context_ = &call;
    for (const auto& [methods, match, serve] : routes_) {
        if (!methods.empty() && std::ranges::find(methods, call.request().method()) == methods.end()) {
            continue;
        }
        if (const auto groups = match(path)) {
            serve(*groups);
            return;
        }
    }
    call.answer(404);
}

void application::mount(std::string prefix, application& child) {
    auto below = [prefix = std::move(prefix)](std::string_view path) -> std::optional<captures> {
        if (!path.starts_with(prefix) || (path.size() > prefix.size() && path[prefix.size()] != '/')) {
            return std::nullopt;
        }
        return captures{std::string(path.substr(prefix.size()))};
    };
    add(any_method, std::move(below), [this, &child](const captures& rest) { child.main(context(), rest.front()); });
}

application::matcher application::exactly(std::string path) {
    return [wanted = std::move(path)](std::string_view given) {
        return given == wanted ? std::optional(captures{}) : std::nullopt;
    };
}

application::matcher application::matching(const pattern& path) {
    return [expression = boost::regex(path.expression)](std::string_view given) -> std::optional<captures> {
        boost::cmatch match;
        if (!boost::regex_match(given.data(), given.data() + given.size(), match, expression)) {
            return std::nullopt;
        }
        return captures(match.begin() + 1, match.end());
    };
}

void application::add(std::string_view methods, matcher match, action serve) {
    routes_.push_back({common::_str::split(std::string(methods), '|'), std::move(match), std::move(serve)});
}

}  // namespace web
