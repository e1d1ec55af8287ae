#include "common/PGDiagnostics.h"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>
#include <libpq-fe.h>

namespace common::db {
namespace {

/// How PL/pgSQL names the statement that was running.
constexpr std::array<std::string_view, 32> kStatementKinds{
    "statement block",
    "assignment",
    "IF",
    "CASE",
    "LOOP",
    "WHILE",
    "FOR with integer loop variable",
    "FOR over SELECT rows",
    "FOR over cursor",
    "FOREACH over array",
    "EXIT",
    "CONTINUE",
    "RETURN",
    "RETURN NEXT",
    "RETURN QUERY",
    "RAISE",
    "ASSERT",
    "SQL statement",
    "EXECUTE",
    "FOR over EXECUTE statement",
    "GET DIAGNOSTICS",
    "GET STACKED DIAGNOSTICS",
    "OPEN",
    "FETCH",
    "MOVE",
    "CLOSE",
    "PERFORM",
    "CALL",
    "DO",
    "COMMIT",
    "ROLLBACK",
    "unknown",
};

/// How PL/pgSQL names what it was doing outside a statement, or around one.
constexpr std::array<std::string_view, 9> kPhases{
    "during initialization of execution state",
    "while storing call arguments into local variables",
    "during function entry",
    "during function exit",
    "while casting return value to function's return type",
    "during statement block local variable initialization",
    "during statement block entry",
    "during statement block exit",
    "during exception cleanup",
};

bool is_number(std::string_view text) {
    constexpr std::size_t kLongest = 10;
    return !text.empty() && text.size() <= kLongest &&
           std::ranges::all_of(text, [](char digit) { return digit >= '0' && digit <= '9'; });
}

bool strip_prefix(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) {
        return false;
    }
    text.remove_prefix(prefix.size());
    return true;
}

bool strip_suffix(std::string_view& text, std::string_view suffix) {
    if (!text.ends_with(suffix)) {
        return false;
    }
    text.remove_suffix(suffix.size());
    return true;
}

/// Cuts a trailing word and a number, as " line 4" or " statement 2".
bool strip_numbered(std::string_view& text, std::string_view word) {
    const auto at = text.rfind(word);
    if (at == std::string_view::npos || !is_number(text.substr(at + word.size()))) {
        return false;
    }
    text = text.substr(0, at);
    return true;
}

bool strip_any_suffix(std::string_view& text, std::string_view before, const auto& endings) {
    return std::ranges::any_of(endings, [&](std::string_view ending) {
        if (text.size() < before.size() + ending.size() || !text.ends_with(ending) ||
            text.substr(text.size() - ending.size() - before.size(), before.size()) != before) {
            return false;
        }
        text.remove_suffix(before.size() + ending.size());
        return true;
    });
}

/// A function's name as the server writes it in double quotes, unescaped: one without quotes or control characters.
bool is_plain_name(std::string_view name) {
    return !name.empty() && std::ranges::none_of(name, [](char byte) {
        return byte == '"' || byte == '\'' || (static_cast<unsigned char>(byte) < ' ');
    });
}

/// In a name or a type name outside double quotes, or between them.
bool may_stand_unquoted(char byte) {
    constexpr unsigned char kFirstNonAscii = 0x80;
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           static_cast<unsigned char>(byte) >= kFirstNonAscii ||
           std::string_view("_$., []()").find(byte) != std::string_view::npos;
}

/// A function with its argument types as the server writes it, `schema.name(type,type[])`, where a name may stand in
/// double quotes; or the name that it gives a DO block.
bool is_signature(std::string_view signature) {
    if (signature == "inline_code_block") {
        return true;
    }
    bool quoted = false;
    bool arguments = false;
    for (const char byte : signature) {
        if (byte == '"') {
            quoted = !quoted;
        } else if (static_cast<unsigned char>(byte) < ' ' || (!quoted && !may_stand_unquoted(byte))) {
            return false;
        } else if (!quoted && byte == '(') {
            arguments = true;
        }
    }
    return !quoted && arguments && signature.ends_with(')') && signature.front() != '(';
}

/// PL/pgSQL function f(json) line 4 at assignment; PL/pgSQL function f(json) line 1 during statement block local
/// variable initialization; PL/pgSQL function f(json) while casting return value to function's return type.
bool names_a_plpgsql_function(std::string_view line) {
    if (!strip_prefix(line, "PL/pgSQL function ")) {
        return false;
    }
    if (strip_any_suffix(line, " at ", kStatementKinds)) {
        return strip_numbered(line, " line ") && is_signature(line);
    }
    if (strip_any_suffix(line, " ", kPhases)) {
        strip_numbered(line, " line ");
    }
    return is_signature(line);
}

/// compilation of PL/pgSQL function "f" near line 3
bool names_a_compiled_function(std::string_view line) {
    return strip_prefix(line, R"(compilation of PL/pgSQL function ")") && strip_numbered(line, R"(" near line )") &&
           is_plain_name(line);
}

/// SQL function "f" statement 2; SQL function "f" during startup; SQL function "f" during inlining; SQL function "f"
bool names_an_sql_function(std::string_view line) {
    if (!strip_prefix(line, R"(SQL function ")")) {
        return false;
    }
    if (!strip_numbered(line, R"(" statement )") && !strip_suffix(line, R"(" during startup)") &&
        !strip_suffix(line, R"(" during inlining)") && !strip_suffix(line, R"(")")) {
        return false;
    }
    return is_plain_name(line);
}

}  // namespace

std::string kept_context(std::string_view context) {
    std::string kept;
    while (!context.empty()) {
        const auto end = std::min(context.find('\n'), context.size());
        const auto line = context.substr(0, end);
        if (names_a_plpgsql_function(line) || names_a_compiled_function(line) || names_an_sql_function(line)) {
            kept.append(kept.empty() ? "" : "\n").append(line);
        }
        context.remove_prefix(std::min(end + 1, context.size()));
    }
    return kept;
}

std::string describe(const pg_result* result) {
    const auto field = [&](int code) {
        const char* text = PQresultErrorField(result, code);
        return std::string_view(text == nullptr ? "" : text);
    };
    const auto message = field(PG_DIAG_MESSAGE_PRIMARY);
    if (message.empty()) {
        return PQresultErrorMessage(result);  // One that libpq made itself.
    }
    auto text = fmt::format("{}:  {}\n", field(PG_DIAG_SEVERITY), message);
    for (const auto& [label, code] : {std::pair{"DETAIL", PG_DIAG_MESSAGE_DETAIL}, {"HINT", PG_DIAG_MESSAGE_HINT}}) {
        if (const auto part = field(code); !part.empty()) {
            text += fmt::format("{}:  {}\n", label, part);
        }
    }
    // In the statement sent, or in the one that a function ran, which the first CONTEXT line names.
    for (const auto& [label, code] :
         {std::pair{"POSITION", PG_DIAG_STATEMENT_POSITION}, {"INTERNAL POSITION", PG_DIAG_INTERNAL_POSITION}}) {
        if (const auto position = field(code); is_number(position)) {
            text += fmt::format("{}:  {}\n", label, position);
        }
    }
    if (const auto context = kept_context(field(PG_DIAG_CONTEXT)); !context.empty()) {
        text += fmt::format("CONTEXT:  {}\n", context);
    }
    return text;
}

}  // namespace common::db
