#include "web/context.h"

#include "common/text.h"

namespace web {

void response::set_header(std::string_view name, std::string_view value) {
    std::erase_if(headers, [&](const auto& header) { return common::_str::str_ignoreCase_cmp(header.first, name); });
    headers.emplace_back(name, value);
}

void context::complete_response() {
    if (const auto send = std::exchange(send_, nullptr)) {
        send(response_);
    }
}

void context::answer(int status, std::string body) {
    response_.status = status;
    response_.body = std::move(body);
    complete_response();
}

void context::answer_json(int status, const common::Json& body) {
    response_.content_type = "application/json";
    answer(status, common::_js::dump(body));
}

}  // namespace web
