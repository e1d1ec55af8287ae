// Norvata: the back-end of an oil company's mobile application orders fuel and follows its orders.

#include "kit/pushes.h"
#include "kit/version.h"
#include "order.h"
#include "ping.h"
#include "price.h"
#include "station.h"

namespace tvgate::plug::norvata {

#ifdef NORVATA_DUMMY
constexpr kit::Identity kIdentity{"NORVATA-DUMMY", "Платежи Моб.приложение Норвата (подставной)", "0.1.0"};
#else
constexpr kit::Identity kIdentity{"NORVATA", "Платежи Моб.приложение Норвата", "0.1.0"};
#endif

using kit::version;

class callback : public kit::StationPushes {
public:
    explicit callback(kit::PluginRoot& root) : StationPushes(root, Form::Array) {
        map("GET", "", &callback::default_response);
    }
};

class proxyNorvataApi : public kit::PluginRoot {
public:
    explicit proxyNorvataApi(const Host& host) : PluginRoot(host, kIdentity) {
        attach<ping>("/ping", *this);
        attach<order>("/order", *this);
        attach<station>("/station", *this);
        attach<price>("/price", *this);
        attach<callback>("/callback", *this);
        attach<version>("/version", *this);
    }
};

}  // namespace tvgate::plug::norvata

TVGATE_PLUGIN(tvgate::plug::norvata::proxyNorvataApi)
