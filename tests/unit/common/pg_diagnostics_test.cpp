#include <gmock/gmock.h>

#include "common/PGDiagnostics.h"

namespace common::db {
namespace {

TEST(PGDiagnostics, KeepsTheContextLinesThatOnlyNameAFunctionAndItsLine) {
    for (const char* line : {
             "PL/pgSQL function failing_report(json) line 4 at assignment",
             "PL/pgSQL function inline_code_block line 1 at PERFORM",
             "PL/pgSQL function f() line 12 at SQL statement",
             "PL/pgSQL function f() line 3 at FOR over EXECUTE statement",
             "PL/pgSQL function f() line 3 at GET STACKED DIAGNOSTICS",
             R"(PL/pgSQL function "Odd name"(integer,text) line 1 at RAISE)",
             "PL/pgSQL function public.f(character varying,timestamp with time zone,integer[]) line 2 at RETURN",
             "PL/pgSQL function отчёт(json) line 2 at RETURN NEXT",
             "PL/pgSQL function f3() line 1 during statement block local variable initialization",
             "PL/pgSQL function f11() while casting return value to function's return type",
             "PL/pgSQL function f()",
             R"(compilation of PL/pgSQL function "e4" near line 1)",
             R"(SQL function "failing_sql" statement 2)",
             R"(SQL function "f4" during startup)",
             R"(SQL function "f" during inlining)",
             R"(SQL function "f")",
         }) {
        EXPECT_EQ(kept_context(line), line);
    }
}

TEST(PGDiagnostics, LeavesOutEveryOtherContextLine) {
    for (const char* line : {
             R"x(SQL statement "INSERT INTO t VALUES (-1, 'secretsecret')")x",
             R"(SQL expression "1/0")",
             R"(PL/pgSQL assignment "a := 'secretsecret'")",
             R"(JSON data, line 1: {"a": "secretsecret", "b": "\u0000...)",
             "unnamed portal parameter $1 = 'secretsecret'",
             "unnamed portal with parameters: $1 = 'secretsecret', $2 = '0'",
             R"(portal "p" parameter $2 = 'secretsecret')",
             R"(COPY t, line 1, column a: "secretsecret")",
             // The following lines of a statement that the server quotes, made to look like a kept one.
             "PL/pgSQL function f('secretsecret') line 1 at RETURN",
             "PL/pgSQL function f() line 1 at RETURN 'secretsecret'",
             "PL/pgSQL function secretsecret line 1 at RETURN",
             "PL/pgSQL function f() line x at RETURN",
             "PL/pgSQL function f() at RETURN",
             R"(PL/pgSQL function "f(x) line 1 at RETURN)",
             R"(SQL function "f" statement 2 'secretsecret')",
             R"(SQL function "f" with 'secretsecret')",
             R"(compilation of PL/pgSQL function "f" near line 1 'secretsecret')",
             "функция PL/pgSQL f(), строка 4, оператор присваивание",
             "",
         }) {
        EXPECT_EQ(kept_context(line), "") << line;
    }
}

TEST(PGDiagnostics, FiltersAStackLineByLine) {
    EXPECT_EQ(
        kept_context("PL/pgSQL assignment \"a := 1/0\"\nPL/pgSQL function f(json) line 4 at assignment\n"
                     "SQL statement \"SELECT f('{\n\"a\": \"secret\"}')\"\nPL/pgSQL function g() line 2 at PERFORM"),
        "PL/pgSQL function f(json) line 4 at assignment\nPL/pgSQL function g() line 2 at PERFORM");
}

}  // namespace
}  // namespace common::db
