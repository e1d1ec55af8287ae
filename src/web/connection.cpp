#include "web/connection.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <ctime>
#include <iterator>
#include <utility>

#include "common/text.h"
#include "web/chunk_line.h"

namespace web {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using phase = connection_set::phase;

constexpr std::uint32_t kHeadLimit = 32 * 1024;
/// Chunk extensions and trailers escape the parser's limits; the size of the buffer stops them.
constexpr std::size_t kInputLimit = std::size_t{2} * kHeadLimit;
constexpr std::size_t kUsualRead = 4096;
constexpr std::size_t kLeastRead = 512;
constexpr std::chrono::seconds kLinger{2};

/// The parser takes any other transfer coding for "no body", and the body would then pass for the next request.
bool has_sound_framing(const http::request_header<>& head) {
    const auto codings = head.count(http::field::transfer_encoding);
    return codings == 0 || (codings == 1 && head.version() >= 11 && head.count(http::field::content_length) == 0 &&
                            boost::beast::iequals(head[http::field::transfer_encoding], "chunked"));
}

/// A line of the head that starts with a blank continues the one before it, a form that HTTP no longer allows: a
/// reader that takes it differently sees other fields.
bool has_folded_line(std::string_view head) {
    for (auto at = head.find('\n'); at != std::string_view::npos && at + 1 < head.size();
         at = head.find('\n', at + 1)) {
        if (head[at + 1] == ' ' || head[at + 1] == '\t') {
            return true;
        }
    }
    return false;
}

/// The parser takes anything between the quotes of an extension, a bare LF among it.
void check_chunk_extensions(std::uint64_t /*size*/, boost::beast::string_view extensions,
                            boost::system::error_code& error) {
    if (!extensions.empty() && !chunk_line::allows_extensions({extensions.data(), extensions.size()})) {
        error = http::error::bad_chunk_extension;
    }
}

std::atomic<std::size_t> reads_asked = 0;

std::string_view http_date() {
    thread_local std::time_t written_at = 0;
    thread_local std::array<char, 32> text{};
    if (const auto now = std::time(nullptr); now != written_at) {
        std::tm fields{};
        std::strftime(text.data(), text.size(), "%a, %d %b %Y %H:%M:%S GMT", gmtime_r(&now, &fields));
        written_at = now;
    }
    return text.data();
}

std::string serialised(const response& answer, bool keep_alive, bool head_only) {
    // A relayed status may be anything, and one below 200 would leave the client waiting for the real one.
    const int status = answer.status >= 200 && answer.status <= 999 ? answer.status : 500;
    const bool has_body = status != 204 && status != 304;
    auto bytes = fmt::format("HTTP/1.1 {} {}\r\nDate: {}\r\nConnection: {}\r\n", status,
                             std::string_view(http::obsolete_reason(static_cast<http::status>(status))), http_date(),
                             keep_alive ? "keep-alive" : "close");
    const auto add_header = [&](std::string_view name, std::string_view value) {
        if (!common::_str::has_control_character(value)) {
            bytes.append(name).append(": ").append(value).append("\r\n");
        }
    };
    add_header("Content-Type", answer.content_type);
    for (const auto& [name, value] : answer.headers) {
        add_header(name, value);
    }
    if (has_body) {
        add_header("Content-Length", std::to_string(answer.body.size()));
    }
    bytes += "\r\n";
    if (has_body && !head_only) {
        bytes += answer.body;
    }
    return bytes;
}

}  // namespace

connection::connection(socket_type socket, const options& settings, connection_set& set, worker_pool& workers)
    : settings_(settings),
      set_(set),
      workers_(workers),
      membership_(set, socket.native_handle()),
      socket_(std::move(socket)),
      input_(kInputLimit) {}

connection::~connection() {
    membership_.leave();
}

void connection::start() {
    error_code error;
    socket_.set_option(asio::ip::tcp::no_delay(true), error);
    socket_.non_blocking(true, error);
    if (!error) {
        input_.reserve(kUsualRead);
        read_request();
    }
}

bool connection::allow_time_for(phase next) {
    return membership_.enter(next, connection_set::clock::now() + settings_.timeout);
}

void connection::read_request() {
    parser_.emplace();
    parser_->header_limit(kHeadLimit);
    parser_->body_limit(settings_.body_limit_bytes);
    parser_->on_chunk_header(check_chunk_extensions);
    head_checked_ = false;
    moved_on_ = false;
    chunk_line_ = {};
    if (allow_time_for(phase::reading)) {
        parse_input();  // What the buffer holds is the next request of a pipeline.
    }
}

/// One read from the socket. The client has the whole timeout for a head, and again each time that its body moves on:
/// a head, a chunk's line or a trailer that comes a byte at a time has to be whole within the time that it began with.
void connection::read_more() {
    if (std::exchange(moved_on_, false) && !allow_time_for(phase::reading)) {
        return;
    }
    const auto room = input_.max_size() - input_.size();
    if (room == 0) {
        refuse(400);  // A line that does not end: an endless chunk extension or trailer.
        return;
    }
    reads_asked.fetch_add(1, std::memory_order_relaxed);
    const auto size = std::min(room, std::max(kLeastRead, input_.capacity() - input_.size()));
    socket_.async_read_some(input_.prepare(size), [self = shared_from_this()](error_code error, std::size_t count) {
        self->on_read(error, count);
    });
}

void connection::on_read(error_code error, std::size_t count) {
    if (error) {
        return;  // The client has gone, or was cut off.
    }
    input_.commit(count);
    parse_input();
}

/// Parses all that the buffer holds: the head alone, so that its framing is checked before anything of the body is
/// read; then every chunk of the body that has come.
void connection::parse_input() {
    for (;;) {
        if (input_.size() == 0) {
            read_more();
            return;
        }
        error_code error;
        const auto parsed = parser_->put(input_.data(), error);
        const bool head_done = !head_checked_ && parser_->is_header_done();
        const bool folded = head_done && has_folded_line({static_cast<const char*>(input_.data().data()), parsed});
        input_.consume(parsed);
        moved_on_ = moved_on_ || (head_checked_ && parsed != 0);
        if (parsed != 0) {
            chunk_line_ = {};  // The parser has moved past what was read of a line.
        }
        if (error == http::error::body_limit) {
            refuse(413);
        } else if (error == http::error::header_limit) {
            refuse(431);
        } else if (folded || (error && error != http::error::need_more)) {
            refuse(400);
        } else if (head_done) {
            head_checked_ = true;
            on_head();
        } else if (parser_->is_done()) {
            hand_over();
        } else if (parsed != 0) {
            continue;  // What is left is for the parser's next step, or a line that it cannot take yet.
        } else {
            await_input();
        }
        return;
    }
}

/// The parser can take nothing more of what the buffer holds.
void connection::await_input() {
    if (head_checked_ && parser_->chunked() && read_chunk_line() == chunk_line::verdict::refused) {
        refuse(400);
    } else {
        read_more();
    }
}

/// The parser took nothing of the input: it waits for a whole chunk line, or for the end of a quote that the line
/// leaves open, across the line's end. The line is read here by its grammar, so that it is refused as soon as it goes
/// wrong.
chunk_line::verdict connection::read_chunk_line() {
    std::string_view waiting(static_cast<const char*>(input_.data().data()), input_.size());
    if (waiting.starts_with("\r\n")) {
        waiting.remove_prefix(2);  // What ends the data of the chunk before.
    } else if (waiting == "\r") {
        return chunk_line::verdict::open;
    }
    return chunk_line_.read(waiting);
}

void connection::on_head() {
    const auto& head = parser_->get();
    if (!has_sound_framing(head)) {
        refuse(400);
        return;
    }
    keep_alive_ = head.keep_alive();
    head_only_ = head.method() == http::verb::head;
    headers_.clear();
    for (const auto& header : head) {
        headers_.emplace_back(header.name_string(), header.value());
    }
    parser_->eager(true);
    moved_on_ = true;
    if (parser_->is_done()) {
        hand_over();
    } else if (head.version() >= 11 && boost::beast::iequals(head[http::field::expect], "100-continue")) {
        write("HTTP/1.1 100 Continue\r\n\r\n", &connection::parse_input);
    } else {
        parse_input();
    }
}

void connection::hand_over() {
    auto message = parser_->release();
    request received(message.method_string(), message.target(), std::move(headers_), std::move(message.body()));
    if (!received.has_sound_target() || received.has_dot_segment()) {
        refuse(400);  // A proxy in front would have resolved it, and matched its own rules against another path.
    } else if (membership_.enter(phase::handling)) {
        workers_.submit(
            {std::move(received), [self = shared_from_this()](const response& given) { self->answer(given); }});
    }
}

void connection::refuse(int status) {
    write(serialised({.status = status}, false, false), &connection::close_gently);
}

void connection::answer(const response& given) {
    const bool stays_open = keep_alive_ && !set_.is_closing();
    write(serialised(given, stays_open, head_only_),
          stays_open ? &connection::read_request : &connection::close_gently);
}

void connection::write(std::string bytes, step then) {
    output_ = std::move(bytes);
    written_ = 0;
    after_write_ = then;
    flush();
}

void connection::flush() {
    error_code error;
    while (!error && written_ < output_.size()) {
        written_ += socket_.write_some(asio::buffer(output_) + written_, error);
    }
    if (!error) {
        output_ = std::string();
        (this->*after_write_)();
    } else if (error == asio::error::would_block && allow_time_for(phase::writing)) {
        socket_.async_write_some(asio::buffer(output_) + written_,
                                 [self = shared_from_this()](error_code failure, std::size_t count) {
                                     self->written_ += count;
                                     if (!failure) {
                                         self->flush();
                                     }
                                 });
    }
}

/// Closing with unread input resets the connection, and the client could lose the answer.
void connection::close_gently() {
    error_code error;
    socket_.shutdown(socket_type::shutdown_send, error);
    if (!error && membership_.enter(phase::reading, connection_set::clock::now() + kLinger)) {
        discard_input();
    }
}

void connection::discard_input() {
    input_.clear();
    socket_.async_read_some(input_.prepare(kUsualRead), [self = shared_from_this()](error_code error, std::size_t) {
        if (!error) {
            self->discard_input();
        }
    });
}

namespace detail {

std::size_t socket_reads() {
    return reads_asked.load(std::memory_order_relaxed);
}

}  // namespace detail

}  // namespace web
