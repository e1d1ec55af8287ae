#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "kit/transfer.h"

/// The bounded send loop: the same POST again and again, until it is accepted or the attempts are used up.
namespace tvgate::plug::kit {

struct SendSettings {
    std::chrono::seconds timeout{10};  ///< For each attempt.
    int attempts = 1;
    std::chrono::seconds pause{1};  ///< Before every attempt but the first.

    /// These settings, with the members `prefix` + "send_timeout", "send_attempts" and "send_pause" of `params` on
    /// top. A timeout below 1 is ignored and a negative pause is 0; 0 attempts stay, and mean "send nothing".
    [[nodiscard]] SendSettings overridden_by(const Json& params, std::string_view prefix) const;
    /// For a call in which sending nothing would pass for success.
    [[nodiscard]] SendSettings at_least_once() const;
};

/// Runs `attempt` until it returns true or the attempts are used up. It gets its counter for the log: " [2/5]".
void repeat(const SendSettings& settings, const std::function<bool(const std::string& counter)>& attempt);

/// A loop's log lines, as formats of {label}, {url} and {counter}; with {body} in `data` and {status} in `answered`.
struct LoopLines {
    const char* sending;
    const char* answered;
    const char* data = "Data : [ {body} ] [URL='{url}']{counter}";
};

constexpr bool only_200(int status) {
    return status == 200;
}

/// One message, and all that the loop needs to get it across.
struct Delivery {
    Sender sender;
    std::string url;
    const Json& body;
    http::Fields headers{};
    SendSettings settings;
    bool (*accepts)(int status) = only_200;
    const char* channel;  ///< The sub-path of the log channel for `lines`.
    LoopLines lines;
    std::string label;
    /// Asked before each attempt, with its counter. True ends the loop with the status `kCalledOff`.
    std::function<bool(const std::string& counter)> called_off{};
    /// Each attempt starts the answer anew as {}, so the outcome has the last attempt's body, or {} for none.
    bool answer_of_last_attempt = false;
};

constexpr int kCalledOff = 202;

struct Outcome {
    int status = 200;  ///< Of the last attempt; 200 when none was made.
    /// The last body that was not empty; {} for one that is no JSON; null when there was none (but see
    /// `Delivery::answer_of_last_attempt`).
    Json answer;
};

Outcome deliver(const PluginRoot& plugin, const Delivery& delivery);

}  // namespace tvgate::plug::kit
