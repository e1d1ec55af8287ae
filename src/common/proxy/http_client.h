#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The gateway's one HTTP client: a blocking call, on a connection of its own, to an http or https URL.
namespace tvgate::http {

constexpr std::chrono::seconds kDefaultTimeout{10};
constexpr auto kNoTimeLimit = std::chrono::seconds::max();

struct TlsSettings {
    bool verify = true;
    std::string ca_file;  ///< A private CA, trusted besides the system's.
};

/// Call it once, before any thread sends.
void configure(TlsSettings settings);

using Fields = std::vector<std::pair<std::string, std::string>>;

enum class Method { Get, Post };
enum class IpFamily { Any, V4, V6 };

struct Request {
    Method method = Method::Get;
    std::string url;   ///< Used as it stands: see `encode` and `with_query`.
    Fields headers{};  ///< One whose value holds a control character is left out.
    std::string body{};
    std::chrono::seconds timeout = kDefaultTimeout;  ///< For the whole call, redirects included; below 1: the default.
    IpFamily ip_family = IpFamily::Any;
};

struct Answer {
    enum class Failure { None, NotStarted, Transfer };

    Failure failure = Failure::None;
    int status = 0;      ///< Whatever the peer answered; 0 after a failure.
    std::string body;    ///< After a failure, what had arrived by then.
    int error_code = 0;  ///< libcurl's, with its text.
    std::string error_text;
};

/// Sends the request once; follows up to 10 redirects.
Answer send(const Request& request);

/// Percent-encodes all but unreserved characters and those in `keep`.
std::string encode(std::string_view text, std::string_view keep = "");

/// `url` with a query of the parameters that are not empty, encoded. Commas stay, since key lists are made of them.
std::string with_query(std::string url, const Fields& parameters);

}  // namespace tvgate::http
