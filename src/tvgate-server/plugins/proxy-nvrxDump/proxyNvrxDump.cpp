// Nvrx: a regional customer takes data dumps, and sends price changes and registration data to stations, all as SQL
// from the operator's templates.

#include "auth.h"
#include "batch.h"
#include "kit/version.h"
#include "postctl.h"
#include "pricectl.h"

namespace tvgate::plug::nvrx {

/// Answers for the plug-in alone: it asks neither the database nor a station.
class ping : public kit::SubApplication {
public:
    explicit ping(kit::PluginRoot& root) : SubApplication(root, "/ping") {
        map("GET", "", &ping::get_ping);
        map("GET", "/l3", &ping::get_ping);
    }

private:
    void get_ping() { context().answer(200); }
};

class proxyNvrxDump : public kit::PluginRoot {
public:
    explicit proxyNvrxDump(const Host& host)
        : PluginRoot(host, {.api_name = "NVRXDUMP",
                            .description = "Норвата Варенск (Получение потоковых данных прокси)",
                            .protocol_version = "0.1.0",
                            .page_names_protocol = false}) {
        attach<batch>("/batch", *this);
        attach<priceCtl>("/pricectl", *this);
        attach<postCtl>("/postctl", *this);
        attach<auth>("/auth", *this);
        attach<ping>("/ping", *this);
        attach<kit::version>("/version", *this, "GET");
    }
};

}  // namespace tvgate::plug::nvrx

TVGATE_PLUGIN(tvgate::plug::nvrx::proxyNvrxDump)
