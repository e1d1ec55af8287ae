#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "web/chunk_line.h"
#include "web/connection_set.h"
#include "web/options.h"
#include "web/worker_pool.h"

namespace web {

/// One client: read a request, hand it to a worker, write the answer, and again.
///
/// It belongs to one thread at a time: an I/O thread while it waits for the socket, the worker from the hand-over until
/// the answer. The worker writes the answer itself and leaves to the I/O thread only what the socket does not take.
class connection : public std::enable_shared_from_this<connection> {
public:
    using socket_type = boost::asio::basic_stream_socket<boost::asio::ip::tcp, boost::asio::io_context::executor_type>;

    connection(socket_type socket, const options& settings, connection_set& set, worker_pool& workers);
    ~connection();

    void start();

private:
    using error_code = boost::system::error_code;
    using step = void (connection::*)();

    void read_request();
    void read_more();
    void on_read(error_code error, std::size_t count);
    void parse_input();
    void on_head();
    void await_input();
    chunk_line::verdict read_chunk_line();
    void hand_over();
    void refuse(int status);
    void answer(const response& given);
    void write(std::string bytes, step then);
    void flush();
    void close_gently();
    void discard_input();
    [[nodiscard]] bool allow_time_for(connection_set::phase next);

    const options& settings_;
    connection_set& set_;
    worker_pool& workers_;
    connection_set::member membership_;
    socket_type socket_;
    boost::beast::flat_buffer input_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    bool head_checked_ = false;
    /// What has been read of the chunk line that the parser waits for.
    chunk_line chunk_line_;
    /// Whether the request has moved on since the last read from the socket.
    bool moved_on_ = false;
    /// The header section as it came; fields in a trailer are not merged into it.
    fields headers_;
    bool keep_alive_ = false;
    bool head_only_ = false;
    std::string output_;
    std::size_t written_ = 0;
    step after_write_ = nullptr;
};

namespace detail {

/// How many reads all connections have asked of their sockets so far.
std::size_t socket_reads();

}  // namespace detail

}  // namespace web
