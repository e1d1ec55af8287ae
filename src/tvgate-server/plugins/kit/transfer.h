#pragma once

#include <chrono>
#include <string>

#include "common/proxy/http_client.h"
#include "kit/Exchange.h"

/// One request to a station or a partner, with its lines in the debug log.
namespace tvgate::plug::kit {

struct Reply {
    int status;        ///< The peer's, or the sender's own when the transfer failed.
    std::string text;  ///< The body, as far as it came.
};

/// How a plug-in posts JSON, and words it. The defaults are what most do.
struct Sender {
    enum class Peer { Station, Partner };

    const char* channel;  ///< The sub-path of its log channel.
    Peer peer = Peer::Station;
    int failure_status = 500;
    const char* failure_line_end = "[HTTP/500]";
    const char* before_status = " :";
    bool names_language = false;  ///< Sends "Content-language: ru".
    bool abridges_log = false;    ///< Logs only the beginning of a long body.

    [[nodiscard]] Reply post(const PluginRoot& plugin, const std::string& url, const Json& body,
                             std::chrono::seconds timeout, http::Fields headers = {}) const;
};

/// A GET with the `parameters` that are not empty as its query. A failed transfer gives 500, and
/// {"curlerr", "errInfo", "msg"} as the text.
Reply forward_get_request(const common::log::Channel& log, const std::string& url, const http::Fields& parameters,
                          std::chrono::seconds timeout);

}  // namespace tvgate::plug::kit
