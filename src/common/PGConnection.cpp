#include "common/PGConnection.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <libpq-fe.h>
#include <poll.h>

#include "common/PGDiagnostics.h"
#include "common/exceptions.h"
#include "common/log.h"
#include "common/text.h"

namespace common::db {
namespace {

const log::Channel kLog{"tvgate/db"};

/// libpq would print notices on standard error, unmasked, and with the statement's text around their place.
void log_notice(void* /*unused*/, const PGresult* notice) {
    kLog.debug("{}", _str::trimmed(describe(notice), " \n"));
}

/// An idle connection has nothing to read, unless the server has said goodbye.
bool is_idle_and_open(PGconn* handle) {
    if (PQtransactionStatus(handle) != PQTRANS_IDLE) {
        return false;
    }
    pollfd socket{.fd = PQsocket(handle), .events = POLLIN, .revents = 0};
    return poll(&socket, 1, 0) == 0;
}

/// As much as the server and `poll` take.
int milliseconds(std::int64_t seconds) {
    constexpr std::int64_t kMillisecondsPerSecond = 1000;
    return static_cast<int>(std::min<std::int64_t>(seconds * kMillisecondsPerSecond, std::numeric_limits<int>::max()));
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

int PGConnection::silence_limit_ms() const {
    if (params_.query_timeout <= 0) {
        return -1;
    }
    return milliseconds(std::int64_t{params_.query_timeout} + std::max(params_.conn_timeout, 1));
}

void PGConnection::open() {
    handle_.reset();  // First, so that a full server has a place for the new one.
    const auto port = std::to_string(params_.dbport);
    const auto timeout = std::to_string(params_.conn_timeout);
    std::vector<const char*> names{"host",
                                   "port",
                                   "dbname",
                                   "user",
                                   "password",
                                   "connect_timeout",
                                   "client_encoding",
                                   "fallback_application_name"};
    std::vector<const char*> values{params_.dbhost.c_str(),
                                    port.c_str(),
                                    params_.dbname.c_str(),
                                    params_.dbuser.c_str(),
                                    params_.dbpass.c_str(),
                                    timeout.c_str(),
                                    "UTF8",
                                    "tvgate"};
    // With a limit, the server ends a statement that runs too long, and the kernel a connection whose data goes
    // unacknowledged; `silence_limit_ms` covers a server that stays silent all the same.
    std::vector<std::string> settings;
    if (params_.query_timeout > 0) {
        settings.push_back(fmt::format("-c statement_timeout={}", milliseconds(params_.query_timeout)));
    }
    if (params_.standard_conforming_strings) {
        // As a startup option, it wins over the server's, the database's and the role's own setting.
        settings.emplace_back("-c standard_conforming_strings=on");
    }
    const auto options = fmt::format("{}", fmt::join(settings, " "));
    const auto unacknowledged_limit = std::to_string(silence_limit_ms());
    if (!settings.empty()) {
        names.push_back("options");
        values.push_back(options.c_str());
    }
    if (params_.query_timeout > 0) {
        names.push_back("tcp_user_timeout");
        values.push_back(unacknowledged_limit.c_str());
    }
    names.push_back(nullptr);
    values.push_back(nullptr);
    std::shared_ptr<PGconn> opened(PQconnectdbParams(names.data(), values.data(), /*expand_dbname=*/0), PQfinish);
    if (PQstatus(opened.get()) != CONNECTION_OK) {
        kLog.warning("{}", _str::trimmed(PQerrorMessage(opened.get()), " \n"));
        throw except::Exception("Ошибка подключения к БД :");
    }
    PQsetNoticeReceiver(opened.get(), log_notice, nullptr);
    handle_ = std::move(opened);
}

}  // namespace common::db
