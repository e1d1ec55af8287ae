// Petrix: a payment service lists stations and follows their pumps ("columns").

#include "kit/pushes.h"
#include "ping.h"
#include "stations.h"
#include "unprovided.h"

namespace tvgate::plug::petrix {

class callback : public kit::StationPushes {
public:
    explicit callback(kit::PluginRoot& root) : StationPushes(root, Form::Either) {
        map("GET", "", &callback::not_provided);
    }

private:
    void not_provided() { answer_not_provided(context()); }
};

class version : public kit::SubApplication {
public:
    explicit version(kit::PluginRoot& root) : SubApplication(root, "/version") {
        map("GET", "", &version::get_version);
        map("GET", "/upstream", &version::not_provided);
    }

private:
    void get_version() { context().answer_json(200, {{"apiVersion", plugin().apiProtocolVer()}}); }
    void not_provided() { answer_not_provided(context()); }
};

class proxyPetrixApi : public kit::PluginRoot {
public:
    explicit proxyPetrixApi(const Host& host) : PluginRoot(host, {"PETRIX", "Платежи PETRIX (ВЕЛТОРА)", "0.2.4"}) {
        mount("/orders", attach<orders>("/order", *this));
        attach<stations>("/stations", *this);
        attach<ping>("/ping", *this);
        attach<prices>("/prices", *this);
        attach<balance>("/balance", *this);
        attach<callback>("/callback", *this);
        mount("/version", attach<version>("/health", *this));
    }

    [[nodiscard]] static std::string defaultContractId() { return "default"; }
};

}  // namespace tvgate::plug::petrix

TVGATE_PLUGIN(tvgate::plug::petrix::proxyPetrixApi)
