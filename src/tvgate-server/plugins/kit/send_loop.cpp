#include "kit/send_loop.h"

#include <algorithm>
#include <thread>

namespace tvgate::plug::kit {

using common::log::Level;
using std::chrono::seconds;

SendSettings SendSettings::overridden_by(const Json& params, std::string_view prefix) const {
    const auto setting = [&](const char* name, long fallback) {
        return common::_js::_json_int_value(params, fmt::format("{}{}", prefix, name), static_cast<int>(fallback));
    };
    const int given_timeout = setting("send_timeout", 0);
    return {.timeout = given_timeout < 1 ? timeout : seconds(given_timeout),
            .attempts = setting("send_attempts", attempts),
            .pause = seconds(std::max(setting("send_pause", pause.count()), 0))};
}

SendSettings SendSettings::at_least_once() const {
    return {.timeout = timeout, .attempts = std::max(attempts, 1), .pause = pause};
}

void repeat(const SendSettings& settings, const std::function<bool(const std::string&)>& attempt) {
    for (int made = 0; made < settings.attempts; ++made) {
        if (made > 0) {
            std::this_thread::sleep_for(settings.pause);
        }
        if (attempt(fmt::format(" [{}/{}]", made + 1, settings.attempts))) {
            return;
        }
    }
}

Outcome deliver(const PluginRoot& plugin, const Delivery& delivery) {
    const auto log = plugin.channel(delivery.channel);
    Outcome outcome;
    const auto log_line = [&](Level level, const char* format, const std::string& counter) {
        if (common::log::enabled(level)) {
            log.write(level, "{}",
                      fmt::format(fmt::runtime(format), fmt::arg("label", delivery.label),
                                  fmt::arg("url", delivery.url), fmt::arg("counter", counter),
                                  fmt::arg("body", delivery.body), fmt::arg("status", outcome.status)));
        }
    };

    repeat(delivery.settings, [&](const std::string& counter) {
        if (delivery.answer_of_last_attempt) {
            outcome.answer = Json::object();
        }
        log_line(Level::info, delivery.lines.sending, counter);
        log_line(Level::debug, delivery.lines.data, counter);
        if (delivery.called_off && delivery.called_off(counter)) {
            outcome.status = kCalledOff;
            return true;
        }
        const auto reply =
            delivery.sender.post(plugin, delivery.url, delivery.body, delivery.settings.timeout, delivery.headers);
        outcome.status = reply.status;
        log_line(Level::info, delivery.lines.answered, counter);
        if (!reply.text.empty()) {
            outcome.answer = common::_js::parse(reply.text).value_or(Json::object());
        }
        return delivery.accepts(reply.status);
    });

    if (!outcome.answer.is_null()) {
        log.debug("Data : [ {} ]", outcome.answer);
    }
    return outcome;
}

}  // namespace tvgate::plug::kit
