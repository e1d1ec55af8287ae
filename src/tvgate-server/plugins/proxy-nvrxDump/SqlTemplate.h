#pragma once

#include <optional>
#include <string>
#include <vector>

#include "errors.h"

namespace tvgate::plug::nvrx {

/// The rows that a dump asks for.
struct Page {
    int limit = 5000;
    int offset = 0;
};

/// An operator's SQL file with placeholders. This is the one place where the gateway pastes a request into SQL: a
/// station takes statements as text, and has no way to take values beside them.
class SqlTemplate {
public:
    /// Refuses with 500 when the file cannot be read, and with 400 and `if_empty` when it holds no SQL.
    explicit SqlTemplate(const std::string& path, Code if_empty = Code::notAcceptable);

    /// The lines, with `body` in place of _JSON_QUERY_PARAMS_. Without a `page`, _JSON_QUERY_LIMIT_ and
    /// _JSON_QUERY_OFFSET_ stay as they are.
    [[nodiscard]] std::vector<std::string> filled(const Json& body, std::optional<Page> page = {}) const;

private:
    std::vector<std::string> lines_;  ///< Without blank ones, "--" comments and runs of white space.
};

}  // namespace tvgate::plug::nvrx
