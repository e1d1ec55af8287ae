#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <libpq-fe.h>

#include "common/PGBackend.h"
#include "common/proxy/Query.h"
#include "common/ptr.h"

namespace tvgate::data {

/// What one statement gave. Only the data layer, and code that holds a connection of its own, sees this.
class Result {
public:
    explicit Result(PGresult* result) : result_(result) {}
    /// A failure that never reached the database, or whose answer did not come.
    explicit Result(std::string error, bool sent = false) : error_(std::move(error)), sent_(sent) {}

    [[nodiscard]] ExecStatusType status() const { return PQresultStatus(result_.get()); }
    [[nodiscard]] bool failed() const { return status() == PGRES_FATAL_ERROR; }
    [[nodiscard]] bool was_sent() const { return result_ != nullptr || sent_; }
    /// Whether the failure is that of the database's connection: out of reach, broken, or silent for too long.
    [[nodiscard]] bool lost_database() const { return lost_database_; }
    void note_lost_database() { lost_database_ = true; }
    /// Whether the database refused the statement for the values that it was given: bad data (SQLSTATE class 22), a
    /// broken constraint (23) or a function's own RAISE (P0001). Any other failure is the server's.
    [[nodiscard]] bool refused_for_its_values() const;
    /// For a failure that never reached the database, which would have refused the statement for its values.
    void note_refused_for_its_values() { refused_for_values_ = true; }
    /// As `common::db::describe` tells it: the message, detail and hint, the position, and the functions and lines
    /// where the fault arose; never the text around it.
    [[nodiscard]] std::string error() const;

    [[nodiscard]] int rows() const { return status() == PGRES_TUPLES_OK ? PQntuples(result_.get()) : 0; }
    [[nodiscard]] int columns() const { return PQnfields(result_.get()); }
    [[nodiscard]] const char* column_name(int column) const { return PQfname(result_.get(), column); }
    /// Also true for a cell that is not there.
    [[nodiscard]] bool is_null(int row, int column) const;
    /// Empty for NULL.
    [[nodiscard]] std::string_view cell(int row, int column) const;

private:
    common::ptr::Owner<PGresult, PQclear> result_;
    std::string error_;
    bool sent_ = false;
    bool lost_database_ = false;
    bool refused_for_values_ = false;
};

/// Runs a query, once, and returns the result of each of its statements: at least one, and a failure is the last.
std::vector<Result> execute(const common::db::PGLease& connection, const Query& query);

}  // namespace tvgate::data
