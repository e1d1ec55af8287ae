#include "web/connection.h"

#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <gmock/gmock.h>

namespace web {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

/// The buffer that a connection reads into while it takes a request.
constexpr std::size_t kReadBuffer = 4096;

std::string chunked(std::size_t body_size, std::size_t chunk_size) {
    std::string wire = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    for (std::size_t sent = 0; sent < body_size; sent += chunk_size) {
        wire += fmt::format("{:x}\r\n{}\r\n", chunk_size, std::string(chunk_size, 'x'));
    }
    return wire + "0\r\n\r\n";
}

/// One connection that serves one request, which the client sent whole before the connection started to read.
class Connection : public testing::Test {
protected:
    /// The answer to `wire`, and how many reads the connection asked of its socket for it.
    std::pair<std::string, std::size_t> serve(const std::string& wire) {
        tcp::acceptor acceptor(loop_, {asio::ip::make_address("127.0.0.1"), 0});
        tcp::socket client(loop_);
        client.connect(acceptor.local_endpoint());
        connection::socket_type accepted(loop_);
        acceptor.accept(accepted);
        asio::write(client, asio::buffer(wire));

        const auto reads_before = detail::socket_reads();
        std::make_shared<connection>(std::move(accepted), settings_, set_, workers_)->start();
        auto busy = asio::make_work_guard(loop_);  // While a worker has the request, the loop waits for nothing.
        loop_.restart();
        std::jthread io([this] { loop_.run(); });
        std::string answer;
        boost::system::error_code end;
        asio::read(client, asio::dynamic_buffer(answer), end);
        client.close();
        busy.reset();
        io.join();
        return {answer, detail::socket_reads() - reads_before};
    }

private:
    options settings_;
    connection_set set_;
    worker_pool workers_{1, [](context& call) { call.answer(200, std::to_string(call.request().body().size())); }};
    asio::io_context loop_;
};

TEST_F(Connection, ReadsABodyOfSmallChunksFromWhatItsBufferHolds) {
    for (const std::size_t chunk_size : {1, 4, 64}) {
        const auto wire = chunked(8192, chunk_size);
        const auto [answer, reads] = serve(wire);
        EXPECT_THAT(answer, testing::EndsWith("\r\n\r\n8192")) << chunk_size;
        EXPECT_LE(reads, wire.size() / kReadBuffer + 3) << chunk_size;
    }
}

}  // namespace
}  // namespace web
