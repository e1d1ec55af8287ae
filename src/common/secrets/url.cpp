#include "common/secrets/url.h"

#include <algorithm>
#include <memory>
#include <string>

#include <curl/curl.h>

#include "common/percent.h"
#include "common/secrets.h"
#include "common/secrets/search.h"

namespace common::secrets {
namespace internal {

std::optional<Span> url_password(std::string_view text, std::size_t authority) {
    // One pass to the authority's end, past the first ':' and up to the last '@'.
    constexpr Bytes kEnds("/?#\" \t\r\n");
    constexpr Bytes kTelling(":@/?#\" \t\r\n");
    auto colon = npos;
    auto last_at = npos;
    auto at = std::min(authority, text.size());
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (!kTelling.has(c)) {
            continue;
        }
        if (kEnds.has(c)) {
            break;
        }
        if (c == '@') {
            last_at = at;
        } else if (colon == npos) {
            colon = at;
        }
    }
    examine(at - std::min(authority, at) + 1);
    if (last_at == npos || colon == npos || colon > last_at) {
        return std::nullopt;
    }
    return Span{colon + 1, last_at};
}

}  // namespace internal

namespace {

/// The password of an address as its userinfo reads: from the first ':' to the last '@' of its authority, whatever
/// else the authority holds.
std::optional<std::string_view> userinfo_password(std::string_view url) {
    const auto scheme = url.find("://");
    const auto begin = scheme == internal::npos ? 0 : scheme + 3;
    const auto authority = url.substr(begin, url.find_first_of("/?#", begin) - begin);
    const auto userinfo = authority.substr(0, std::min(authority.rfind('@'), authority.size()));
    const auto colon = userinfo.find(':');
    if (userinfo.size() == authority.size() || colon == internal::npos) {
        return std::nullopt;
    }
    return userinfo.substr(colon + 1);
}

/// The password as the HTTP client reads the address, as written and decoded, where it takes the address at all.
void remember_as_the_client_reads(const std::string& url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> read(curl_url(), curl_url_cleanup);
    if (read == nullptr ||
        curl_url_set(read.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return;
    }
    for (const unsigned flags : {0U, static_cast<unsigned>(CURLU_URLDECODE)}) {
        char* password = nullptr;
        if (curl_url_get(read.get(), CURLUPART_PASSWORD, &password, flags) == CURLUE_OK && password != nullptr) {
            remember(password);
        }
        curl_free(password);
    }
}

}  // namespace

void remember_url(std::string_view url) {
    // As the sync and a station's address store it, without blanks about it.
    constexpr std::string_view kBlanks = " \t\r\n\f\v";
    const auto first = url.find_first_not_of(kBlanks);
    const auto trimmed =
        first == internal::npos ? std::string_view() : url.substr(first, url.find_last_not_of(kBlanks) + 1 - first);
    if (const auto password = userinfo_password(trimmed)) {
        remember(*password);
        remember(common::percent::decoded(*password, common::percent::Plus::Itself));
    }
    remember_as_the_client_reads(trimmed.find("://") == internal::npos ? "http://" + std::string(trimmed)
                                                                       : std::string(trimmed));
}

}  // namespace common::secrets
