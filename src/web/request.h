#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

/// Names and values in the order in which they came; a name may repeat.
using fields = std::vector<std::pair<std::string, std::string>>;

/// The pairs of a form, decoded once. Each name and each value is held in one text, after its length, so that even a
/// form of many empty fields takes little more than its body. Beside it, a mark for each field, a byte made of its
/// name, and where every `kStretch`-th field starts: a lookup reads only the fields whose mark matches, each reached
/// from the last one read or from the nearest start before it.
class packed_fields {
public:
    explicit packed_fields(std::string_view form);

    /// The first value of that name; empty when there is none.
    [[nodiscard]] std::string_view first(std::string_view name) const;

    /// How many fields the lookups so far have had to read.
    [[nodiscard]] std::size_t fields_read() const { return fields_read_; }

private:
    static constexpr std::size_t kStretch = 64;

    /// Allocated for the most that a form of its size may take, of which the first `size_` bytes are written.
    std::unique_ptr<char[]> packed_;
    std::size_t size_ = 0;
    /// One for each of the `count_` fields, in their order.
    std::unique_ptr<unsigned char[]> marks_;
    std::size_t count_ = 0;
    /// The offset in `packed_` of the fields 0, `kStretch`, 2 * `kStretch` and so on.
    std::vector<std::size_t> stretches_;
    mutable std::size_t fields_read_ = 0;
};

/// Called with a request's form once it is decoded, before any of its values is handed out.
using form_watcher = void (*)(const packed_fields& form);

/// Has every request of the process show its form to `watcher` when it decodes it; nullptr shows it to none.
void watch_forms(form_watcher watcher);

/// An HTTP request, read whole.
class request {
public:
    request(std::string method, std::string_view target, fields headers, std::string body);

    [[nodiscard]] const std::string& method() const { return method_; }
    /// Percent-decoded, without the query. "/" is the empty path.
    [[nodiscard]] const std::string& path() const { return path_; }
    /// Whether the target is a path, or a scheme, a host with an optional port and a path.
    [[nodiscard]] bool has_sound_target() const { return sound_target_; }
    /// Whether the path, decoded, has a segment "." or "..", or one that a "#" ends after them.
    [[nodiscard]] bool has_dot_segment() const;
    [[nodiscard]] const std::string& body() const { return body_; }
    /// The body, which is empty from then on: for a handler that holds what it read of it.
    std::string take_body() { return std::exchange(body_, {}); }
    /// Every query parameter, decoded. Brackets are part of a name: "sort[field]".
    [[nodiscard]] const fields& query() const { return query_; }

    // The first value of that name; empty when there is none.

    [[nodiscard]] std::string get(std::string_view name) const;
    /// From a body of the type application/x-www-form-urlencoded, which the first call decodes for all others: a
    /// request whose form is not read does not decode it.
    [[nodiscard]] std::string post(std::string_view name) const;
    /// Without regard to case.
    [[nodiscard]] std::string header(std::string_view name) const;
    /// The Authorization header without its leading "Bearer"; a header without that word is taken whole. Empty when
    /// there is none.
    [[nodiscard]] std::string bearer_token() const;

private:
    std::string method_;
    std::string path_;
    bool sound_target_ = true;
    fields query_;
    fields headers_;
    std::string body_;
    mutable std::optional<packed_fields> form_;
};

}  // namespace web
