#include "posts.h"

#include <thread>

#include "common/log.h"
#include "kit/transfer.h"

namespace tvgate::plug::nvgoods {
namespace {

using namespace common::_js;

http::IpFamily ip_family(int ip_protocol) {
    switch (ip_protocol) {
        case 4:
            return http::IpFamily::V4;
        case 6:
            return http::IpFamily::V6;
        default:
            return http::IpFamily::Any;
    }
}

http::Request request_of(const std::string& url, const Json& parameters, http::Fields headers) {
    std::erase_if(headers, [](const auto& header) { return header.second.empty(); });
    headers.emplace_back("Content-Type", "application/json");
    const auto& data = find(parameters, "data");
    const int timeout = _json_int_value(parameters, "SendTimeout", 10);
    return {.method = http::Method::Post,
            .url = url,
            .headers = std::move(headers),
            .body = data.is_null() ? "{}" : dump(data),
            .timeout = timeout == 0 ? http::kNoTimeLimit : std::chrono::seconds(timeout),
            .ip_family = ip_family(_json_int_value(parameters, "ip_protocol", 0))};
}

Posted post_json(const std::string& url, const Json& parameters, const std::string& keys,
                 const std::string& request_id) {
    if (url.empty()) {
        return {.status = 503};
    }
    const common::log::Channel log(_json_str_value(parameters, "logger", "NVGOODS/forward"));
    const auto request = request_of(url, parameters, {{"X-API-Key", keys}, {"X-Request-ID", request_id}});
    log.debug("Перенаправление запроса : DATA ['{}'] len={} URL='{}'", request.body, request.body.size(), url);

    const auto answer = http::send(request);
    Posted posted{.status = answer.status, .answer = parse(answer.body).value_or(Json())};
    if (answer.failure == http::Answer::Failure::NotStarted) {
        posted.status = 500;
        posted.error = "Ошибка инициализации блока перенаправления (curl)";
        log.debug("{}: curl_easy_init() [X-Request-ID:'{}']", posted.error, request_id);
    } else if (answer.failure == http::Answer::Failure::Transfer) {
        posted.status = 502;
        posted.error = "Ошибка перенаправления запроса :" + answer.error_text;
        log.debug("Ошибка перенаправления запроса : curle_easy_perform() err={} descr={}", answer.error_code,
                  answer.error_text);
    } else {
        log.debug("Получен ответ на перенаправление запроса : [HTTP/{}]", answer.status);
    }
    return posted;
}

int first_setting(const SettingsChain& chain, std::initializer_list<std::string> names, bool (*is_set)(int),
                  int unset) {
    for (const auto& name : names) {
        for (const auto* block : chain.blocks) {
            if (const int value = _json_int_value(*block, name, unset); is_set(value)) {
                return value;
            }
        }
    }
    return unset;
}

}  // namespace

Posted __forward_post_json(const std::string& url, const Json& parameters) {
    auto keys = _json_str_value(parameters, "data.apikey");
    for (const auto* path : {"data.proxykey", "data.nodekey", "data.nodeapikey"}) {
        if (const auto key = _json_str_value(parameters, path); !key.empty()) {
            keys += "," + key;
        }
    }
    return post_json(url, parameters, keys, _json_str_value(parameters, "x-request-id"));
}

Posted __upstream_post_json(const std::string& url, const Json& parameters) {
    return post_json(url, parameters, _json_str_value(parameters, "headers.X-API-Key"),
                     _json_str_value(parameters, "headers.X-Request-ID"));
}

int SettingsChain::amount(std::initializer_list<std::string> names, int fallback) const {
    const auto is_set = [](int value) { return value >= 0; };
    const int found = first_setting(*this, names, is_set, -1);
    return is_set(found) ? found : fallback;
}

int SettingsChain::choice(std::initializer_list<std::string> names) const {
    const auto is_set = [](int value) { return value != 0; };
    return first_setting(*this, names, is_set, 0);
}

Json SendPlan::parameters(const std::string& logger, Json data) const {
    return {
        {"logger", logger}, {"SendTimeout", timeout_seconds}, {"ip_protocol", ip_protocol}, {"data", std::move(data)}};
}

std::string SendPlan::counter(int attempt) const {
    return fmt::format(" [{}/{}]", attempt, attempts);
}

Posted SendPlan::run(const std::function<Posted(int)>& post, const std::function<void(int)>& after_pause) const {
    Posted last;
    for (int made = 0; made < attempts; ++made) {
        last = post(made + 1);
        if (last.status != 500 && last.status != 502) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::seconds(pause_seconds));
        if (after_pause) {
            after_pause(made + 1);
        }
    }
    return last;
}

}  // namespace tvgate::plug::nvgoods
