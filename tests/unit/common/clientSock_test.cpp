#include "common/clientSock.h"

#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace common::sockets {
namespace {

/// A loopback port, which refuses connections until `connect` is called.
class ClientSocket : public testing::Test {
protected:
    ClientSocket() {
        sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}, .sin_zero = {}};
        socklen_t size = sizeof address;
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), size), 0);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~ClientSocket() override { close(listener_); }

    /// Connects `client`, and returns the other end.
    int connect() {
        listen(listener_, 1);
        EXPECT_EQ(client.connect("localhost", port), 0);
        return accept(listener_, nullptr, nullptr);
    }

    clientSock client;
    unsigned port = 0;

private:
    int listener_ = socket(AF_INET, SOCK_STREAM, 0);
};

TEST_F(ClientSocket, ReportsARefusedConnection) {
    client.retry_usecs = 1;
    EXPECT_EQ(client.connect("127.0.0.1", port), -1);
    EXPECT_EQ(client.errCode(), ECONNREFUSED);
    EXPECT_TRUE(client.hasError());
    EXPECT_EQ(client.write("lost"), 1);
    EXPECT_EQ(client.disconnect(), -1);
}

TEST_F(ClientSocket, ReadsLinesAndKeepsTheRest) {
    clientSock peer(connect());
    EXPECT_EQ(peer.write("byte by byte\none\r\ntwo\nha"), 0);
    EXPECT_EQ(client.readln_byte(), "byte by byte");
    EXPECT_EQ(client.readln(), "one\r");
    EXPECT_EQ(client.readln(), "two");
    peer.write("lf\n" + std::string(4096, 'x'));
    EXPECT_EQ(client.readln(), "half");
    EXPECT_EQ(client.readln().size(), 4096U);
    EXPECT_FALSE(client.hasError());
}

TEST_F(ClientSocket, ReadEndsWhenThePeerCloses) {
    const int peer = connect();
    EXPECT_EQ(write(peer, "last", 4), 4);
    close(peer);
    EXPECT_EQ(client.read(), "last");
}

}  // namespace
}  // namespace common::sockets
