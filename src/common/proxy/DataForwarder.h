#pragma once

#include <string>

#include "common/json.h"

namespace tvgate::forwarder {

/// General-purpose senders, which the server hands to every plug-in. Each sends one request and returns the peer's
/// status, with its body in `response`; or a status of its own, with {"curlerr", "errInfo", "msg"}. None throws.
class DataForwarder {
public:
    /// Posts `data` as JSON, with `query` in the URL; without data, posts `query` as the form.
    int send_request(const std::string& url, const common::Json& send_arguments, const std::string& query,
                     const common::Json& data, std::string& response) const;
    /// Posts the "data" of `request` as JSON to its "url", with its "args" as the query.
    int post_json(const common::Json& request, std::string& response) const;
    /// Posts the "args" of `request` as the form to its "url"; without them, gets that URL.
    int post_simple(const common::Json& request, std::string& response) const;
};

}  // namespace tvgate::forwarder
