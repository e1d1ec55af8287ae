#include "common/proxy/Result.h"

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>
#include <poll.h>

#include "common/PGDiagnostics.h"

namespace tvgate::data {
namespace {

/// libpq would silently cut a text at its first NUL.
bool holds_nul(const Query& query) {
    const auto in = [](std::string_view text) { return text.find('\0') != std::string_view::npos; };
    return in(query.text) ||
           std::ranges::any_of(query.values, [&](const Value& value) { return value.text() && in(*value.text()); });
}

bool send(PGconn* handle, const Query& query) {
    if (query.values.empty()) {
        return PQsendQuery(handle, query.text.c_str()) == 1;
    }
    std::vector<Oid> types;
    std::vector<const char*> texts;
    for (const auto& value : query.values) {
        types.push_back(static_cast<Oid>(value.type()));
        texts.push_back(value.text() ? value.text()->c_str() : nullptr);
    }
    return PQsendQueryParams(handle, query.text.c_str(), static_cast<int>(texts.size()), types.data(), texts.data(),
                             nullptr, nullptr, 0) == 1;
}

/// A COPY would be reported again and again. The pool reopens a connection that was left in one.
bool starts_copy(const Result& result) {
    return result.status() == PGRES_COPY_IN || result.status() == PGRES_COPY_OUT || result.status() == PGRES_COPY_BOTH;
}

/// Waits until libpq holds the next result, or knows that the connection is broken. False when the server stayed silent
/// for longer than the limit.
bool await_result(PGconn* handle, int silence_limit_ms) {
    while (silence_limit_ms >= 0 && PQisBusy(handle) == 1 && PQsocket(handle) >= 0) {
        pollfd socket{.fd = PQsocket(handle), .events = POLLIN, .revents = 0};
        const int ready = poll(&socket, 1, silence_limit_ms);
        if (ready == 0) {
            return false;
        }
        if ((ready < 0 && errno != EINTR) || (ready > 0 && PQconsumeInput(handle) == 0)) {
            break;  // PQgetResult tells what broke.
        }
    }
    return true;
}

}  // namespace

std::string Result::error() const {
    return result_ ? common::db::describe(result_.get()) : error_;
}

bool Result::refused_for_its_values() const {
    if (refused_for_values_) {
        return true;
    }
    if (lost_database_ || !failed()) {
        return false;
    }
    const char* field = PQresultErrorField(result_.get(), PG_DIAG_SQLSTATE);
    const std::string_view state = field == nullptr ? "" : field;
    return state.starts_with("22") || state.starts_with("23") || state == "P0001";
}

bool Result::is_null(int row, int column) const {
    return row >= rows() || column >= columns() || PQgetisnull(result_.get(), row, column) == 1;
}

std::string_view Result::cell(int row, int column) const {
    if (is_null(row, column)) {
        return "";
    }
    return {PQgetvalue(result_.get(), row, column), static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
}

std::vector<Result> execute(const common::db::PGLease& connection, const Query& query) {
    std::vector<Result> results;
    if (holds_nul(query)) {
        results.emplace_back("значение содержит нулевой байт").note_refused_for_its_values();
        return results;
    }
    if (send(connection.handle(), query)) {
        const int limit = connection.silence_limit_ms();
        while (true) {
            if (!await_result(connection.handle(), limit)) {
                // The statement is still out; the pool opens the connection anew before its next use.
                constexpr int kMillisecondsPerSecond = 1000;
                results
                    .emplace_back(fmt::format("сервер БД не отвечает {} сек.", limit / kMillisecondsPerSecond),
                                  /*sent=*/true)
                    .note_lost_database();
                break;
            }
            PGresult* next = PQgetResult(connection.handle());
            if (next == nullptr || starts_copy(results.emplace_back(next))) {
                break;
            }
        }
    }
    if (results.empty()) {
        results.emplace_back(PQerrorMessage(connection.handle())).note_lost_database();
    }
    if (PQstatus(connection.handle()) == CONNECTION_BAD) {
        results.back().note_lost_database();
    }
    return results;
}

}  // namespace tvgate::data
