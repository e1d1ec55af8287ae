#pragma once

#include <string>
#include <vector>

#include "common/PGConnection_Params.h"
#include "common/json.h"
#include "tvgate-server/PluginLoader.h"
#include "web/application.h"

namespace tvgate {

/// A row of the table `_plugins`.
struct modInfo {
    std::string api;
    std::string plugin;  ///< The library is "lib" + this + ".so".
    std::string path;
    std::string description;
};

/// The root of the URL tree. Each instance is self-contained, with its own database connections and plug-in objects,
/// and serves one request at a time, so nothing below it needs a lock.
///
/// Plug-ins do not link the server: they may call only what is inline here.
class tvgate_server : public web::application {
public:
    /// Never fails for want of a database or a plug-in: it then serves what it can.
    explicit tvgate_server(web::service& service);
    ~tvgate_server() override;

    void main(web::context& call, std::string_view path) override;
    [[nodiscard]] bool is_complete() const override { return pluginListRead; }

    /// The server's own key, by which stations and sync callers prove themselves. Empty when none is set.
    [[nodiscard]] const char* get_nodeKey() const { return nodeKey.c_str(); }
    [[nodiscard]] const char* get_dbProfilesPath() const { return dbProfilesPath.c_str(); }
    [[nodiscard]] const char* get_appName() const { return appName.c_str(); }
    data::DataControlInterface& db() { return dataControl; }
    plug::PluginLoader& loader() { return pluginLoader; }
    /// The status document: "database", and "plugins" with "loaded" and "list".
    [[nodiscard]] const common::Json& stat() const { return srvStatus; }
    [[nodiscard]] std::string root(const std::string& name) const {
        return rootUrl + "/" + (name.empty() ? defaultModule : name);
    }

    /// Seconds since the process began to serve.
    [[nodiscard]] long uptime() const;
    /// The row of an attached plug-in, by its API name in any case; null when there is none.
    [[nodiscard]] const modInfo* find_mod(const std::string& name) const;

    // Nothing is cached, so that a change in the database holds from the next request on: the getters log that they
    // found nothing and return null, and the setters keep nothing.

    [[nodiscard]] common::Json get_OrderInfoCache(const std::string& apikey, const std::string& order_id) const;
    [[nodiscard]] common::Json get_StationCfgCache(const std::string& key, const std::string& station_id) const;
    void set_OrderInfoCache(const common::Json& /*order*/) {}
    void set_StationCfgCache(const common::Json& /*config*/) {}

private:
    void default_response();
    void init_response();
    void unavailable_response();

    void open_database();
    void init_plugins();
    void load_plugin(common::Json& row);
    void attach_plugin(plug::PluginApi& plugin, const modInfo& module, common::Json& row);
    void log_readiness() const;

    std::string rootUrl;
    std::string defaultModule;
    std::string appName = "tvgate";
    std::string nodeKey;
    std::string modPath;
    std::string dbProfilesPath;
    common::db::PGConnection_Params dbParams;
    data::DataControlInterface dataControl;
    forwarder::DataForwarder dataForwarder;
    jobs::DataJobber dataJobber;
    /// After what the plug-ins refer to, so that they go first.
    plug::PluginLoader pluginLoader;
    std::vector<modInfo> modules;
    common::Json srvStatus;
    bool pluginListRead = false;
};

}  // namespace tvgate
