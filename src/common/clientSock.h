#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace common::sockets {

/// A blocking IPv4 TCP client for line-oriented peers. Reports errors by return codes and `errCode()`, which holds an
/// `errno` value. For one thread at a time.
class clientSock {
public:
    clientSock() = default;
    /// Takes over a connected descriptor.
    explicit clientSock(int descriptor);
    /// Connects; see `hasError` for the outcome.
    clientSock(std::string peer_host, unsigned int peer_port);
    clientSock(const clientSock&) = delete;
    clientSock& operator=(const clientSock&) = delete;
    ~clientSock();

    /// 0 when connected, 1 when no socket could be made, -1 when the name is unknown or every attempt failed.
    int connect(std::string peer_host, unsigned int peer_port);
    /// Resets the connection; -1 when there was none.
    int disconnect();

    /// 0 when every option was set, else -1.
    static int enable_keepalive(int descriptor);
    static int enable_reuseopts(int descriptor);

    /// 0 when all was written, else 1.
    int write(const std::string& data);
    /// What arrives within 5 seconds, until 1024 bytes or more are there.
    std::string read();
    /// The next line without its line feed. After 10 seconds, 4096 bytes or the peer's close: whatever has come.
    std::string readln();
    /// A line that is read byte by byte, so that nothing after it is taken from the socket.
    std::string readln_byte();

    bool hasError();
    [[nodiscard]] int errCode() const { return err_code; }
    void errCode(int code) { err_code = code; }
    void errClear() { err_code = 0; }

    std::string host;
    unsigned int port = 0;
    bool connected = false;
    int conn_retries = 3;  ///< Further attempts after the first.
    std::int64_t retry_usecs = 1'500'000;

private:
    using Deadline = std::chrono::steady_clock::time_point;

    bool wait_until_ready(short event, Deadline deadline);
    /// Appends up to `limit` bytes; false at the deadline, at the end of the stream and on failure.
    bool receive(std::string& into, std::size_t limit, Deadline deadline);
    void close_socket();

    int sock = -1;
    std::string line_buf;
    int err_code = 0;
};

}  // namespace common::sockets
