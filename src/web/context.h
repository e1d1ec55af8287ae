#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "web/request.h"

namespace web {

struct response {
    int status = 200;
    std::string content_type = "text/html; charset=utf-8";
    fields headers{};  ///< One whose value holds a control character is left out.
    std::string body{};

    /// Replaces a header of the same name.
    void set_header(std::string_view name, std::string_view value);
};

/// One request and its answer. A handler may answer early and go on working: the client does not wait for it.
class context {
public:
    using sender = std::function<void(const web::response&)>;

    context(web::request received, sender send) : request_(std::move(received)), send_(std::move(send)) {}

    [[nodiscard]] const web::request& request() const { return request_; }
    /// See `request::take_body`.
    std::string take_body() { return request_.take_body(); }
    web::response& response() { return response_; }

    /// Sends the response as it stands. Only the first answer counts.
    void complete_response();
    [[nodiscard]] bool answered() const { return !send_; }

    /// Completes the response with a status and a body as it is.
    void answer(int status, std::string body = {});
    /// Completes the response with a status and a body of the type "application/json".
    void answer_json(int status, const common::Json& body);

private:
    web::request request_;
    web::response response_;
    sender send_;
};

}  // namespace web
