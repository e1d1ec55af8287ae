#pragma once

#include <string>
#include <string_view>

#include "common/json.h"
#include "common/log.h"
#include "kit/PluginRoot.h"
#include "web/context.h"

namespace tvgate::plug::kit {

using common::Json;

/// A request body, read as JSON.
struct Body {
    enum Error : int { kNone = 0, kNotJson = 5, kEmpty = 42 };

    Json json;  ///< Null after an error, for the text "null", and for JSON with a number that no type holds.
    Error error = kNone;
};

Body from_raw_post_data(std::string_view raw);

/// One request to a plug-in, with all that its handler's steps need: the request, the answer, the log, the database.
class Exchange {
public:
    Exchange(PluginRoot& root, web::context& context, std::string_view log_sub_path)
        : plugin(root), db(root.db()), log(root.channel(log_sub_path)), context_(context) {}

    PluginRoot& plugin;
    data::DataControlInterface& db;
    const common::log::Channel log;

    [[nodiscard]] const web::request& request() const { return context_.request(); }
    [[nodiscard]] std::string query(std::string_view name) const { return request().get(name); }
    /// The query parameter, unless a POST has a form field of that name that is not empty.
    [[nodiscard]] std::string parameter(std::string_view name) const;
    [[nodiscard]] Body body() const { return from_raw_post_data(request().body()); }
    /// As `body`, with the text let go once it is read: a large body is then held once, as its tree.
    Body take_body() { return from_raw_post_data(context_.take_body()); }

    web::response& response() { return context_.response(); }
    void set_language_ru() { response().set_header("Content-Language", "ru"); }

    // The client has its answer at once, and the handler may go on. Only the first answer counts.

    void answer(int status, std::string body = {}) { context_.answer(status, std::move(body)); }
    void answer_json(int status, const Json& body) { context_.answer_json(status, body); }
    /// Without a body, and without its content type, when `body` is null.
    void answer_json_if_any(int status, const Json& body);
    [[nodiscard]] bool answered() const { return context_.answered(); }

private:
    web::context& context_;
};

}  // namespace tvgate::plug::kit
