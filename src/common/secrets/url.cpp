#include "common/secrets/url.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include <curl/curl.h>

#include "common/percent.h"
#include "common/secrets.h"
#include "common/secrets/search.h"

namespace common::secrets {
namespace internal {

std::optional<Span> userinfo_password(std::string_view text, std::size_t authority, const Bytes& ends) {
    // One pass to the address's end, past the first ':' and up to the last '@'.
    auto colon = npos;
    auto last_at = npos;
    auto at = std::min(authority, text.size());
    for (; at < text.size() && !ends.has(text[at]); ++at) {
        if (text[at] == '@') {
            last_at = at;
        } else if (text[at] == ':' && colon == npos) {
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

/// Where the authority of an address begins as its operator wrote it: after its scheme's "://", after a "//" that
/// stands for the scheme, or at the start of a host without a scheme.
std::size_t authority_of(std::string_view url) {
    constexpr internal::Bytes kScheme("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
    if (url.starts_with("//")) {
        return 2;
    }
    const auto scheme = url.find("://");
    const auto name = url.substr(0, scheme);
    const bool named = scheme != internal::npos && scheme > 0 &&
                       std::isalpha(static_cast<unsigned char>(url[0])) != 0 &&
                       std::ranges::all_of(name, [&](char c) { return kScheme.has(c); });
    return named ? scheme + 3 : 0;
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
    // To the last '@' of the whole address, past a '/', '?' or '#' that its password may hold as it was written. An '@'
    // in its path or query reads more than the password: what is hidden so need not be, and no password is shown.
    constexpr internal::Bytes kToItsEnd("");
    if (const auto span = internal::userinfo_password(trimmed, authority_of(trimmed), kToItsEnd)) {
        const auto password = trimmed.substr(span->begin, span->end - span->begin);
        remember(password);
        remember(common::percent::decoded(password, common::percent::Plus::Itself));
    }
    remember_as_the_client_reads(trimmed.find("://") == internal::npos ? "http://" + std::string(trimmed)
                                                                       : std::string(trimmed));
}

}  // namespace common::secrets
