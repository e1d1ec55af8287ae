#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tvgate-server/PluginApi.h"

namespace tvgate::plug {

/// Owns a root application's plug-ins and their libraries. Every plug-in is released before any library is closed.
class PluginLoader {
public:
    PluginLoader();
    ~PluginLoader();

    /// Loads one library and keeps its plug-in. Throws `common::except::Exception`.
    void loadPlugins(const std::string& path, tvgate_server& server, data::DataControlInterface& db,
                     forwarder::DataForwarder& forwarder, jobs::DataJobber& jobber, web::service& service,
                     common::Json& settings);

    /// Null while none is loaded.
    [[nodiscard]] PluginApi* lastLoaded() const;
    /// In the order of loading.
    [[nodiscard]] std::vector<PluginApi*> getPlugins() const;

private:
    struct PluginLoaderImpl;
    std::unique_ptr<PluginLoaderImpl> impl_;
};

}  // namespace tvgate::plug
