#pragma once

#include <functional>
#include <string>

#include "kit/SubApplication.h"

namespace tvgate::plug::dashboard {

using common::Json;
using kit::Exchange;

/// The base of the console's sub-applications.
class Resource : public kit::SubApplication {
public:
    using SubApplication::SubApplication;

protected:
    using Steps = std::function<Json(Exchange&)>;

    /// Logs `opening`, and answers with what `steps` return, or with {"err", "msg"} when they refuse.
    void serve_anyone(const char* log_sub_path, const char* opening, const Steps& steps);
    /// The same, after the bearer check.
    void serve_user(const char* log_sub_path, const char* opening, const Steps& steps);
};

/// The request's token. Refuses with 401 without one.
std::string console_token(const Exchange& call);
/// The id of the enabled user who owns the token. Refuses with 401 when there is none.
std::string get_user_by_bearer(data::DataControlInterface& db, const std::string& token);
/// The bearer check: both of the above.
std::string console_user(Exchange& call);

/// The body; refuses one that is unreadable with 500, and JSON null with 400 and `when_null`.
Json required_body(const Exchange& call, const char* when_null);
/// The same, as the lists and filters word it.
Json posted_request(const Exchange& call);

/// What a database function gave: its array or object (an empty array for NULL), else null.
struct Selected {
    Json value;
    int count = 0;
};

/// Refuses with 500 when the query fails.
Selected select(Exchange& call, const data::Query& query, const char* failure_prefix = "");
/// The value alone; refuses with 404 when that is null.
Json select_value(Exchange& call, const data::Query& query);
/// Logs `request`, calls the function with it, and gives {"data": the result}.
Json data_from(Exchange& call, const char* function, const Json& request);

constexpr auto kNoData = "Данные  отсутствуют";

/// The current time, as the default end of an interval.
std::string now_text();

}  // namespace tvgate::plug::dashboard
