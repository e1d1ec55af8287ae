#pragma once

#include "tvgate-server/master.h"

namespace tvgate {

/// "/status": uptime, database and plug-ins, as a page or, with `__format=json`, as JSON.
class status : public master {
public:
    explicit status(tvgate_server& server);

    [[nodiscard]] std::string url() const { return server().root("") + "/status"; }

private:
    void srv_status();
};

}  // namespace tvgate
