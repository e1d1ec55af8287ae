#pragma once

#include "tvgate-server/tvgate_server.h"

namespace tvgate {

/// The base of the server's built-in applications.
class master : public web::application {
public:
    explicit master(tvgate_server& server) : web::application(server.service()), server_(server) {}

protected:
    [[nodiscard]] tvgate_server& server() const { return server_; }

private:
    tvgate_server& server_;
};

}  // namespace tvgate
