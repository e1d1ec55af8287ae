#include "common/proxy/database_json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/src.hpp>

namespace tvgate::data {
namespace {

using boost::json::error_code;
using boost::json::string_view;
using common::Json;

/// Builds the tree from what the parser reports. A string comes in parts only when it holds escapes.
class tree_builder {
public:
    static constexpr std::size_t max_array_size = -1;
    static constexpr std::size_t max_object_size = -1;
    static constexpr std::size_t max_string_size = -1;
    static constexpr std::size_t max_key_size = -1;

    // NOLINTBEGIN(readability-convert-member-functions-to-static): the parser calls each on its handler.
    bool on_document_begin(error_code& /*error*/) { return true; }
    bool on_document_end(error_code& /*error*/) { return true; }
    bool on_array_begin(error_code& /*error*/) { return open(Json::array()); }
    bool on_array_end(std::size_t /*size*/, error_code& /*error*/) { return close(); }
    bool on_object_begin(error_code& /*error*/) { return open(Json::object()); }
    bool on_object_end(std::size_t /*size*/, error_code& /*error*/) { return close(); }
    bool on_string_part(string_view part, std::size_t /*so_far*/, error_code& /*error*/) {
        text_.append(part.data(), part.size());
        return true;
    }
    bool on_string(string_view part, std::size_t /*size*/, error_code& /*error*/) {
        text_.append(part.data(), part.size());
        return put(std::exchange(text_, {}));
    }
    bool on_key_part(string_view part, std::size_t /*so_far*/, error_code& /*error*/) {
        text_.append(part.data(), part.size());
        return true;
    }
    bool on_key(string_view part, std::size_t /*size*/, error_code& /*error*/) {
        text_.append(part.data(), part.size());
        member_ = &(*open_.back())[text_];
        text_.clear();
        return true;
    }
    bool on_number_part(string_view part, error_code& /*error*/) {
        number_.append(part.data(), part.size());
        return true;
    }
    // As the library's own reader takes them: a whole number is unsigned unless it has a sign.
    bool on_int64(std::int64_t value, string_view part, error_code& /*error*/) {
        const bool signed_text = (number_.empty() ? part.front() : number_.front()) == '-';
        number_.clear();
        return signed_text ? put(value) : put(static_cast<std::uint64_t>(value));
    }
    bool on_uint64(std::uint64_t value, string_view /*part*/, error_code& /*error*/) {
        number_.clear();
        return put(value);
    }
    // Read again from its text, rounded as the library's own reader rounds it, which refuses a number beyond a double
    // and takes one too small for it as the parser does.
    bool on_double(double value, string_view part, error_code& error) {
        number_.append(part.data(), part.size());
        double exact = value;
        std::from_chars(number_.data(), number_.data() + number_.size(), exact);
        number_.clear();
        if (!std::isfinite(exact)) {
            error = boost::json::error::exponent_overflow;
            return false;
        }
        return put(exact);
    }
    bool on_bool(bool value, error_code& /*error*/) { return put(value); }
    bool on_null(error_code& /*error*/) { return put(nullptr); }
    bool on_comment_part(string_view /*part*/, error_code& /*error*/) { return true; }
    bool on_comment(string_view /*part*/, error_code& /*error*/) { return true; }
    // NOLINTEND(readability-convert-member-functions-to-static)

    Json root;

private:
    /// Where a new value goes: the root, the end of the innermost array, or the member just named.
    Json* place(Json value) {
        if (open_.empty()) {
            root = std::move(value);
            return &root;
        }
        if (auto& container = *open_.back(); container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        *member_ = std::move(value);
        return member_;
    }
    bool put(Json value) {
        place(std::move(value));
        return true;
    }
    bool open(Json container) {
        open_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    std::vector<Json*> open_;  ///< The arrays and objects being read, the innermost last.
    Json* member_ = nullptr;   ///< In the innermost object, the member whose value comes next.
    std::string text_;         ///< Of a string or a name that comes in parts.
    std::string number_;       ///< Of a number that comes in parts.
};

}  // namespace

std::optional<Json> parse_database_json(std::string_view text) {
    boost::json::parse_options options;
    options.max_depth = common::_js::kMaxDepth;
    boost::json::basic_parser<tree_builder> parser(options);
    error_code error;
    const auto read = parser.write_some(/*more=*/false, text.data(), text.size(), error);
    if (error || read != text.size() || !parser.done()) {
        return std::nullopt;
    }
    return std::make_optional(std::move(parser.handler().root));
}

}  // namespace tvgate::data
