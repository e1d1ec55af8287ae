#include "common/PGConnection.h"

#include <array>
#include <string>
#include <utility>

#include <libpq-fe.h>
#include <poll.h>

#include "common/exceptions.h"
#include "common/log.h"
#include "common/text.h"

namespace common::db {
namespace {

const log::Channel kLog{"tvgate/db"};

/// libpq would print notices on standard error, unmasked.
void log_notice(void* /*unused*/, const char* message) {
    kLog.debug("{}", _str::trimmed(message, " \n"));
}

/// An idle connection has nothing to read, unless the server has said goodbye.
bool is_idle_and_open(PGconn* handle) {
    if (PQtransactionStatus(handle) != PQTRANS_IDLE) {
        return false;
    }
    pollfd socket{.fd = PQsocket(handle), .events = POLLIN, .revents = 0};
    return poll(&socket, 1, 0) == 0;
}

}  // namespace

PGConnection::PGConnection(PGConnection_Params params) : params_(std::move(params)) {
    open();
}

void PGConnection::revive() {
    if (!handle_ || !is_idle_and_open(handle_.get())) {
        open();
    }
}

void PGConnection::open() {
    handle_.reset();  // First, so that a full server has a place for the new one.
    const auto port = std::to_string(params_.dbport);
    const auto timeout = std::to_string(params_.conn_timeout);
    const std::array<const char*, 9> names{"host",
                                           "port",
                                           "dbname",
                                           "user",
                                           "password",
                                           "connect_timeout",
                                           "client_encoding",
                                           "fallback_application_name"};
    const std::array<const char*, 9> values{params_.dbhost.c_str(),
                                            port.c_str(),
                                            params_.dbname.c_str(),
                                            params_.dbuser.c_str(),
                                            params_.dbpass.c_str(),
                                            timeout.c_str(),
                                            "UTF8",
                                            "tvgate"};
    std::shared_ptr<PGconn> opened(PQconnectdbParams(names.data(), values.data(), /*expand_dbname=*/0), PQfinish);
    if (PQstatus(opened.get()) != CONNECTION_OK) {
        kLog.warning("{}", _str::trimmed(PQerrorMessage(opened.get()), " \n"));
        throw except::Exception("Ошибка подключения к БД :");
    }
    PQsetNoticeProcessor(opened.get(), log_notice, nullptr);
    handle_ = std::move(opened);
}

}  // namespace common::db
