/*
 * Tests a Winsock 1.1 module loaded as WSOCK32.DLL, calling its entry points by ordinal and taking
 * socket events as window messages through WSAAsyncSelect. SetUp binds every entry into Api,
 * creates a window whose procedure appends each notification to g_events, and opens a POSIX
 * listener. A test calls start() before any socket call, connects through connectAsync, drives the
 * far end with posix_peer, and pumps messages until g_events holds the expected counts.
 * RemoteWindow records events for a window on another thread under a mutex. childRounds is the
 * body each child runs in the fork test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "posix_peer.h"
#include "testing/children.h"
#include "testing/loopback.h"
#include "win32/module.h"
#include "winsock/winsock.h"

namespace {

// The message every selected socket is told to post; both recordingProc and RemoteWindow::proc
// match on it.
constexpr UINT kNotify = WM_USER + 25;

struct Api {
// One null function pointer per entry in WINSOCK_ENTRY_POINTS, with the entry's own name; SetUp
// fills each one by ordinal.
#define WINSOCK_TEST_SLOT(ord, name, ret, args) winsock::name##_fn name = nullptr;
    WINSOCK_ENTRY_POINTS(WINSOCK_TEST_SLOT)
#undef WINSOCK_TEST_SLOT
};

struct Event {
    // The event code taken from a notification's lParam.
    int event;
    // The error code taken from the same lParam, 0 when the event succeeded.
    int error;
};
// Filled only by recordingProc while this thread dispatches messages, so it needs no lock; SetUp
// and tests clear it so counts start from zero.
std::vector<Event> g_events;

LRESULT recordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kNotify) {
        g_events.push_back({WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam)});
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Counts how many recorded notifications carry the given event, across all sockets.
int countOf(int event) {
    int n = 0;
    for (const Event& e : g_events) n += e.event == event;
    return n;
}

// Dispatches every queued message, checks done, then sleeps until new input or 10 ms pass, so done
// is checked about every 10 ms until span runs out. Notifications reach recordingProc only through
// this dispatch, so any wait for events must go through here.
void pumpFor(std::chrono::milliseconds span, const std::function<bool()>& done = [] { return false; }) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        if (done()) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

bool pumpUntil(const std::function<bool()>& done) {
    // A 5 second limit, and done is checked once more afterwards, so a timeout returns false.
    pumpFor(std::chrono::milliseconds(5000), done);
    return done();
}

// A window on a thread of its own, which waits in GetMessageA: only a notification wakes it.
class RemoteWindow {
public:
    RemoteWindow() {
        // RegisterClassA, CreateWindowExA and GetMessageA all run on this thread, so the window
        // belongs to it and its messages are dispatched only here.
        thread_ = std::thread([this] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = &RemoteWindow::proc;
            wc.lpszClassName = "winsock_test_remote";
            RegisterClassA(&wc);
            HWND hwnd = CreateWindowExA(0, "winsock_test_remote", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
            // Stores this in the window so the static proc can find its object; messages that
            // arrive before this point see a null self.
            SetWindowLongPtrA(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
            hwnd_ = hwnd;
            MSG m;
            while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
            DestroyWindow(hwnd);
        });
        while (!hwnd_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~RemoteWindow() { end(); }

    // Never null once the constructor returns, since the constructor spins until the thread has
    // stored the handle.
    HWND hwnd() const { return hwnd_; }
    void end() {
        // Returns at once if the thread was already joined, so calling end before the destructor
        // does no harm.
        if (!thread_.joinable()) return;
        // Quits through a posted kQuit because PostQuitMessage only works on the calling thread's
        // own queue.
        PostMessageA(hwnd_, kQuit, 0, 0);
        thread_.join();
    }
    // Returns a copy taken under the lock, so callers can scan it while the window thread keeps
    // appending.
    std::vector<Event> events() {
        std::lock_guard lock(lock_);
        return events_;
    }
    int countOf(int event) {
        int n = 0;
        for (const Event& e : events()) n += e.event == event;
        return n;
    }
    bool waitFor(const std::function<bool()>& done) {
        // Polls every 1 ms for up to 5000 tries, about 5 seconds, and does not pump, since the
        // window's own thread dispatches.
        for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    }

private:
    static constexpr UINT kQuit = WM_USER + 26;
    static LRESULT proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<RemoteWindow*>(GetWindowLongPtrA(hwnd, GWL_USERDATA));
        if (msg == kQuit) {
            PostQuitMessage(0);
            return 0;
        }
        if (msg == kNotify && self) {
            std::lock_guard lock(self->lock_);
            self->events_.push_back({WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam)});
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }

    // Atomic because the constructor polls it while the window thread stores it.
    std::atomic<HWND> hwnd_{nullptr};
    std::mutex lock_;
    std::vector<Event> events_;
    std::thread thread_;
};

// The server side is plain POSIX, so the test controls exactly when bytes are read and written.
class WinsockTest : public ::testing::Test {
protected:
    // Order matters: the module and every entry first, then the window, then the listener. A
    // failed ASSERT ends SetUp, and the test body is then not run.
    void SetUp() override {
        module_ = LoadLibraryA("WSOCK32.DLL");
        ASSERT_NE(module_, nullptr);
#define WINSOCK_TEST_BIND(ord, name, ret, args) \
    api.name = reinterpret_cast<winsock::name##_fn>(GetProcAddress(module_, MAKEINTRESOURCEA(ord)));
        WINSOCK_ENTRY_POINTS(WINSOCK_TEST_BIND)
#undef WINSOCK_TEST_BIND
        ASSERT_NE(api.WSAStartup, nullptr);
        WNDCLASSA wc{};
        wc.lpfnWndProc = recordingProc;
        wc.lpszClassName = "winsock_test_window";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "winsock_test_window", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        g_events.clear();
        listener_ = posix_peer::listenLoopback(port_);
        ASSERT_GE(listener_, 0);
    }
    void TearDown() override {
        // closeFd ignores -1, so tests that close server_ themselves set it to -1 first.
        posix_peer::closeFd(server_);
        posix_peer::closeFd(listener_);
        // WSACleanup runs only after a successful WSAStartup, which start() and the version test
        // record in started_.
        if (started_) api.WSACleanup();
        DestroyWindow(window_);
        FreeLibrary(module_);
    }

    void start() {
        WSADATA data{};
        ASSERT_EQ(api.WSAStartup(MAKEWORD(1, 1), &data), 0);
        started_ = true;
    }

    // Port and address are put in network order by the module's own htons and inet_addr.
    sockaddr_in_ws target(int port) {
        sockaddr_in_ws t{};
        t.sin_family = AF_INET_WS;
        t.sin_port = api.htons(static_cast<USHORT>(port));
        t.sin_addr.s_addr = api.inet_addr("127.0.0.1");
        return t;
    }

    // An asynchronous socket connecting to the listener; the server side is accepted.
    SOCKET connectAsync(long events = FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE) {
        SOCKET s = api.socket(AF_INET_WS, SOCK_STREAM_WS, 0);
        EXPECT_NE(s, INVALID_SOCKET);
        // The socket is selected before connect, so the FD_CONNECT of a pending connect cannot
        // come before the window is watching.
        EXPECT_EQ(api.WSAAsyncSelect(s, window_, kNotify, events), 0);
        sockaddr_in_ws t = target(port_);
        const int rc = api.connect(s, reinterpret_cast<sockaddr_ws*>(&t), sizeof t);
        if (rc != 0) {
            EXPECT_EQ(api.WSAGetLastError(), WSAEWOULDBLOCK);
        }
        // Blocks until the connection reaches the backlog, and overwrites server_, so a caller
        // making a second connection must keep the first descriptor itself.
        server_ = posix_peer::acceptOne(listener_);
        EXPECT_GE(server_, 0);
        // Returns once FD_CONNECT is seen; FD_WRITE may still be on its way.
        EXPECT_TRUE(pumpUntil([] { return countOf(FD_CONNECT) > 0; }));
        return s;
    }

    // A child's share of the fork test, in plain code: 0 when every round saw its own connect and
    // its own bytes and nothing else, else the step that failed.
    int childRounds(SOCKET inherited, int id) {
        // What the parent watches is let go of, as a child does with a connection it inherited.
        if (api.closesocket(inherited) != 0) return 10;
        int port = 0;
        // A listener of its own per child, so no child accepts another child's connection.
        const int listener = posix_peer::listenLoopback(port);
        if (listener < 0) return 11;
        for (int round = 0; round < 50; ++round) {
            // Cleared each round, so every count below refers to this round alone.
            g_events.clear();
            const SOCKET s = api.socket(AF_INET_WS, SOCK_STREAM_WS, 0);
            // FD_WRITE is left out, so a round should record exactly three events: connect, read
            // and close.
            if (s == INVALID_SOCKET || api.WSAAsyncSelect(s, window_, kNotify, FD_READ | FD_CONNECT | FD_CLOSE) != 0)
                return 12;
            sockaddr_in_ws t = target(port);
            if (api.connect(s, reinterpret_cast<sockaddr_ws*>(&t), sizeof t) != 0 &&
                api.WSAGetLastError() != WSAEWOULDBLOCK)
                return 13;
            const int peer = posix_peer::acceptOne(listener);
            if (peer < 0 || !pumpUntil([] { return countOf(FD_CONNECT) == 1; })) return 14;
            const std::string text = "child " + std::to_string(id) + " round " + std::to_string(round);
            if (!posix_peer::writeBytes(peer, text.data(), text.size())) return 15;
            if (!pumpUntil([] { return countOf(FD_READ) == 1; })) return 16;
            char buf[64];
            // The text is at most a few dozen bytes, so one recv into 64 bytes takes it all.
            const int n = api.recv(s, buf, sizeof buf, 0);
            if (n <= 0 || std::string(buf, static_cast<std::size_t>(n)) != text) return 17;
            posix_peer::closeFd(peer);
            if (!pumpUntil([] { return countOf(FD_CLOSE) == 1; })) return 18;
            if (api.closesocket(s) != 0) return 19;
            // Catches repeats and any event meant for another socket, such as one from the closed
            // inherited socket.
            if (countOf(FD_CONNECT) != 1 || countOf(FD_READ) != 1 || g_events.size() != 3) return 20;
        }
        posix_peer::closeFd(listener);
        return 0;
    }

    Api api;
    HMODULE module_ = nullptr;
    HWND window_ = nullptr;
    int listener_ = -1;
    int server_ = -1;
    int port_ = 0;
    bool started_ = false;
};

TEST_F(WinsockTest, StartupNegotiatesVersionOneOne) {
    WSADATA data{};
    // Version 1.0 is refused; 2.2 is accepted and negotiated down to 1.1.
    EXPECT_EQ(api.WSAStartup(MAKEWORD(1, 0), &data), WSAVERNOTSUPPORTED);
    ASSERT_EQ(api.WSAStartup(MAKEWORD(2, 2), &data), 0);
    started_ = true;
    EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
    EXPECT_GT(data.iMaxSockets, 0);
    EXPECT_NE(data.szDescription[0], 0);
    // Blocking hooks are taken and change nothing.
    FARPROC hook = reinterpret_cast<FARPROC>(&recordingProc);
    EXPECT_EQ(api.WSASetBlockingHook(hook), hook);
    EXPECT_EQ(api.WSAUnhookBlockingHook(), 0);
}

TEST_F(WinsockTest, CallsBeforeStartupFailWithNotInitialised) {
    // No start() was made here, so the call must fail with WSANOTINITIALISED.
    EXPECT_EQ(api.socket(AF_INET_WS, SOCK_STREAM_WS, 0), INVALID_SOCKET);
    EXPECT_EQ(api.WSAGetLastError(), WSANOTINITIALISED);
}

TEST_F(WinsockTest, ConnectWriteReadAndCloseAreEachPostedAsPromised) {
    start();
    SOCKET s = connectAsync();
    ASSERT_TRUE(pumpUntil([] { return countOf(FD_WRITE) > 0; }));
    // The connect is reported before the first write is.
    ASSERT_EQ(g_events.front().event, FD_CONNECT);
    EXPECT_EQ(g_events.front().error, 0);

    ASSERT_TRUE(posix_peer::writeBytes(server_, "hello", 5));
    ASSERT_TRUE(pumpUntil([] { return countOf(FD_READ) == 1; }));
    // Without a recv the notification is not posted again.
    pumpFor(std::chrono::milliseconds(150));
    EXPECT_EQ(countOf(FD_READ), 1);

    char buf[8];
    // Takes 2 of the 5 bytes; the other 3 must trigger a second FD_READ.
    ASSERT_EQ(api.recv(s, buf, 2, 0), 2);
    ASSERT_TRUE(pumpUntil([] { return countOf(FD_READ) == 2; })) << "data remains, so recv re-arms";
    ASSERT_EQ(api.recv(s, buf, sizeof buf, 0), 3);
    EXPECT_EQ(std::string(buf, 3), "llo");

    posix_peer::closeFd(server_);
    server_ = -1;
    ASSERT_TRUE(pumpUntil([] { return countOf(FD_CLOSE) == 1; }));
    EXPECT_EQ(g_events.back().error, 0);
    // After an orderly close with no data left, recv returns 0.
    EXPECT_EQ(api.recv(s, buf, sizeof buf, 0), 0);
    pumpFor(std::chrono::milliseconds(150));
    EXPECT_EQ(countOf(FD_CLOSE), 1);
    EXPECT_EQ(countOf(FD_CONNECT), 1);
    // Each of these stays at one over the whole connection.
    EXPECT_EQ(countOf(FD_WRITE), 1);
    EXPECT_EQ(api.closesocket(s), 0);
}

TEST_F(WinsockTest, RefusedConnectReportsOnceWithItsErrorAndNoClose) {
    start();
    SOCKET s = api.socket(AF_INET_WS, SOCK_STREAM_WS, 0);
    ASSERT_EQ(api.WSAAsyncSelect(s, window_, kNotify, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE), 0);
    // fixtures::refusingPort gives a port where the connect is expected to be refused.
    sockaddr_in_ws t = target(fixtures::refusingPort());
    if (api.connect(s, reinterpret_cast<sockaddr_ws*>(&t), sizeof t) != 0) {
        const int error = api.WSAGetLastError();
        ASSERT_TRUE(error == WSAEWOULDBLOCK || error == WSAECONNREFUSED) << error;
        // A refusal reported at once by connect posts no FD_CONNECT, so there is nothing left to
        // test.
        if (error == WSAECONNREFUSED) GTEST_SKIP() << "refused at once";
    }
    ASSERT_TRUE(pumpUntil([] { return countOf(FD_CONNECT) == 1; }));
    EXPECT_EQ(g_events.front().error, WSAECONNREFUSED);
    pumpFor(std::chrono::milliseconds(150));
    // Only the failed FD_CONNECT, with no FD_WRITE or FD_CLOSE after it.
    EXPECT_EQ(g_events.size(), 1u);
    api.closesocket(s);
}

TEST_F(WinsockTest, SocketThatIsNotConnectingReportsNothing) {
    start();
    SOCKET s = api.socket(AF_INET_WS, SOCK_STREAM_WS, 0);
    ASSERT_EQ(api.WSAAsyncSelect(s, window_, kNotify, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE), 0);
    pumpFor(std::chrono::milliseconds(150));
    // The streamed front() is evaluated only when the check fails, and then the vector is not
    // empty.
    EXPECT_TRUE(g_events.empty()) << g_events.front().event;
    api.closesocket(s);
}

TEST_F(WinsockTest, WriteIsPostedAgainAfterASendThatWouldBlock) {
    start();
    SOCKET s = connectAsync();
    ASSERT_TRUE(pumpUntil([] { return countOf(FD_WRITE) == 1; }));
    const std::string chunk(65536, 'x');
    int rc = 0;
    // Sends 64 KiB chunks, at most 4096 of them, until one fails because the send buffer is full.
    for (int i = 0; i < 4096 && rc != SOCKET_ERROR; ++i) rc = api.send(s, chunk.data(), static_cast<int>(chunk.size()), 0);
    ASSERT_EQ(rc, SOCKET_ERROR);
    ASSERT_EQ(api.WSAGetLastError(), WSAEWOULDBLOCK);
    pumpFor(std::chrono::milliseconds(100));
    // A send that would block does not post FD_WRITE by itself.
    EXPECT_EQ(countOf(FD_WRITE), 1);
    ASSERT_TRUE(pumpUntil([&] {
        // Draining inside the check frees the buffer bit by bit until the second FD_WRITE comes.
        posix_peer::drain(server_);
        return countOf(FD_WRITE) == 2;
    }));
    api.closesocket(s);
}

TEST_F(WinsockTest, ErrorsMapToSocketCodes) {
    start();
    SOCKET s = api.socket(AF_INET_WS, SOCK_STREAM_WS, 0);
    char byte = 0;
    EXPECT_EQ(api.send(s, &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(api.WSAGetLastError(), WSAENOTCONN);
    EXPECT_EQ(api.closesocket(s), 0);
    // The number of a closed socket is no longer a socket.
    EXPECT_EQ(api.recv(s, &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(api.WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(api.socket(99, SOCK_STREAM_WS, 0), INVALID_SOCKET);
    EXPECT_EQ(api.WSAGetLastError(), WSAEAFNOSUPPORT);
    int value = 0, length = sizeof value;
    SOCKET t = api.socket(AF_INET_WS, SOCK_STREAM_WS, 0);
    EXPECT_EQ(api.getsockopt(t, SOL_SOCKET_WS, 0x7777, reinterpret_cast<char*>(&value), &length), SOCKET_ERROR);
    EXPECT_EQ(api.WSAGetLastError(), WSAENOPROTOOPT);
    // Our own listener's port is taken.
    sockaddr_in_ws taken = target(port_);
    // The fixture's POSIX listener already holds this port.
    EXPECT_EQ(api.bind(t, reinterpret_cast<sockaddr_ws*>(&taken), sizeof taken), SOCKET_ERROR);
    EXPECT_EQ(api.WSAGetLastError(), WSAEADDRINUSE);
    api.closesocket(t);
    EXPECT_EQ(api.gethostbyname("no-such-host.invalid"), nullptr);
    const int lookup = api.WSAGetLastError();
    // Any of the lookup codes from WSAHOST_NOT_FOUND to WSANO_DATA is accepted.
    EXPECT_TRUE(lookup >= WSAHOST_NOT_FOUND && lookup <= WSANO_DATA) << lookup;
    hostent_ws* local = api.gethostbyname("127.0.0.1");
    ASSERT_NE(local, nullptr);
    // A dotted address resolves to itself, stored in the same network order inet_addr returns.
    EXPECT_EQ(*reinterpret_cast<ULONG*>(local->h_addr_list[0]), api.inet_addr("127.0.0.1"));
    EXPECT_EQ(api.inet_addr("not an address"), INADDR_NONE);
}

TEST_F(WinsockTest, ResetByPeerClosesWithItsError) {
    start();
    SOCKET s = connectAsync();
    // The peer sends a reset, so FD_CLOSE carries WSAECONNRESET instead of 0.
    posix_peer::abortiveClose(server_);
    server_ = -1;
    ASSERT_TRUE(pumpUntil([] { return countOf(FD_CLOSE) == 1; }));
    EXPECT_EQ(g_events.back().error, WSAECONNRESET);
    api.closesocket(s);
}

TEST_F(WinsockTest, DataBeforeAnOrderlyCloseIsReportedBeforeTheClose) {
    start();
    SOCKET s = connectAsync();
    ASSERT_TRUE(pumpUntil([] { return countOf(FD_WRITE) == 1; }));
    ASSERT_TRUE(posix_peer::writeBytes(server_, "bye", 3));
    posix_peer::closeFd(server_);
    server_ = -1;
    ASSERT_TRUE(pumpUntil([] { return countOf(FD_READ) == 1; }));
    pumpFor(std::chrono::milliseconds(150));
    // FD_CLOSE is held back while the 3 bytes are still unread.
    EXPECT_EQ(countOf(FD_CLOSE), 0) << "the close waits until the data is taken";
    char buf[8];
    ASSERT_EQ(api.recv(s, buf, sizeof buf, 0), 3);
    ASSERT_TRUE(pumpUntil([] { return countOf(FD_CLOSE) == 1; }));
    EXPECT_EQ(g_events.back().error, 0);
    // The recv took all three bytes, so FD_READ was not posted again.
    EXPECT_EQ(countOf(FD_READ), 1);
    api.closesocket(s);
}

// A read that gets less than it asked for has taken all there was, unless the peer's end, more
// bytes or an urgent mark came meanwhile: then what is left is still posted.
TEST_F(WinsockTest, ShortReadsStillLeaveWhatCameMeanwhileToBePosted) {
    start();
    SOCKET s = connectAsync();
    ASSERT_TRUE(pumpUntil([] { return countOf(FD_WRITE) == 1; }));
    ASSERT_TRUE(posix_peer::writeBytes(server_, "ab", 2));
    ASSERT_TRUE(pumpUntil([] { return countOf(FD_READ) == 1; }));
    // More bytes and the end come while the FD_READ is still to be answered.
    ASSERT_TRUE(posix_peer::writeBytes(server_, "cd", 2));
    posix_peer::closeFd(server_);
    server_ = -1;
    // Gives the second two bytes and the FIN time to arrive before the read.
    pumpFor(std::chrono::milliseconds(100));
    char buf[16];
    // 4 bytes asked for 16 is a short read, yet FD_CLOSE must still follow.
    ASSERT_EQ(api.recv(s, buf, sizeof buf, 0), 4);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    ASSERT_TRUE(pumpUntil([] { return countOf(FD_CLOSE) == 1; })) << "the end that came meanwhile is posted";
    EXPECT_EQ(countOf(FD_READ), 1);
    api.closesocket(s);

    // Urgent data read inline: a read may stop at its mark, short of what is there.
    g_events.clear();
    s = connectAsync();
    const int on = 1;
    // SO_OOBINLINE puts the urgent byte into the normal stream, where a read stops at its mark.
    ASSERT_EQ(api.setsockopt(s, SOL_SOCKET_WS, SO_OOBINLINE_WS, reinterpret_cast<const char*>(&on), sizeof on), 0);
    ASSERT_TRUE(posix_peer::writeBytes(server_, "xy", 2));
    ASSERT_TRUE(posix_peer::sendUrgent(server_, 'z'));
    std::string got;
    // At most 3 reads, each waiting for one more FD_READ than reads taken. For example, "xy" may
    // come first, stopped at the mark, and "z" then comes after a second FD_READ.
    for (int reads = 0; got.size() < 3 && reads < 3; ++reads) {
        ASSERT_TRUE(pumpUntil([&] { return countOf(FD_READ) > reads; })) << "after " << got;
        const int n = api.recv(s, buf, sizeof buf, 0);
        if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got, "xyz");
    api.closesocket(s);
}

TEST_F(WinsockTest, AcceptIsPostedOncePerAcceptedConnection) {
    start();
    SOCKET l = api.socket(AF_INET_WS, SOCK_STREAM_WS, 0);
    // Port 0 lets bind choose; getsockname then reads the port chosen.
    sockaddr_in_ws any = target(0);
    ASSERT_EQ(api.bind(l, reinterpret_cast<sockaddr_ws*>(&any), sizeof any), 0);
    ASSERT_EQ(api.listen(l, 4), 0);
    sockaddr_in_ws bound{};
    int length = sizeof bound;
    ASSERT_EQ(api.getsockname(l, reinterpret_cast<sockaddr_ws*>(&bound), &length), 0);
    // Selected after listen and before either client connects.
    ASSERT_EQ(api.WSAAsyncSelect(l, window_, kNotify, FD_ACCEPT), 0);
    const int port = api.ntohs(bound.sin_port);
    const int first = posix_peer::connectLoopback(port);
    const int second = posix_peer::connectLoopback(port);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    // Two connections are waiting, but only one FD_ACCEPT is posted.
    ASSERT_TRUE(pumpUntil([] { return countOf(FD_ACCEPT) == 1; }));
    pumpFor(std::chrono::milliseconds(150));
    EXPECT_EQ(countOf(FD_ACCEPT), 1) << "not again before an accept";
    SOCKET a = api.accept(l, nullptr, nullptr);
    ASSERT_NE(a, INVALID_SOCKET);
    ASSERT_TRUE(pumpUntil([] { return countOf(FD_ACCEPT) == 2; })) << "another connection waits";
    SOCKET b = api.accept(l, nullptr, nullptr);
    ASSERT_NE(b, INVALID_SOCKET);
    pumpFor(std::chrono::milliseconds(150));
    // No connection is left waiting, so no third FD_ACCEPT.
    EXPECT_EQ(countOf(FD_ACCEPT), 2);
    api.closesocket(a);
    api.closesocket(b);
    api.closesocket(l);
    posix_peer::closeFd(first);
    posix_peer::closeFd(second);
}

TEST_F(WinsockTest, EventsOfAClosedSocketNeverReachTheOneThatTakesItsNumber) {
    start();
    SOCKET old = connectAsync();
    ASSERT_TRUE(pumpUntil([] { return countOf(FD_WRITE) == 1; }));
    // The old connection outlives its number, and stays readable after the number is reused.
    const int held = posix_peer::duplicate(static_cast<int>(old));
    ASSERT_GE(held, 0);
    ASSERT_EQ(api.closesocket(old), 0);
    // Saved because connectAsync overwrites server_ with the new connection's peer.
    const int oldPeer = server_;
    SOCKET reused = connectAsync();
    if (reused != old) {
        posix_peer::closeFd(held);
        posix_peer::closeFd(oldPeer);
        api.closesocket(reused);
        GTEST_SKIP() << "the number was not reused";
    }
    ASSERT_TRUE(pumpUntil([] { return countOf(FD_WRITE) == 2; }));
    ASSERT_TRUE(posix_peer::writeBytes(oldPeer, "stale", 5));
    posix_peer::closeFd(oldPeer);
    pumpFor(std::chrono::milliseconds(200));
    // Neither the old connection's data nor its FIN may be reported for the socket now holding its
    // number.
    EXPECT_EQ(countOf(FD_READ), 0);
    EXPECT_EQ(countOf(FD_CLOSE), 0);
    ASSERT_TRUE(posix_peer::writeBytes(server_, "fresh", 5));
    EXPECT_TRUE(pumpUntil([] { return countOf(FD_READ) == 1; }));
    posix_peer::closeFd(held);
    api.closesocket(reused);
}

TEST_F(WinsockTest, NotificationsReachAWindowOfAnotherThread) {
    start();
    RemoteWindow remote;
    SOCKET s = api.socket(AF_INET_WS, SOCK_STREAM_WS, 0);
    ASSERT_EQ(api.WSAAsyncSelect(s, remote.hwnd(), kNotify, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE), 0);
    sockaddr_in_ws t = target(port_);
    if (api.connect(s, reinterpret_cast<sockaddr_ws*>(&t), sizeof t) != 0) {
        ASSERT_EQ(api.WSAGetLastError(), WSAEWOULDBLOCK);
    }
    server_ = posix_peer::acceptOne(listener_);
    // The window thread only waits in GetMessageA, so each event it counts came as a posted
    // message.
    ASSERT_TRUE(remote.waitFor([&] { return remote.countOf(FD_WRITE) == 1; }));
    EXPECT_EQ(remote.events().front().event, FD_CONNECT);

    ASSERT_TRUE(posix_peer::writeBytes(server_, "hello", 5));
    ASSERT_TRUE(remote.waitFor([&] { return remote.countOf(FD_READ) == 1; }));
    // A recv on this thread re-arms the read for the window's thread, which only waits.
    char buf[8];
    ASSERT_EQ(api.recv(s, buf, 2, 0), 2);
    ASSERT_TRUE(remote.waitFor([&] { return remote.countOf(FD_READ) == 2; }));
    ASSERT_EQ(api.recv(s, buf, sizeof buf, 0), 3);
    posix_peer::closeFd(server_);
    server_ = -1;
    ASSERT_TRUE(remote.waitFor([&] { return remote.countOf(FD_CLOSE) == 1; }));
    EXPECT_EQ(api.closesocket(s), 0);
    // g_events belongs to this thread's window, which no socket here was selected for.
    EXPECT_TRUE(g_events.empty()) << "nothing goes to this thread's window";

    // A socket left selected for a window whose thread has ended reports nothing and closes.
    SOCKET left = api.socket(AF_INET_WS, SOCK_STREAM_WS, 0);
    ASSERT_EQ(api.WSAAsyncSelect(left, remote.hwnd(), kNotify, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE), 0);
    if (api.connect(left, reinterpret_cast<sockaddr_ws*>(&t), sizeof t) != 0) {
        ASSERT_EQ(api.WSAGetLastError(), WSAEWOULDBLOCK);
    }
    server_ = posix_peer::acceptOne(listener_);
    ASSERT_TRUE(remote.waitFor([&] { return remote.countOf(FD_WRITE) == 2; }));
    // Joins the thread, so the window is destroyed and later events have nowhere to go.
    remote.end();
    ASSERT_TRUE(posix_peer::writeBytes(server_, "late", 4));
    pumpFor(std::chrono::milliseconds(100));
    // The data is still readable by a direct recv even though no notification could be delivered.
    ASSERT_EQ(api.recv(left, buf, sizeof buf, 0), 4);
    EXPECT_EQ(api.closesocket(left), 0);
}

// Children made by fork() after the parent watched a socket each get their own notifications, on
// sockets whose numbers and arming order are the same in every child, and the parent's socket
// still reports to the parent afterwards.
TEST_F(WinsockTest, ForkedChildrenGetTheirOwnNotificationsAndTheParentKeepsItsOwn) {
    start();
    SOCKET s = connectAsync();
    ASSERT_TRUE(pumpUntil([] { return countOf(FD_WRITE) == 1; }));
    // fixtures::runChildren runs childRounds in 4 children and returns one status each; a nonzero
    // status is the number of the step that failed.
    const std::vector<int> statuses = fixtures::runChildren(4, [&](int id) { return childRounds(s, id); });
    for (std::size_t i = 0; i < statuses.size(); ++i) EXPECT_EQ(statuses[i], 0) << "child " << i;

    // Cleared so the parent's counts cover only what happens after the children.
    g_events.clear();
    ASSERT_TRUE(posix_peer::writeBytes(server_, "parent", 6));
    // The parent's socket still reports its reads after every child has closed its own copy.
    ASSERT_TRUE(pumpUntil([] { return countOf(FD_READ) == 1; }));
    char buf[8];
    ASSERT_EQ(api.recv(s, buf, sizeof buf, 0), 6);
    EXPECT_EQ(std::string(buf, 6), "parent");
    EXPECT_EQ(api.closesocket(s), 0);
}

}  // namespace
