#include "proxyKerovaApi.h"

#include "auth.h"
#include "kit/pushes.h"
#include "kit/version.h"
#include "petrol_stations.h"
#include "refueling.h"

namespace tvgate::plug::kerova {

using kit::version;

class ping : public kit::SubApplication {
public:
    explicit ping(kit::PluginRoot& root) : SubApplication(root, "/ping") {
        map("GET", "", &ping::get_ping);
        map("GET", "/l3", &ping::get_l3_ping);
    }

private:
    void get_ping() { default_response(); }
    void get_l3_ping() { context().answer(200); }
};

class callback : public kit::StationPushes {
public:
    explicit callback(kit::PluginRoot& root) : StationPushes(root, Form::Object) {
        map(web::any_method, "", &callback::default_response);
    }
};

proxyKerovaApi::proxyKerovaApi(const Host& host)
    : PluginRoot(host, {"KEROVA", "Топливные карты КЕРОВА CARD", "5.0.0"}) {
    attach<auth>("/auth", *this);
    attach<petrol_stations>("/petrol-stations", *this);
    attach<version>("/version", *this);
    attach<ping>("/ping", *this);
    mount("/order", attach<refueling>("/refueling", *this));
    attach<callback>("/callback", *this);
}

}  // namespace tvgate::plug::kerova

TVGATE_PLUGIN(tvgate::plug::kerova::proxyKerovaApi)
