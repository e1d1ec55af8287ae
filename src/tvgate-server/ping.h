#pragma once

#include "tvgate-server/master.h"

namespace tvgate {

/// "/ping": the liveness check.
class ping : public master {
public:
    explicit ping(tvgate_server& server) : master(server) {
        map("GET", "", &ping::default_response);
        map("GET", "/l3", &ping::get_l3_ping);
    }

    [[nodiscard]] std::string url() const { return server().root("") + "/ping"; }

private:
    void default_response() { context().answer(412); }
    void get_l3_ping() { context().answer(200); }
};

}  // namespace tvgate
