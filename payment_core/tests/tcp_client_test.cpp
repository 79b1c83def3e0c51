/*
 * Tests the TCP client's event-driven behavior against RawPeer, a scripted local peer. The cases
 * cover how received bytes are cut into items by the end-of-line and the maximum line size,
 * deliveries during nested reads, a stale close event, connect errors and the checks made before
 * connecting, and socket options. RecordingClient records connects, items, disconnects and errors,
 * and pumpUntil runs the event loop until a condition holds, so each test acts and then pumps
 * before it checks the records.
 */
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "payment_core/tests/net_test.h"
#include "testing/raw_peer.h"

using namespace payment_core;
using fixtures::Milliseconds;
using fixtures::PeerScript;
using fixtures::RawPeer;
using net_test::config;
using net_test::Item;
using net_test::pumpUntil;
using net_test::RecordingClient;

namespace {

// Connects and pumps events until the connect is reported; the connect must succeed with code 0.
void connectTo(RecordingClient& client, int port) {
    ASSERT_EQ(client.setRemoteHost("127.0.0.1"), 0);
    ASSERT_EQ(client.setRemotePort(port), 0);
    ASSERT_EQ(client.setConnected(true), 0);
    ASSERT_TRUE(pumpUntil([&] { return !client.connects.empty(); }));
    ASSERT_EQ(client.connects.front(), 0);
}

struct LineCase {
    const char* name;
    // An empty end-of-line delivers bytes as they arrive, without cutting lines.
    std::string eol;
    int maxLine;
    std::vector<std::string> pieces;  // the peer waits for "+" from the client between pieces
    // Each item is its text and a flag: 1 for a chunk or a line ended by the end-of-line, 0 for a
    // partial piece.
    std::vector<Item> expected;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineDelivery : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineDelivery, CutsReceivedBytesByTheRules) {
    const LineCase& c = GetParam();
    RawPeer peer;
    PeerScript script;
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
        // Between pieces the peer waits for "+", so each piece arrives in its own read.
        if (i) script.expectBytes("+");
        script.send(c.pieces[i]);
    }
    script.expectClose();
    peer.addConnection(script);

    RecordingClient client;
    ASSERT_EQ(client.setMaxLineSize(c.maxLine), 0);
    ASSERT_EQ(client.setEol(c.eol.data(), static_cast<int>(c.eol.size())), 0);
    // Each delivery lets the peer go on, so that pieces arrive one after another.
    client.afterItem = [&] { client.sendBytes("+", 1, 0, true); };
    connectTo(client, peer.port());
    const std::size_t expectedCount = c.expected.size();
    // Waits until the last expected item has arrived, so that items which arrive late are not
    // missed.
    pumpUntil([&] { return client.items.size() >= expectedCount && client.items.back() == c.expected.back(); });
    // Cleared before the checks and the close, so that no further "+" is sent.
    client.afterItem = nullptr;
    EXPECT_EQ(client.items, c.expected);
    EXPECT_TRUE(client.errors.empty());
    // Closing meets the script's expectClose, so the peer can finish.
    client.setConnected(false);
    EXPECT_TRUE(peer.waitFinished());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineDelivery,
    ::testing::Values(
        LineCase{"RawChunksAsTheyArrive", "", 2048, {"ab", "cd"}, {{"ab", 1}, {"cd", 1}}},
        LineCase{"LineKeepsTheUnterminatedRest", "\r\n", 2048, {"a\r\nb", "c\r\n"}, {{"a", 1}, {"bc", 1}}},
        LineCase{"SeveralLinesInOneRead", "\n", 2048, {"one\ntwo\nthree\n"}, {{"one", 1}, {"two", 1}, {"three", 1}}},
        LineCase{"EolSplitAcrossReads", "\r\n", 2048, {"ab\r\nx\r", "\ny\r\n"}, {{"ab", 1}, {"x", 1}, {"y", 1}}},
        LineCase{"FullQueueIsOnePartialItem", "\r\n", 8, {"0123456789\r\n"}, {{"01234567", 0}, {"89", 1}}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(CORE_BUILD_NAME) + info.param.name; });

CORE_TEST(TcpClient, CloseDeliversTheUnterminatedRestAsPartial) {
    RawPeer peer;
    // The peer closes after "second" with no end-of-line after it.
    peer.addConnection(PeerScript().send("first\r\nsecond").close());
    RecordingClient client;
    client.setEol("\r\n", 2);
    connectTo(client, peer.port());
    ASSERT_TRUE(pumpUntil([&] { return !client.disconnects.empty(); }));
    // On close the unterminated rest comes out as a partial item, before the disconnect with code
    // 0.
    EXPECT_EQ(client.items, (std::vector<Item>{{"first", 1}, {"second", 0}}));
    EXPECT_EQ(client.disconnects, std::vector<int>{0});
    EXPECT_EQ(client.socket, INVALID_SOCKET);
}

// A handler that reads again inside its delivery gets the later bytes at once, in deliveries of
// their own, while the bytes it was handed stay as they were.
CORE_TEST(TcpClient, BytesInADeliveryStayIntactWhileItsHandlerReadsAgain) {
    std::string all(300000, '\0');
    // The letter depends on the position and on the 4096-byte block, so misplaced or repeated
    // segments change the text.
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    RawPeer peer;
    peer.addConnection(PeerScript().send(all).expectClose());
    struct ReadingClient : RecordingClient {
        // Only the first delivery reads again; the nested deliveries it causes just collect their
        // bytes.
        void onTcpDataIn(const char* bytes, int length, int) override {
            const std::string handed(bytes, static_cast<std::size_t>(length));
            if (readAgain) {
                meanwhile += handed;
                return;
            }
            readAgain = true;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            // Reads more until all bytes have arrived or 30 seconds pass, sleeping briefly between
            // reads.
            while (handed.size() + meanwhile.size() < expected && std::chrono::steady_clock::now() < end) {
                readAvailable(0);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            // Compares the bytes handed to this delivery with the copy taken on entry, after the
            // nested reads.
            intact = std::string(bytes, static_cast<std::size_t>(length)) == handed;
            first = handed;
        }
        std::size_t expected = 0;
        bool readAgain = false, intact = false;
        std::string first, meanwhile;
    } client;
    client.expected = all.size();
    connectTo(client, peer.port());
    ASSERT_TRUE(pumpUntil([&] { return client.first.size() + client.meanwhile.size() >= all.size(); }));
    EXPECT_TRUE(client.intact);
    // Non-empty only if the nested reads delivered bytes while the first delivery was still
    // running.
    EXPECT_FALSE(client.meanwhile.empty());
    EXPECT_EQ(client.first + client.meanwhile, all);
}

CORE_TEST(TcpClient, ALateCloseOfAnEarlierSocketLeavesTheConnectAlone) {
    RawPeer peer;
    peer.addConnection(PeerScript().send("hello").expectClose());
    RecordingClient client;
    ASSERT_EQ(client.setRemoteHost("127.0.0.1"), 0);
    ASSERT_EQ(client.setRemotePort(peer.port()), 0);
    // The socket will get the lowest free number, which an earlier socket's close still names.
    const int number = dup(0);
    ASSERT_GE(number, 0);
    // The number is free again, so the client's socket will get it.
    close(number);
    // Posts a close event for that number before connecting; the client must not apply it to its
    // new socket.
    PostMessageA(client.notifyWindow, kSocketMessage, static_cast<WPARAM>(number), FD_CLOSE);
    ASSERT_EQ(client.setConnected(true), 0);
    ASSERT_EQ(client.socket, static_cast<SOCKET>(number));
    ASSERT_TRUE(pumpUntil([&] { return !client.connects.empty(); }));
    EXPECT_EQ(client.connects.front(), 0);
    EXPECT_TRUE(pumpUntil([&] { return !client.items.empty(); }));
    EXPECT_EQ(client.items, (std::vector<Item>{{"hello", 1}}));
    // The stale close caused no disconnect, and the data still arrived.
    EXPECT_TRUE(client.disconnects.empty());
    client.setConnected(false);
    EXPECT_TRUE(peer.waitFinished());
}

CORE_TEST(TcpClient, RefusedConnectGivesTheSocketError) {
    RecordingClient client;
    client.setRemoteHost("127.0.0.1");
    client.setRemotePort(fixtures::refusingPort());
    const int started = client.setConnected(true);
    // A refused connect may fail at once or later in an event; both must report 10061, the Winsock
    // connection-refused code.
    if (started == 0) {
        ASSERT_TRUE(pumpUntil([&] { return !client.connects.empty(); }));
        EXPECT_EQ(client.connects.front(), 10061);
    } else {
        EXPECT_EQ(started, 10061);
    }
    // Either way the socket is released and the client is not connected.
    EXPECT_EQ(client.socket, INVALID_SOCKET);
    EXPECT_EQ(client.connected, 0);
}

CORE_TEST(TcpClient, ConnectIsRefusedWithoutAddressOrPortOrWhenOpen) {
    RawPeer peer;
    peer.addConnection(PeerScript().expectClose());
    RecordingClient client;
    // Checks come in order: the remote host, then the port, then, with a SOCKS5 firewall set, the
    // firewall host and its port.
    EXPECT_EQ(client.setConnected(true), 102);
    EXPECT_STREQ(client.lastError.data(), "The RemoteHost address is invalid (0.0.0.0).");
    client.setRemoteHost("127.0.0.1");
    EXPECT_EQ(client.setConnected(true), 116);
    EXPECT_STREQ(client.lastError.data(), "RemotePort can't be zero. Please specify a valid service port number.");
    client.firewall.FirewallType = fwSOCKS5;
    EXPECT_EQ(client.setConnected(true), 102);
    EXPECT_STREQ(client.lastError.data(), "The FirewallHost address is invalid (0.0.0.0).");
    client.firewall.setFirewallHost("127.0.0.1");
    EXPECT_EQ(client.setConnected(true), 116);
    EXPECT_STREQ(client.lastError.data(), "The FirewallPort is invalid (0).");
    // Back to no firewall, so the connect below goes directly.
    client.firewall.FirewallType = fwNone;

    connectTo(client, peer.port());
    // While connected, a second connect, a change of host or port, and a change of MaxLineLength
    // are all refused with their own codes.
    EXPECT_EQ(client.setConnected(true), 104);
    EXPECT_STREQ(client.lastError.data(),
                 "Already connected. If you want to reconnect, close the current connection first.");
    EXPECT_EQ(client.setRemotePort(1), 100);
    EXPECT_STREQ(client.lastError.data(),
                 "You cannot change the RemotePort at this time. A connection is in progress.");
    EXPECT_EQ(client.setRemoteHost("127.0.0.2"), 101);
    EXPECT_STREQ(client.lastError.data(),
                 "You cannot change the RemoteHost at this time. A connection is in progress.");
    int result = 0;
    config(client, "MaxLineLength=10", &result);
    EXPECT_EQ(result, 112);
    EXPECT_STREQ(client.lastError.data(), "You cannot change MaxLineSize at this time. A connection is in progress.");
    EXPECT_EQ(config(client, "SocketHandle"), std::to_string(client.socket));
    client.setConnected(false);
    // After the close the handle reads as -1.
    EXPECT_EQ(config(client, "SocketHandle"), "-1");
}

CORE_TEST(TcpClient, HostThatNoLongerResolvesForgetsTheOldAddress) {
    RecordingClient client;
    ASSERT_EQ(client.setRemoteHost("127.0.0.1"), 0);
    EXPECT_STREQ(client.getRemoteHost(), "127.0.0.1");
    EXPECT_NE(client.setRemoteHost("no-such-host.invalid"), 0);
    // A failed lookup clears the old address, so the connect below fails with 102 as if no host
    // were set.
    EXPECT_STREQ(client.getRemoteHost(), "");
    client.setRemotePort(80);
    EXPECT_EQ(client.setConnected(true), 102);
    ASSERT_EQ(client.firewall.setFirewallHost("127.0.0.1"), 0);
    EXPECT_NE(client.firewall.setFirewallHost("no-such-host.invalid"), 0);
    // The firewall host is cleared the same way.
    EXPECT_STREQ(client.firewall.getFirewallHost(), "");
}

CORE_TEST(TcpClient, OptionsReachTheSocket) {
    RawPeer peer;
    peer.addConnection(PeerScript().expectClose());
    RecordingClient client;
    // A successful set returns an empty string; reading back shows 100000 clamped to 65536 and 0
    // raised to 1.
    EXPECT_EQ(config(client, "MaxLineLength=100000"), "");
    EXPECT_EQ(config(client, "MaxLineLength"), "65536");
    config(client, "MaxLineLength=0");
    EXPECT_EQ(config(client, "MaxLineLength"), "1");
    config(client, "MaxLineLength=2048");
    EXPECT_EQ(config(client, "TcpNoDelay=YES"), "");
    // YES is taken as true and reads back as True.
    EXPECT_EQ(config(client, "TcpNoDelay"), "True");
    config(client, "InBufferSize=65536");
    EXPECT_EQ(config(client, "InBufferSize"), "65536");
    connectTo(client, peer.port());

    WinsockTable& ws = winsockTable();
    int value = 0, length = sizeof value;
    ASSERT_EQ(ws.getsockopt(client.socket, IPPROTO_TCP_WS, TCP_NODELAY_WS, reinterpret_cast<char*>(&value), &length), 0);
    EXPECT_NE(value, 0);
    ASSERT_EQ(ws.getsockopt(client.socket, SOL_SOCKET_WS, SO_DEBUG_WS, reinterpret_cast<char*>(&value), &length), 0);
    // Checks that the flag was not set at the socket level by mistake.
    EXPECT_EQ(value, 0) << "the no-delay flag is not the socket level's option 1";
    EXPECT_EQ(config(client, "TcpNoDelay=on"), "");
    ASSERT_EQ(ws.getsockopt(client.socket, IPPROTO_TCP_WS, TCP_NODELAY_WS, reinterpret_cast<char*>(&value), &length), 0);
    // The test expects "on" not to be taken as true: the option reads back 0.
    EXPECT_EQ(value, 0);
    EXPECT_EQ(client.setKeepAlive(true), 0);
    ASSERT_EQ(ws.getsockopt(client.socket, SOL_SOCKET_WS, SO_KEEPALIVE_WS, reinterpret_cast<char*>(&value), &length), 0);
    EXPECT_NE(value, 0);
    EXPECT_STREQ(client.getLocalHost(), "127.0.0.1");
    client.setConnected(false);
}

CORE_TEST(TcpClient, SendBeforeTheLinkIsReadyFailsWithNotConnected) {
    RecordingClient client;
    // Sending before any connection fails with 10057, the Winsock not-connected code, which the
    // client also sets as the last socket error.
    EXPECT_EQ(client.sendBytes("x", 1, 0, true), 10057);
    EXPECT_EQ(winsockTable().WSAGetLastError(), 10057);
}

}  // namespace
