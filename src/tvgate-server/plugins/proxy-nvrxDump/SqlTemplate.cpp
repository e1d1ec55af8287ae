#include "SqlTemplate.h"

#include <algorithm>

#include "common/ftools.h"
#include "common/text.h"

namespace tvgate::plug::nvrx {
namespace {

constexpr auto npos = std::string_view::npos;

struct Replacement {
    std::string_view from;
    std::string to;
};

using Replacements = std::vector<Replacement>;

/// In one pass, so that nothing in an inserted text is taken for a placeholder.
std::string replaced(std::string_view text, const Replacements& replacements) {
    std::string result;
    while (!text.empty()) {
        const auto match =
            std::ranges::find_if(replacements, [&](const Replacement& each) { return text.starts_with(each.from); });
        if (match == replacements.end()) {
            result += text.front();
            text.remove_prefix(1);
            continue;
        }
        if (result.ends_with('-') && match->to.starts_with('-')) {
            result += ' ';  // Together they would begin a comment.
        }
        result += match->to;
        text.remove_prefix(match->from.size());
    }
    return result;
}

/// The same JSON value without a character that could end a literal, a dollar quote or a comment, however deeply the
/// template nests them. All three occur only inside JSON strings, where an escape means the same.
std::string without_delimiters(std::string_view json) {
    return replaced(json, {{"'", R"(\u0027)"}, {"$", R"(\u0024)"}, {"*", R"(\u002a)"}});
}

/// A "--" ends the line even inside quoted text.
std::string tidied(std::string_view line) {
    constexpr std::string_view kWhiteSpace = " \t\r\v\f";
    line = common::_str::trimmed(line.substr(0, line.find_last_not_of(" \t\r") + 1));
    std::string tidy;
    for (const char c : line.substr(0, line.find("--"))) {
        if (kWhiteSpace.find(c) == npos) {
            tidy += c;
        } else if (!tidy.ends_with(' ')) {
            tidy += ' ';
        }
    }
    return tidy;
}

}  // namespace

SqlTemplate::SqlTemplate(const std::string& path, Code if_empty) {
    const auto text = common::ftools::read_file(path);
    require(text.has_value(), 500, Code::ioError,
            fmt::format("Невозможно открыть файл SQL запроса (файл не найден '{}')", path));
    for (const auto& line : common::_str::split(*text, '\n')) {
        if (auto tidy = tidied(line); !tidy.empty()) {
            lines_.push_back(std::move(tidy));
        }
    }
    require(!lines_.empty(), 400, if_empty, "Не верно задан блок запроса");
}

std::vector<std::string> SqlTemplate::filled(const Json& body, std::optional<Page> page) const {
    const auto json = common::_js::dump(body);
    Replacements values{{"_JSON_QUERY_PARAMS_", without_delimiters(json)}};
    if (page) {
        values.push_back({"_JSON_QUERY_LIMIT_", std::to_string(page->limit)});
        values.push_back({"_JSON_QUERY_OFFSET_", std::to_string(page->offset)});
    }
    auto lines = lines_;
    for (auto& line : lines) {
        line = replaced(line, values);
    }
    return lines;
}

}  // namespace tvgate::plug::nvrx
