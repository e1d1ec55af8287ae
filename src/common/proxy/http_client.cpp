#include "common/proxy/http_client.h"

#include <cctype>
#include <stdexcept>

#include <curl/curl.h>
#include <fmt/format.h>

#include "common/ptr.h"
#include "common/text.h"

namespace tvgate::http {
namespace {

using Handle = common::ptr::Owner<CURL, curl_easy_cleanup>;
using HeaderList = common::ptr::Owner<curl_slist, curl_slist_free_all>;

constexpr long kMaxRedirects = 10;
constexpr std::size_t kMaxAnswerBytes = std::size_t{256} << 20U;

TlsSettings tls;

/// Returning less than was given ends the transfer with an error.
std::size_t write_callback(const char* data, std::size_t size, std::size_t count, std::string* body) noexcept {
    const auto bytes = size * count;
    if (body->size() + bytes > kMaxAnswerBytes) {
        return 0;
    }
    try {
        body->append(data, bytes);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return bytes;
}

/// This thread's handle, with no option set; null when there is none to be had. A new one for every call would cost
/// more than a transfer on the local network does.
CURL* blank_handle() {
    thread_local Handle handle;
    if (handle) {
        curl_easy_reset(handle.get());
    } else {
        handle.reset(curl_easy_init());
    }
    return handle.get();
}

HeaderList header_list(const Fields& headers) {
    // Without this, libcurl waits for a "100 Continue" before it sends a large body.
    HeaderList list(curl_slist_append(nullptr, "Expect:"));
    for (const auto& [name, value] : headers) {
        if (list && !common::_str::has_control_character(value)) {
            curl_slist_append(list.get(), fmt::format("{}: {}", name, value).c_str());
        }
    }
    return list;
}

void set_tls_options(CURL* curl) {
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, tls.verify ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, tls.verify ? 2L : 0L);
    // The system's CAs come from their hashed folder; reading the bundle file would cost every call 18 ms.
    curl_easy_setopt(curl, CURLOPT_CAINFO, tls.ca_file.empty() ? nullptr : tls.ca_file.c_str());
}

void set_options(CURL* curl, const Request& request) {
    const auto timeout = request.timeout.count() < 1 ? kDefaultTimeout : request.timeout;
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout == kNoTimeLimit ? 0L : static_cast<long>(timeout.count()));
    if (request.ip_family != IpFamily::Any) {
        curl_easy_setopt(curl, CURLOPT_IPRESOLVE,
                         long{request.ip_family == IpFamily::V4 ? CURL_IPRESOLVE_V4 : CURL_IPRESOLVE_V6});
    }
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    // libcurl silently repeats a POST when a reused connection dies, which could fuel a car twice.
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    // A station's name may lead elsewhere by the next attempt.
    curl_easy_setopt(curl, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    if (request.method == Method::Post) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    }
    set_tls_options(curl);
}

void record_failure(Answer& answer, Answer::Failure failure, CURLcode code) {
    answer.failure = failure;
    answer.error_code = code;
    answer.error_text = curl_easy_strerror(code);
}

}  // namespace

void configure(TlsSettings settings) {
    if (const auto code = curl_global_init(CURL_GLOBAL_ALL); code != CURLE_OK) {
        throw std::runtime_error(fmt::format("Ошибка инициализации блока отправки: curl_global_init() err={} descr={}",
                                             static_cast<int>(code), curl_easy_strerror(code)));
    }
    tls = std::move(settings);
}

Answer send(const Request& request) {
    Answer answer;
    const auto headers = header_list(request.headers);
    CURL* curl = blank_handle();
    if (curl == nullptr || !headers) {
        record_failure(answer, Answer::Failure::NotStarted, CURLE_FAILED_INIT);
        return answer;
    }
    set_options(curl, request);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_callback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);

    if (const auto code = curl_easy_perform(curl); code != CURLE_OK) {
        record_failure(answer, Answer::Failure::Transfer, code);
        return answer;
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    answer.status = static_cast<int>(status);
    return answer;
}

std::string encode(std::string_view text, std::string_view keep) {
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte < 0x80 && std::isalnum(byte) != 0) ||
                           std::string_view("-._~").find(c) != std::string_view::npos ||
                           keep.find(c) != std::string_view::npos;
        if (plain) {
            encoded += c;
        } else {
            encoded += fmt::format("%{:02X}", byte);
        }
    }
    return encoded;
}

std::string with_query(std::string url, const Fields& parameters) {
    char separator = '?';
    for (const auto& [name, value] : parameters) {
        if (!value.empty()) {
            url += fmt::format("{}{}={}", std::exchange(separator, '&'), name, encode(value, ","));
        }
    }
    return url;
}

}  // namespace tvgate::http
