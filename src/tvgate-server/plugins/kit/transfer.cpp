#include "kit/transfer.h"

#include "common/secrets.h"

namespace tvgate::plug::kit {
namespace {

using Failure = http::Answer::Failure;

struct Wording {
    const char* not_started;
    const char* sending;
    const char* failed;
    const char* received;
};

constexpr Wording kToStation{"Ошибка инициализации блока перенаправления", "Перенаправление запроса",
                             "Ошибка перенаправления запроса", "Получен ответ на перенаправление запроса"};
constexpr Wording kToPartner{"Ошибка инициализации блока отправки", "Отправка запроса", "Ошибка передачи запроса",
                             "Получен ответ на передачу запроса"};

/// Masked before it is cut: the front half of a secret would no longer be recognised.
std::string abridged(const std::string& body) {
    constexpr std::size_t kLongestWhole = 4095;
    constexpr std::size_t kShown = 1024;
    return body.size() > kLongestWhole ? common::secrets::mask(body).substr(0, kShown) + " ..." : body;
}

Reply failed_get(const common::log::Channel& log, const char* text, Json details) {
    log.error("{}", text);
    details["msg"] = text;
    return {500, common::_js::dump(details)};
}

}  // namespace

Reply Sender::post(const PluginRoot& plugin, const std::string& url, const Json& body, std::chrono::seconds timeout,
                   http::Fields headers) const {
    const auto log = plugin.channel(channel);
    const auto& words = peer == Peer::Station ? kToStation : kToPartner;
    if (names_language) {
        headers.emplace_back("Content-language", "ru");
    }
    headers.emplace_back("Content-Type", "application/json");
    const http::Request request{.method = http::Method::Post,
                                .url = url,
                                .headers = std::move(headers),
                                .body = common::_js::dump(body),
                                .timeout = timeout};

    if (common::log::enabled(common::log::Level::debug)) {
        log.debug("{} : DATA ['{}'] len={} URL='{}'", words.sending,
                  abridges_log ? abridged(request.body) : request.body, request.body.size(), url);
    }
    auto answer = http::send(request);
    if (answer.failure == Failure::NotStarted) {
        log.debug("{}: curl_easy_init()", words.not_started);
        return {500, ""};
    }
    if (answer.failure == Failure::Transfer) {
        log.debug("{} : curle_easy_perform() err={} descr={}{}", words.failed, answer.error_code, answer.error_text,
                  failure_line_end);
        return {failure_status, std::move(answer.body)};
    }
    log.debug("{}{}[HTTP/{}]", words.received, before_status, answer.status);
    return {answer.status, std::move(answer.body)};
}

Reply forward_get_request(const common::log::Channel& log, const std::string& url, const http::Fields& parameters,
                          std::chrono::seconds timeout) {
    const http::Request request{.url = http::with_query(url, parameters), .timeout = timeout};
    log.debug("{} : URL='{}'", kToPartner.sending, request.url);
    auto answer = http::send(request);
    if (answer.failure == Failure::NotStarted) {
        log.debug("{}: вызов request curl_easy_init()", kToPartner.not_started);
        return failed_get(log, "Ошибка инициализации запроса перенаправления", {});
    }
    if (answer.failure == Failure::Transfer) {
        log.debug("{} : curle_easy_perform() err={} descr={}", kToPartner.failed, answer.error_code, answer.error_text);
        return failed_get(log, "Ошибка выполнения  перенаправления запроса",
                          {{"curlerr", answer.error_code}, {"errInfo", answer.error_text}});
    }
    log.debug("{} :[HTTP/{}]", kToPartner.received, answer.status);
    return {answer.status, std::move(answer.body)};
}

}  // namespace tvgate::plug::kit
