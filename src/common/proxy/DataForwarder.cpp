#include "common/proxy/DataForwarder.h"

#include "common/exceptions.h"
#include "common/log.h"
#include "common/proxy/http_client.h"

namespace tvgate::forwarder {
namespace {

using common::Json;
using common::except::ExceptionHTTP;
using common::except::require;
using namespace common::_js;

const common::log::Channel kLog{"tvgate/forwarder"};

const http::Fields::value_type kJsonType{"Content-Type", "application/json"};

/// A POST to `url`, with the timeout of `settings`.
http::Request post_to(const std::string& url, const Json& settings) {
    require(!url.empty(), 503, "Не задан базовый URL сервиса");
    return {.method = http::Method::Post,
            .url = url,
            .timeout = std::chrono::seconds(_json_int_value(settings, "send_timeout", 10))};
}

http::Request post_described_by(const Json& request) {
    require(!request.is_null(), 400, "Не заданы параметры запроса");
    return post_to(_json_str_value(request, "url"), request);
}

void set_json_body(http::Request& request, const Json& data, const std::string& query) {
    request.body = dump(data);
    request.headers.push_back(kJsonType);
    if (!query.empty()) {
        request.url += "?" + query;
    }
}

void log_sending(const std::string& url, const std::string& json) {
    kLog.debug("Отправка запроса endpoint={} postdata={} length={}", url, json, json.size());
}

void refuse_failure(const http::Answer& answer) {
    if (answer.failure == http::Answer::Failure::NotStarted) {
        kLog.debug("Ошибка инициализации запроса вызов request curl_easy_init()");
        throw ExceptionHTTP("Ошибка инициализации запроса", 500);
    }
    if (answer.failure == http::Answer::Failure::Transfer) {
        kLog.debug("Ошибка отправки запроса: вызов curle_easy_perform() err={} descr={}", answer.error_code,
                   answer.error_text);
        throw ExceptionHTTP("Ошибка отправки запроса", 502);
    }
}

/// Sends the request that `prepare` makes; any refusal on the way becomes the error answer.
template <typename Prepare>
int forward(std::string& response, Prepare prepare) {
    http::Answer answer;
    answer.error_code = 2;  // What libcurl calls a transfer that never began.
    answer.error_text = "Failed initialization";
    try {
        answer = http::send(prepare());
        refuse_failure(answer);
        kLog.debug("Получен ответ на запрос :{}", answer.status);
        response = std::move(answer.body);
        return answer.status;
    } catch (const ExceptionHTTP& failure) {
        kLog.error("{}", failure.what());
        response = dump({{"curlerr", answer.error_code}, {"errInfo", answer.error_text}, {"msg", failure.what()}});
        return failure.response_code();
    }
}

}  // namespace

int DataForwarder::send_request(const std::string& url, const Json& send_arguments, const std::string& query,
                                const Json& data, std::string& response) const {
    return forward(response, [&] {
        auto request = post_to(url, send_arguments);
        request.headers.emplace_back("Content-language", "ru");
        if (data.is_null()) {
            request.body = query;
        } else {
            set_json_body(request, data, query);
        }
        log_sending(request.url, data.is_null() ? "" : request.body);
        return request;
    });
}

int DataForwarder::post_json(const Json& request, std::string& response) const {
    return forward(response, [&] {
        auto post = post_described_by(request);
        require(!find(request, "data").is_null(), 400, "Отсутствуют POST-данные");
        set_json_body(post, find(request, "data"), _json_str_value(request, "args"));
        log_sending(post.url, post.body);
        return post;
    });
}

int DataForwarder::post_simple(const Json& request, std::string& response) const {
    return forward(response, [&] {
        auto post = post_described_by(request);
        post.body = strict_str(request, "args");
        post.method = post.body.empty() ? http::Method::Get : http::Method::Post;
        kLog.debug("Отправка запроса endpoint={} postdata={}", post.url, post.body);
        return post;
    });
}

}  // namespace tvgate::forwarder
