#pragma once

#include <string>

#include "tvgate-server/PluginApi.h"

namespace tvgate::plug {

/// One plug-in library, open for as long as this lives.
class DynamicLoader {
public:
    DynamicLoader() = default;
    DynamicLoader(const DynamicLoader&) = delete;
    DynamicLoader& operator=(const DynamicLoader&) = delete;
    virtual ~DynamicLoader();

    /// Opens the library and has it make its plug-in. Logs a failure and returns null.
    virtual PluginApi* allocatePlugin(const std::string& path, tvgate_server& server, data::DataControlInterface& db,
                                      forwarder::DataForwarder& forwarder, jobs::DataJobber& jobber,
                                      web::service& service, common::Json& settings);
    virtual void deallocatePlugin(PluginApi* plugin);

    static std::string GetPluginAllocationName() { return "AllocPlugin"; }
    static std::string GetPluginDeallocationName() { return "DeallocPlugin"; }

private:
    void* library_ = nullptr;
};

/// Hands a plug-in back to the library that made it.
class PluginDeleter {
public:
    explicit PluginDeleter(DynamicLoader& loader) : loader_(&loader) {}

    void operator()(PluginApi* plugin) const { loader_->deallocatePlugin(plugin); }

private:
    DynamicLoader* loader_;
};

}  // namespace tvgate::plug
