#pragma once

#include <string>
#include <string_view>

#include "common/exceptions.h"
#include "kit/Exchange.h"

namespace tvgate::plug::kit {

/// What a step throws to refuse the request: a text and a status. A plug-in whose refusals carry more derives its own.
using Refusal = common::except::ExceptionHTTP;

/// The base of everything that a plug-in's root attaches.
class SubApplication : public web::application {
public:
    /// `own_path` is where the root attaches it, for `url`.
    explicit SubApplication(PluginRoot& root, const char* own_path = "")
        : web::application(root.service()), plugin_(root), own_path_(own_path) {}

    /// Its address below the server's root URL.
    [[nodiscard]] std::string url(const std::string& name = {}) const {
        return plugin_.server().root("") + own_path_ + (name.empty() ? "" : "/" + name);
    }

protected:
    [[nodiscard]] PluginRoot& plugin() const { return plugin_; }

    /// The frame of a handler: runs `steps(call)`, and `refused(call, refusal)` if one of them throws a `Thrown`.
    /// Any other exception is a fault, which the server logs and answers with 500.
    template <typename Thrown = Refusal, typename Steps, typename Refused>
    void serve(std::string_view log_sub_path, Steps steps, Refused refused) {
        Exchange call(plugin_, context(), log_sub_path);
        try {
            steps(call);
        } catch (const Thrown& refusal) {
            refused(call, refusal);
        }
    }

    /// The same, for a handler whose refusal is its text in the log and a bare status.
    template <typename Steps>
    void serve(std::string_view log_sub_path, Steps steps) {
        serve(log_sub_path, steps, [](Exchange& call, const Refusal& refusal) {
            call.log.error("{}", refusal.what());
            call.answer(refusal.response_code());
        });
    }

    /// For a sub-application's own path, where there is nothing to serve.
    void default_response() { context().answer(503); }

private:
    PluginRoot& plugin_;
    const char* own_path_;
};

}  // namespace tvgate::plug::kit
