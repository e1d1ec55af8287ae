#include "common/secrets/url.h"

#include <algorithm>
#include <memory>
#include <string>

#include <curl/curl.h>

#include "common/secrets.h"
#include "common/secrets/budget.h"
#include "common/secrets/escapes.h"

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

void remember_url(std::string_view url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> read(curl_url(), curl_url_cleanup);
    const auto whole = url.find("://") == internal::npos ? "http://" + std::string(url) : std::string(url);
    if (read == nullptr ||
        curl_url_set(read.get(), CURLUPART_URL, whole.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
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

void remember_url_password(std::string_view text) {
    using internal::npos;
    constexpr std::string_view kScheme = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.";
    for (auto scheme = text.find("://"); scheme != npos; scheme = text.find("://", scheme + 3)) {
        if (const auto password = internal::url_password(text, scheme + 3)) {
            const auto written = text.substr(password->begin, password->end - password->begin);
            remember(written);
            remember(internal::percent_decoded(written));
        }
        const auto begin = text.substr(0, scheme).find_last_not_of(kScheme) + 1;  // npos + 1 is 0
        // The scheme and the authority are all that a password needs, and what lies past them may be long.
        remember_url(text.substr(begin, internal::end_of(text, scheme + 3, internal::Bytes("/?# \t\r\n")) - begin));
    }
}

}  // namespace common::secrets
