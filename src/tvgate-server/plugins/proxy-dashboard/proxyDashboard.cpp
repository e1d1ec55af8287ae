// The back-end of the gateway's web console.

#include "accounts.h"
#include "azs.h"
#include "filters.h"
#include "kit/version.h"
#include "order.h"

namespace tvgate::plug::dashboard {

using kit::version;

class proxyDashboard : public kit::PluginRoot {
public:
    explicit proxyDashboard(const Host& host)
        : PluginRoot(host, {.api_name = "DASHBOARD",
                            .description = "Web Console",
                            .protocol_version = "0.1.0",
                            .page_names_protocol = false}) {
        attach<auth>("/auth", *this);
        attach<profile>("/profile", *this);
        attach<order>("/order", *this);
        attach<azs>("/azs", *this);
        attach<bearer>("/systypes/services", *this);  // Before "/systypes", which would take it.
        attach<users>("/settings/users", *this);
        attach<filters>("/systypes", *this);
        attach<version>("/version", *this);
    }
};

}  // namespace tvgate::plug::dashboard

TVGATE_PLUGIN(tvgate::plug::dashboard::proxyDashboard)
