#include "common/clientSock.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <string_view>
#include <thread>
#include <utility>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/ptr.h"

namespace common::sockets {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kTransferWait = 5s;
constexpr auto kLineWait = 10s;
constexpr auto kReconnectPause = 500ms;
constexpr std::size_t kChunk = 1023;
constexpr std::size_t kLongestLine = 4095;
constexpr std::size_t kLongestByteLine = 1025;
constexpr int kWaitRetries = 11;

template <typename Value>
bool set_option(int descriptor, int level, int name, Value value) {
    return setsockopt(descriptor, level, name, &value, sizeof value) == 0;
}

int outcome(std::initializer_list<bool> options_set) {
    return std::ranges::count(options_set, false) == 0 ? 0 : -1;
}

ptr::Owner<addrinfo, freeaddrinfo> resolve(const std::string& host, unsigned int port) {
    addrinfo wanted{};
    wanted.ai_family = AF_INET;
    wanted.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const bool known = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &wanted, &found) == 0;
    return ptr::Owner<addrinfo, freeaddrinfo>(known ? found : nullptr);
}

}  // namespace

clientSock::clientSock(int descriptor) : connected(true), sock(descriptor) {}

clientSock::clientSock(std::string peer_host, unsigned int peer_port) {
    connect(std::move(peer_host), peer_port);
}

clientSock::~clientSock() {
    disconnect();
}

int clientSock::connect(std::string peer_host, unsigned int peer_port) {
    host = std::move(peer_host);
    port = peer_port;
    if (connected) {
        disconnect();
        std::this_thread::sleep_for(kReconnectPause);
    }
    line_buf.clear();
    const auto address = resolve(host, port);
    if (!address) {
        err_code = EHOSTUNREACH;
        return -1;
    }
    sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        err_code = errno;
        return 1;
    }
    enable_keepalive(sock);
    for (int failures = 1; ::connect(sock, address->ai_addr, address->ai_addrlen) != 0; ++failures) {
        err_code = errno;
        if (failures > conn_retries) {
            close_socket();
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(retry_usecs));
    }
    err_code = 0;
    connected = true;
    return 0;
}

int clientSock::disconnect() {
    if (sock < 0) {
        connected = false;
        return -1;
    }
    set_option(sock, SOL_SOCKET, SO_LINGER, linger{.l_onoff = 1, .l_linger = 0});
    shutdown(sock, SHUT_RD);
    close_socket();  // The reset discards whatever was not read.
    return 0;
}

void clientSock::close_socket() {
    close(std::exchange(sock, -1));
    connected = false;
}

int clientSock::enable_keepalive(int descriptor) {
    return outcome(
        {set_option(descriptor, SOL_SOCKET, SO_KEEPALIVE, 1), set_option(descriptor, IPPROTO_TCP, TCP_KEEPIDLE, 1),
         set_option(descriptor, IPPROTO_TCP, TCP_KEEPINTVL, 1), set_option(descriptor, IPPROTO_TCP, TCP_KEEPCNT, 5)});
}

int clientSock::enable_reuseopts(int descriptor) {
    return outcome({set_option(descriptor, SOL_SOCKET, SO_REUSEADDR, 1),
                    set_option(descriptor, SOL_SOCKET, SO_REUSEPORT, 1),
                    set_option(descriptor, SOL_SOCKET, SO_LINGER, linger{.l_onoff = 1, .l_linger = 2})});
}

bool clientSock::wait_until_ready(short event, Deadline deadline) {
    for (int failures = 0; failures <= kWaitRetries; ++failures) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd watched{.fd = sock, .events = event, .revents = 0};
        const int ready = poll(&watched, 1, static_cast<int>(std::clamp<long>(left, 0, INT_MAX)));
        if (ready >= 0) {
            return ready > 0;
        }
        err_code = errno;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

bool clientSock::receive(std::string& into, std::size_t limit, Deadline deadline) {
    if (!wait_until_ready(POLLIN, deadline)) {
        return false;
    }
    std::array<char, kChunk> chunk{};
    const auto count = recv(sock, chunk.data(), std::min(limit, chunk.size()), 0);
    if (count < 0) {
        err_code = errno;
        return false;
    }
    into.append(chunk.data(), static_cast<std::size_t>(count));
    return count > 0;
}

int clientSock::write(const std::string& data) {
    if (!connected) {
        return 1;
    }
    for (std::string_view rest = data; !rest.empty();) {
        if (!wait_until_ready(POLLOUT, Clock::now() + kTransferWait)) {
            err_code = err_code == 0 ? ETIMEDOUT : err_code;
            return 1;
        }
        const auto count = send(sock, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count >= 0) {
            rest.remove_prefix(static_cast<std::size_t>(count));
        } else if (errno != EAGAIN) {
            err_code = errno;
            return 1;
        }
    }
    return 0;
}

std::string clientSock::read() {
    std::string data;
    if (connected) {
        err_code = 0;
        const auto deadline = Clock::now() + kTransferWait;
        while (data.size() <= kChunk && receive(data, kChunk, deadline)) {
        }
    }
    return data;
}

std::string clientSock::readln() {
    if (!connected) {
        return "";
    }
    err_code = 0;
    const auto deadline = Clock::now() + kLineWait;
    do {
        if (const auto end = line_buf.find('\n'); end != std::string::npos) {
            auto line = line_buf.substr(0, end);
            line_buf.erase(0, end + 1);
            return line;
        }
    } while (line_buf.size() <= kLongestLine && receive(line_buf, kChunk, deadline));
    return std::exchange(line_buf, "");
}

std::string clientSock::readln_byte() {
    std::string line;
    if (!connected) {
        return line;
    }
    err_code = 0;
    // Only the first byte has a time limit: a line that has begun is waited for.
    for (auto deadline = Clock::now() + kTransferWait; line.size() < kLongestByteLine && receive(line, 1, deadline);
         deadline = Deadline::max()) {
        if (line.back() == '\n' || line.back() == '\0') {
            line.pop_back();
            break;
        }
    }
    return line;
}

bool clientSock::hasError() {
    if (sock < 0) {
        return true;
    }
    int pending = 0;
    socklen_t size = sizeof pending;
    if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &pending, &size) == 0 && pending == 0) {
        return false;
    }
    err_code = pending;
    return true;
}

}  // namespace common::sockets
