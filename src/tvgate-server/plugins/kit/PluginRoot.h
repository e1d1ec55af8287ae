#pragma once

#include <string>
#include <string_view>

#include "tvgate-server/PluginApi.h"
#include "tvgate-server/tvgate_server.h"

namespace tvgate::plug::kit {

/// Who a plug-in is.
struct Identity {
    const char* api_name;
    const char* description;
    const char* protocol_version;
    ApiVersion version{1, 0};
    bool page_names_protocol = true;
};

/// The base of a plug-in's root application: its identity, its log channels and the page at its own path.
/// A plug-in derives from it and attaches its sub-applications in its constructor.
class PluginRoot : public PluginApi {
public:
    PluginRoot(const Host& host, const Identity& identity);

    [[nodiscard]] ApiVersion apiVersion() const override { return identity_.version; }
    [[nodiscard]] const char* apiName() const override { return identity_.api_name; }
    [[nodiscard]] const char* apiDescr() const override { return identity_.description; }
    [[nodiscard]] const char* apiKey() const override { return ""; }
    [[nodiscard]] std::string apiProtocolVer() const { return identity_.protocol_version; }
    void api_call() override { default_response(); }
    data::DataControlInterface& db() override { return db_; }
    tvgate::forwarder::DataForwarder& forwarder() override { return forwarder_; }
    jobs::DataJobber& jobber() override { return jobber_; }

    [[nodiscard]] tvgate_server& server() const { return server_; }
    /// The name of a handler's log channel: "tvgate/NORVATA/ping".
    [[nodiscard]] std::string getLogId(std::string_view sub_path) const;
    [[nodiscard]] common::log::Channel channel(std::string_view sub_path) const;
    [[nodiscard]] std::string root(const std::string& name) const;
    /// Whether `key` is the server's node key, by which a station proves itself.
    [[nodiscard]] bool is_node_key(std::string_view key) const;

protected:
    /// The page that names the plug-in.
    void default_response();

private:
    Identity identity_;
};

}  // namespace tvgate::plug::kit
