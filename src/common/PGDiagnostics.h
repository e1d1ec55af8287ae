#pragma once

#include <string>
#include <string_view>

struct pg_result;

namespace common::db {

/// What the server said of a failed statement, or in a notice: its severity and message, the detail and hint, where in
/// the statement the fault lies as a number of characters, and the CONTEXT lines that `kept_context` keeps. Never the
/// statement's text around the fault, nor a CONTEXT line that quotes text: both can hold a cut of a value that was
/// pasted or bound, which no mask by value finds. Each part is a line of its own.
std::string describe(const pg_result* result);

/// The lines of a CONTEXT field that only name a function, its line and the kind of its statement, in their order.
/// Every other line is left out: the statement, expression, assignment or JSON text around the fault, a parameter's
/// value, and whatever else the server may write there.
std::string kept_context(std::string_view context);

}  // namespace common::db
