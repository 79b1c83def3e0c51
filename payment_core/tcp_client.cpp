/*
 * Runs one TCP connection over Winsock in asynchronous mode, with events arriving as window
 * messages for notifyWindow. setConnected opens, binds and configures the socket, subscribes to
 * events and starts a non-blocking connect. onWindowMessage hands each notification for the
 * current socket to handleNotification. For reads that leads to readAvailable, which fills the
 * line queue or a 64 KB block and passes items up through firewall.dataIn. inRead and
 * disconnectPending defer a disconnect asked for during a read until the read pass ends. Many
 * calls first let go of a socket inherited from a parent process.
 */
#include "payment_core/tcp_client.h"

#include <cstdio>

#include "payment_core/core_memory.h"
#include "payment_core/winsock_binding.h"

namespace payment_core {
inline namespace PAYMENT_CORE_VARIANT {

namespace {
constexpr int kDefaultBufferSize = 2048;
constexpr int kMaxLineLimit = 65536;
constexpr int kBulkReadSize = 65536;
}  // namespace

TcpClient::TcpClient() { initTcpClient(); }

// Notifications are switched off before the close so no message for this socket number reaches the
// window later; a socket marked socketKept stays open.
TcpClient::~TcpClient() {
    WinsockTable& ws = winsockTable();
    if (ws.WSAIsBlocking()) ws.WSACancelBlockingCall();
    if (socket != INVALID_SOCKET) {
        ws.WSAAsyncSelect(socket, notifyWindow, 0, 0);
        if (!socketKept) ws.closesocket(socket);
        socket = INVALID_SOCKET;
    }
    RemoteHost.reset();
    coreFree(bulkBlock_);
}

// Sets the defaults: 2048-byte buffers and line queue, Linger and AcceptData on, KeepAlive and
// TcpNoDelay off, no firewall type.
int TcpClient::initTcpClient() {
    const int windowMade = createNotifyWindow(true);
    socket = INVALID_SOCKET;
    InBufferSize = kDefaultBufferSize;
    OutBufferSize = kDefaultBufferSize;
    connected = 0;
    AcceptData = 1;
    inRead = 0;
    Linger = 1;
    KeepAlive = 0;
    disconnectPending = 0;
    TcpNoDelay = 0;
    socketKept = 0;
    readyToSend = 1;
    firewall.FirewallType = fwNone;
    firewall.handshaking = 0;
    if (receiveQueue.allocate(kDefaultBufferSize)) return 0;
    return windowMade;
}

int TcpClient::socketError() { return winsockTable().WSAGetLastError(); }

// RemoteHost takes the text first. Under a firewall the name is kept unresolved and no further
// check is made; otherwise a change is refused with 101 while a socket exists, and the name is
// resolved into remoteAddress.
int TcpClient::setRemoteHost(const char* text) {
    lastError.reset();
    dropInheritedSocket();
    if (RemoteHost.assignCString(text)) return kOutOfMemory;
    if (firewall.inUse()) return kOk;
    if (socket != INVALID_SOCKET) {
        lastError.assignCString("You cannot change the RemoteHost at this time. A connection is in progress.");
        return 101;
    }
    return resolveAddress(RemoteHost.data(), remoteAddress);
}

// Without a firewall the resolved address is shown in dotted form, or "" while it is 0.
const char* TcpClient::getRemoteHost() {
    if (firewall.inUse()) return RemoteHost.data();
    return remoteAddress ? dottedAddress(remoteAddress) : "";
}

int TcpClient::setRemotePort(int port) {
    dropInheritedSocket();
    if (socket != INVALID_SOCKET) {
        lastError.assignCString("You cannot change the RemotePort at this time. A connection is in progress.");
        return 100;
    }
    RemotePort = port;
    return kOk;
}

// When getsockname fails, the text from the last success is returned.
const char* TcpClient::getLocalHost() {
    if (!connected) return NetComponent::getLocalHost();
    sockaddr_in_ws local{};
    int length = sizeof local;
    if (winsockTable().getsockname(socket, reinterpret_cast<sockaddr_ws*>(&local), &length) == 0)
        std::snprintf(localHostText, sizeof localHostText, "%s", dottedAddress(local.sin_addr.s_addr));
    return localHostText;
}

// Without a socket the call succeeds at once and only the caller's field records the value;
// setConnected applies the fields after bind.
int TcpClient::applyIntOption(int level, int option, int value) {
    if (socket == INVALID_SOCKET) return kOk;
    WinsockTable& ws = winsockTable();
    return ws.setsockopt(socket, level, option, reinterpret_cast<const char*>(&value), sizeof value) == 0
               ? kOk
               : socketError();
}

int TcpClient::applyLinger() {
    if (socket == INVALID_SOCKET) return kOk;
    // Linger on is the system's graceful close; off resets the connection at once.
    linger_ws value{static_cast<USHORT>(Linger ? 0 : 1), 0};
    return winsockTable().setsockopt(socket, SOL_SOCKET_WS, SO_LINGER_WS, reinterpret_cast<const char*>(&value),
                                     sizeof value) == 0
               ? kOk
               : socketError();
}

// The old value comes back on failure, so the field keeps matching the socket.
int TcpClient::setLinger(bool on) {
    lastError.reset();
    const unsigned char previous = Linger;
    Linger = on ? 1 : 0;
    const int result = applyLinger();
    if (result) Linger = previous;
    return result;
}

// On failure the socket's actual setting is read back into KeepAlive.
int TcpClient::setKeepAlive(bool on) {
    lastError.reset();
    const int result = applyIntOption(SOL_SOCKET_WS, SO_KEEPALIVE_WS, on ? 1 : 0);
    if (result == kOk) {
        KeepAlive = on ? 1 : 0;
        return kOk;
    }
    int inForce = 0;
    int length = sizeof inForce;
    if (winsockTable().getsockopt(socket, SOL_SOCKET_WS, SO_KEEPALIVE_WS, reinterpret_cast<char*>(&inForce),
                                  &length) == 0)
        KeepAlive = inForce ? 1 : 0;
    return result;
}

// The no-delay option lives at the TCP level; at the socket level option 1 would be another one.
int TcpClient::setTcpNoDelay(bool on) {
    lastError.reset();
    const int result = applyIntOption(IPPROTO_TCP_WS, TCP_NODELAY_WS, on ? 1 : 0);
    if (result == kOk) TcpNoDelay = on ? 1 : 0;
    return result;
}

// Sizes up to 2048 are only stored and the system default stays; 8192 is passed to the socket as
// well.
int TcpClient::setInBufferSize(int size) {
    lastError.reset();
    InBufferSize = size;
    return size > kDefaultBufferSize ? applyIntOption(SOL_SOCKET_WS, SO_RCVBUF_WS, size) : kOk;
}

int TcpClient::setOutBufferSize(int size) {
    lastError.reset();
    OutBufferSize = size;
    return size > kDefaultBufferSize ? applyIntOption(SOL_SOCKET_WS, SO_SNDBUF_WS, size) : kOk;
}

// Switching on while connected posts an FD_READ to the window, so bytes already waiting are read
// without a new notification. Before the connect completes, readAvailable(3) hands up only what
// the queue holds.
void TcpClient::setAcceptData(bool on) {
    AcceptData = on ? 1 : 0;
    if (socket == INVALID_SOCKET) return;
    if (connected) {
        if (on) PostMessageA(notifyWindow, kSocketMessage, socket, FD_READ);
    } else {
        readAvailable(3);
    }
}

// The posted FD_READ makes the next read pass split the data by the new terminator.
int TcpClient::setEol(const char* bytes, int length) {
    lastError.reset();
    if (receiveQueue.setEol(bytes, length)) return kOutOfMemory;
    if (connected) PostMessageA(notifyWindow, kSocketMessage, socket, FD_READ);
    return kOk;
}

int TcpClient::setMaxLineSize(int size) {
    if (socket != INVALID_SOCKET) {
        lastError.assignCString("You cannot change MaxLineSize at this time. A connection is in progress.");
        return 112;
    }
    // Clamped to 1 through 65536 bytes; only allowed while no socket exists.
    if (size < 1) size = 1;
    if (size > kMaxLineLimit) size = kMaxLineLimit;
    return receiveQueue.allocate(size);
}

// setConnected(false) is a disconnect with code 0. With a firewall in use, the connect goes to the
// firewall's address and port instead of the remote ones.
int TcpClient::setConnected(bool on) {
    if (!on) return disconnectSocket(0);
    lastError.reset();
    disconnectCode = 0;
    dropInheritedSocket();
    if (socket != INVALID_SOCKET) {
        lastError.assignCString("Already connected. If you want to reconnect, close the current connection first.");
        return 104;
    }
    const bool viaFirewall = firewall.inUse();
    const ULONG address = viaFirewall ? firewall.firewallAddress : remoteAddress;
    const int port = viaFirewall ? firewall.FirewallPort : RemotePort;
    if (address == 0) {
        lastError.assignCString(viaFirewall ? "The FirewallHost address is invalid (0.0.0.0)."
                                            : "The RemoteHost address is invalid (0.0.0.0).");
        return 102;
    }
    if (port == 0) {
        lastError.assignCString(viaFirewall ? "The FirewallPort is invalid (0)."
                                            : "RemotePort can't be zero. Please specify a valid service port number.");
        return 116;
    }
    connected = 0;
    receiveQueue.clear();
    firewall.handshaking = 0;
    firewall.state = 0;
    firewall.reply.reset();
    WinsockTable& ws = winsockTable();
    const SOCKET s = ws.socket(AF_INET_WS, SOCK_STREAM_WS, 0);
    if (s == INVALID_SOCKET) return socketError();
    socket = s;
    socketGeneration_ = win32::processGeneration();
    sockaddr_in_ws local{};
    local.sin_family = AF_INET_WS;
    local.sin_port = ws.htons(static_cast<USHORT>(LocalPort));
    local.sin_addr.s_addr = localAddress;
    if (ws.bind(s, reinterpret_cast<const sockaddr_ws*>(&local), sizeof local) != 0) {
        const int error = socketError();
        closeSocket();
        return error;
    }
    // Option failures here are ignored; only bind, WSAAsyncSelect and connect can fail the call.
    applyIntOption(SOL_SOCKET_WS, SO_KEEPALIVE_WS, KeepAlive);
    applyLinger();
    if (InBufferSize > kDefaultBufferSize) applyIntOption(SOL_SOCKET_WS, SO_RCVBUF_WS, InBufferSize);
    if (OutBufferSize > kDefaultBufferSize) applyIntOption(SOL_SOCKET_WS, SO_SNDBUF_WS, OutBufferSize);
    applyIntOption(SOL_SOCKET_WS, SO_OOBINLINE_WS, 1);
    if (TcpNoDelay) applyIntOption(IPPROTO_TCP_WS, TCP_NODELAY_WS, 1);
    armDeadline();
    // WSAAsyncSelect makes the socket non-blocking and must precede connect, so FD_CONNECT cannot
    // be missed.
    if (ws.WSAAsyncSelect(s, notifyWindow, kSocketMessage, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE) != 0) {
        const int error = socketError();
        closeSocket();
        return error;
    }
    sockaddr_in_ws target{};
    target.sin_family = AF_INET_WS;
    target.sin_port = ws.htons(static_cast<USHORT>(port));
    target.sin_addr.s_addr = address;
    if (ws.connect(s, reinterpret_cast<const sockaddr_ws*>(&target), sizeof target) != 0) {
        const int error = socketError();
        // WSAEWOULDBLOCK is the normal answer of a non-blocking connect; the result arrives later
        // as FD_CONNECT.
        if (error != WSAEWOULDBLOCK) {
            closeSocket();
            return error;
        }
    }
    return kOk;
}

// All per-connection state is reset even for a kept socket that is not closed; the result is the
// closesocket error, or kOk.
int TcpClient::closeSocket() {
    int result = kOk;
    if (socket != INVALID_SOCKET && !socketKept) {
        WinsockTable& ws = winsockTable();
        if (ws.closesocket(socket) != 0) result = ws.WSAGetLastError();
    }
    socket = INVALID_SOCKET;
    connected = 0;
    bytesSent = 0;
    inRead = 0;
    AcceptData = 1;
    disconnectPending = 0;
    firewall.handshaking = 0;
    return result;
}

bool TcpClient::letGoOfInherited() {
    // Only this process's descriptor closes: the connection itself stays the parent's.
    receiveQueue.clear();
    closeSocket();
    forgetInherited();
    return true;
}

// Nothing to release at this level; a derived class drops its own connection state here.
void TcpClient::forgetInherited() {}

// Notifications stop first. During a read the request is only recorded, and the read pass or the
// FD_READ handler carries it out. Otherwise what is still readable goes up, and the firewall hears
// the high word of code. From an FD_CLOSE lParam of 0x27460020 that is 0x2746, the reset error
// 10054.
int TcpClient::disconnectSocket(int code) {
    dropInheritedSocket();
    if (socket == INVALID_SOCKET) return closeSocket();
    winsockTable().WSAAsyncSelect(socket, notifyWindow, 0, 0);
    if (inRead) {
        disconnectPending = 1;
        disconnectCode = code;
        return kOk;
    }
    if (AcceptData) readAvailable(1);
    if (connected) {
        connected = 0;
        firewall.disconnected(HIWORD(static_cast<DWORD>(code)));
    }
    return closeSocket();
}

// Application sends need the link to be ready; other sends need only a connected socket. bytesSent
// holds what the last send took, so a short send answers WSAEWOULDBLOCK with bytesSent telling how
// much went.
int TcpClient::sendBytes(const void* bytes, int length, int flags, bool application) {
    WinsockTable& ws = winsockTable();
    dropInheritedSocket();
    if (application ? !isLinkReady() : !connected) {
        ws.WSASetLastError(WSAENOTCONN);
        return WSAENOTCONN;
    }
    if (length == 0) return kOk;
    const int n = ws.send(socket, static_cast<const char*>(bytes), length, flags);
    if (n == SOCKET_ERROR) {
        bytesSent = 0;
        return ws.WSAGetLastError();
    }
    bytesSent = n;
    if (!AbsoluteTimeout) armDeadline();
    if (n == length) return kOk;
    ws.WSASetLastError(WSAEWOULDBLOCK);
    return WSAEWOULDBLOCK;
}

LRESULT TcpClient::onWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Notifications carrying another socket number go to the base class; the low word of lParam is
    // the event and the high word the error.
    if (message == kSocketMessage && socket != INVALID_SOCKET && wParam == socket) {
        // Queued before a fork(): the parent's to act on.
        if (dropInheritedSocket()) return 0;
        const DWORD reply = static_cast<DWORD>(lParam);
        handleNotification(LOWORD(reply), HIWORD(reply), lParam);
        return 0;
    }
    return NetComponent::onWindowMessage(message, wParam, lParam);
}

void TcpClient::handleNotification(int event, int error, LPARAM lParam) {
    switch (event) {
        // OOB data inline is set once more at connect time. After a failed connect, the firewall's
        // handler runs before the close.
        case FD_CONNECT: {
            connected = 1;
            applyIntOption(SOL_SOCKET_WS, SO_OOBINLINE_WS, 1);
            if (!error) {
                firewall.connected(0);
                return;
            }
            connected = 0;
            const SOCKET failed = socket;
            firewall.connected(error);
            // The handler may have opened a new socket already; only the failed one goes.
            if (socket == failed) closeSocket();
            return;
        }
        case FD_READ:
            // inRead stops a nested pass when a handler pumps messages while data is being
            // delivered.
            if (!acceptsData() || inRead) return;
            inRead = 1;
            readAvailable(0);
            inRead = 0;
            // A disconnect asked for while the handshake bytes were judged is not left hanging.
            if (disconnectPending) disconnectSocket(disconnectCode);
            return;
        case FD_WRITE:
            readyToSend = 1;
            firewall.readyToSend();
            return;
        case FD_CLOSE:
            // A close comes only after the connect has completed: before that it belongs to an
            // earlier socket of the same number, whose notification arrived late.
            if (!connected) return;
            readAvailable(2);
            disconnectSocket(static_cast<int>(lParam));
            return;
        default:
            return;
    }
}

// If the copy cannot be made, the original bytes go up. The result tells the caller whether
// reading may go on.
bool TcpClient::deliverItem(const char* bytes, int length, int eolFound) {
    if (!AbsoluteTimeout) armDeadline();
    // Handlers may read, close or reconnect while the bytes are in use; they get a copy.
    InlineString99 copy;
    if (copy.assign(static_cast<std::size_t>(length), bytes) == kOk) bytes = copy.data();
    firewall.dataIn(bytes, length, eolFound);
    return keepsReading();
}

// No direct room at this level, so whole chunks go into the bulk block.
char* TcpClient::receiveRoom(int) { return nullptr; }

void TcpClient::onTcpReceived(int) {}

// The bulk block goes up as it is: while the handlers hold it, a read of theirs (a close they
// wait for, say) finds no block and takes one of its own, and the spare of the two goes after.
bool TcpClient::deliverBulk(int length) {
    char* const block = bulkBlock_;
    bulkBlock_ = nullptr;
    if (!AbsoluteTimeout) armDeadline();
    firewall.dataIn(block, length, 1);
    if (bulkBlock_) {
        coreFree(block);
    } else {
        bulkBlock_ = block;
    }
    return keepsReading();
}

// Each terminated item goes up with eolFound 1 until a handler stops reading; withPartialRest then
// hands up the unterminated rest with eolFound 0.
bool TcpClient::deliverQueued(bool withPartialRest) {
    const char* bytes;
    int length;
    while (receiveQueue.takeItem(bytes, length))
        if (!deliverItem(bytes, length, 1)) return false;
    if (withPartialRest && receiveQueue.takeAll(bytes, length)) return deliverItem(bytes, length, 0);
    return true;
}

// kind is 0 for an FD_READ pass, 1 for the last read before a disconnect, 2 on FD_CLOSE and 3 from
// setAcceptData; 4 hands up only what is queued, even without a socket.
int TcpClient::readAvailable(int kind) {
    WinsockTable& ws = winsockTable();
    dropInheritedSocket();
    // A queue whose block could not be allocated has no room to read into.
    if (receiveQueue.capacity == 0) return kOutOfMemory;
    for (;;) {
        if ((socket == INVALID_SOCKET && kind != 4) || !keepsReading()) return kOk;
        if (!deliverQueued(false)) return kOk;
        if (kind == 4) return kOk;
        // Before the connect has completed there is nothing to read yet.
        if (kind == 3 && !connected) {
            deliverQueued(true);
            return kOk;
        }
        // A full queue with no terminator goes up whole and unterminated. With 2048 bytes of room,
        // a 5000-byte line comes up as 2048, 2048 and then the 904 bytes that end with the
        // terminator.
        if (receiveQueue.freeBytes() == 0) {
            const char* bytes;
            int length;
            if (receiveQueue.takeAll(bytes, length)) deliverItem(bytes, length, 0);
            continue;
        }
        // A disconnect requested during this FD_READ pass is carried out here, between reads.
        if (disconnectPending && kind == 0) {
            inRead = 0;
            return disconnectSocket(disconnectCode);
        }
        // Without an EOL every chunk goes up whole as it arrives, so the queue need not hold it:
        // TLS records and bodies are read in large blocks rather than the queue's 2 KB.
        const bool whole = receiveQueue.eolLength == 0 && receiveQueue.available == 0 && !firewall.handshaking;
        char* const direct = whole ? receiveRoom(kBulkReadSize) : nullptr;
        // The bulk block is allocated once and reused. If the allocation fails, reading falls back
        // to the queue.
        if (whole && !direct && !bulkBlock_) bulkBlock_ = static_cast<char*>(coreAllocate(kBulkReadSize));
        const bool bulk = whole && (direct || bulkBlock_);
        char* space = direct ? direct : bulk ? bulkBlock_ : receiveQueue.freeSpace();
        const int asked = bulk ? kBulkReadSize : receiveQueue.freeBytes();
        const int n = ws.recv(socket, space, asked, 0);
        if (n > 0) {
            if (!AbsoluteTimeout) armDeadline();
            // During the firewall handshake each chunk goes to the firewall alone and the pass
            // ends; the next FD_READ brings the rest.
            if (firewall.handshaking) {
                InlineString99 copy;
                if (copy.assign(static_cast<std::size_t>(n), space)) return kOutOfMemory;
                firewall.dataIn(copy.data(), n, 0);
                return kOk;
            }
            if (direct) {
                onTcpReceived(n);
                if (!keepsReading()) return kOk;
            } else if (bulk) {
                if (!deliverBulk(n)) return kOk;
            } else {
                receiveQueue.commit(n);
            }
            // A read that filled all it asked for may have left more behind, so an FD_READ pass
            // reads again: 65536 asked and 65536 got.
            if (kind == 0 && n == asked) continue;
            // A short read took all there was: what comes next is announced by another FD_READ,
            // so asking again would only hear "would block".
            if (kind == 0) {
                deliverQueued(false);
                return kOk;
            }
        }
        // A recv of 0 means the peer closed. A disconnect pass stops after one read, and other
        // kinds keep reading while data comes. On the close, an FD_READ pass disconnects with the
        // stored code.
        if (n >= 0) {
            if (!deliverQueued(true)) return kOk;
            if (kind == 1) return kOk;
            if (n > 0) continue;
            inRead = 0;
            return kind == 0 ? disconnectSocket(disconnectCode) : kOk;
        }
        const int error = ws.WSAGetLastError();
        // A last pass before a close delivers the unterminated rest rather than dropping it.
        if (kind == 1 || kind == 2 || kind == 3) deliverQueued(true);
        if (error == WSAEWOULDBLOCK || error == WSAENOTSOCK || error == WSAECONNABORTED || error == WSAECONNRESET)
            return error;
        char text[48];
        std::snprintf(text, sizeof text, "socket error in recv: %d", error);
        firewall.error(error, text);
        return error;
    }
}

// Names not handled here go to NetComponent. A FirewallData query answers empty text rather than
// the stored data; SocketHandle can only be queried and is -1 without a socket.
int TcpClient::config(ConfigRequest& request, const char** answer) {
    if (request.nameIs("FirewallData")) {
        if (request.isQuery) return answerText(answer, "");
        return firewall.FirewallData.assign(static_cast<std::size_t>(request.value.length()), request.value.data());
    }
    if (request.nameIs("MaxLineLength")) {
        if (request.isQuery) return answerInt(answer, getMaxLineSize());
        return setMaxLineSize(request.intValue());
    }
    if (request.isQuery && request.nameIs("SocketHandle"))
        return answerInt(answer, socket == INVALID_SOCKET ? -1 : static_cast<int>(socket));
    if (request.nameIs("InBufferSize")) {
        if (request.isQuery) return answerInt(answer, InBufferSize);
        return setInBufferSize(request.intValue());
    }
    if (request.nameIs("OutBufferSize")) {
        if (request.isQuery) return answerInt(answer, OutBufferSize);
        return setOutBufferSize(request.intValue());
    }
    if (request.nameIs("TcpNoDelay")) {
        if (request.isQuery) return answerBool(answer, TcpNoDelay != 0);
        return setTcpNoDelay(parseBoolValue(request));
    }
    return NetComponent::config(request, answer);
}

}  // namespace PAYMENT_CORE_VARIANT
}  // namespace payment_core
