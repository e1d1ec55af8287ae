#pragma once

#include <cstdint>

#include "common/json.h"
#include "common/proxy/DataControlInterface.h"
#include "common/proxy/DataForwarder.h"
#include "common/proxy/DataJobber.h"
#include "web/application.h"

namespace tvgate {

class tvgate_server;

namespace plug {

struct ApiVersion {
    std::int32_t major;
    std::int32_t minor;
};

/// A plug-in's root application. The server makes one for each of its own root applications, which outlives it.
class PluginApi : public web::application {
public:
    PluginApi(tvgate_server& server, data::DataControlInterface& db, forwarder::DataForwarder& forwarder,
              jobs::DataJobber& jobber, web::service& service, common::Json& /*settings*/)
        : web::application(service), server_(server), db_(db), forwarder_(forwarder), jobber_(jobber) {}

    [[nodiscard]] virtual ApiVersion apiVersion() const = 0;
    /// Must equal the `api` of the plug-in's row in `_plugins`, in any case.
    [[nodiscard]] virtual const char* apiName() const = 0;
    [[nodiscard]] virtual const char* apiDescr() const = 0;
    [[nodiscard]] virtual const char* apiKey() const = 0;
    /// The handler of the plug-in's own path.
    virtual void api_call() = 0;
    virtual data::DataControlInterface& db() = 0;
    virtual forwarder::DataForwarder& forwarder() = 0;
    virtual jobs::DataJobber& jobber() = 0;

protected:
    tvgate_server& server_;
    data::DataControlInterface& db_;
    tvgate::forwarder::DataForwarder& forwarder_;
    jobs::DataJobber& jobber_;
};

}  // namespace plug
}  // namespace tvgate

/// What every plug-in library exports. `TVGATE_PLUGIN` defines both.
extern "C" {
[[gnu::visibility("default")]] tvgate::plug::PluginApi* AllocPlugin(tvgate::tvgate_server& server,
                                                                    tvgate::data::DataControlInterface& db,
                                                                    tvgate::forwarder::DataForwarder& forwarder,
                                                                    tvgate::jobs::DataJobber& jobber,
                                                                    web::service& service, common::Json& settings);
[[gnu::visibility("default")]] void DeallocPlugin(tvgate::plug::PluginApi* plugin);
}

namespace tvgate::plug {

/// The arguments of `AllocPlugin`, as one.
struct Host {
    tvgate_server& server;
    data::DataControlInterface& db;
    forwarder::DataForwarder& forwarder;
    jobs::DataJobber& jobber;
    web::service& service;
    common::Json& settings;
};

}  // namespace tvgate::plug

/// Makes `Root`, a `PluginApi` that is constructed from a `Host`, the plug-in of this library.
#define TVGATE_PLUGIN(Root)                                                                                     \
    tvgate::plug::PluginApi* AllocPlugin(tvgate::tvgate_server& server, tvgate::data::DataControlInterface& db, \
                                         tvgate::forwarder::DataForwarder& forwarder,                           \
                                         tvgate::jobs::DataJobber& jobber, web::service& service,               \
                                         common::Json& settings) {                                              \
        return new Root(tvgate::plug::Host{server, db, forwarder, jobber, service, settings});                  \
    }                                                                                                           \
    void DeallocPlugin(tvgate::plug::PluginApi* plugin) {                                                       \
        delete plugin;                                                                                          \
    }
