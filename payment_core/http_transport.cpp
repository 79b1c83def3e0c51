/*
 * Adapts the message transport for the HTTP levels. Setting a target or closing clears the mark of
 * what the connection was made for, so connectionServes stays false until markConnectionFor
 * records a new target. setTunnel switches the firewall settings to a tunnel and back, and line
 * mode sets or clears an LF end of line. The wait helpers run cycles of waitEvents on the
 * notification window. The four fire hooks pass transport events straight to the pure virtual HTTP
 * handlers.
 */
#include "payment_core/http_transport.h"

namespace payment_core {
inline namespace PAYMENT_CORE_VARIANT {

HttpTransport::HttpTransport() { setInBufferSize(64000); }

int HttpTransport::setRemote(const char* host, int port) {
    // Cleared before the new host is set, so even a failed change leaves no connection counted as
    // serving a kept target.
    connectionFor_.reset();
    int result = setRemoteHost(host);
    // The port is set only when the host was accepted; the first non-zero result is returned.
    if (!result) result = setRemotePort(port);
    return result;
}

int HttpTransport::setTunnel(const char* proxyHost, int proxyPort) {
    if (!proxyHost) {
        // Only a tunnel set up here is turned off; a firewall type chosen elsewhere stays when no
        // tunnel was set by this level.
        if (tunnelSet_) firewall.FirewallType = fwNone;
        tunnelSet_ = false;
        return kOk;
    }
    firewall.FirewallType = fwTunnel;
    firewall.FirewallPort = proxyPort;
    tunnelSet_ = true;
    return firewall.setFirewallHost(proxyHost);
}

int HttpTransport::startConnect() {
    connectResult = 0;
    return connectSecure(true, 0);
}

void HttpTransport::closeConnection() {
    connectionFor_.reset();
    // The teardown goes through connectSecure with false, and only while a socket is open.
    if (socket != INVALID_SOCKET) connectSecure(false, 0);
}

int HttpTransport::markConnectionFor(const InlineString99& target) {
    return connectionFor_.assign(static_cast<std::size_t>(target.length()), target.data());
}

bool HttpTransport::connectionServes(const InlineString99& target) const {
    // An empty mark never serves, so a connection made after setRemote or a close is not reused
    // until it is marked.
    return !connectionFor_.empty() && connectionFor_.equals(target.data(), target.length());
}

int HttpTransport::setLineMode(bool lines) {
    lineMode_ = lines;
    return lines ? setEol("\n", 1) : setEol(nullptr, 0);
}

int HttpTransport::waitCycle(int milliseconds, bool waitFirst) {
    return waitEvents(milliseconds, notifyWindow, waitFirst);
}

void HttpTransport::drainNotifications(int cycles) {
    MSG pending;
    for (int i = 0; i < cycles; ++i) {
        // Stops early once no message is queued and no interrupt is pending; PM_NOREMOVE leaves
        // the message for waitCycle to dispatch.
        if (!interruptRequested && !PeekMessageA(&pending, nullptr, 0, 0, PM_NOREMOVE)) return;
        waitCycle(0);
    }
}

bool HttpTransport::takeInterrupted() {
    const bool was = interrupted != 0;
    interrupted = 0;
    return was;
}

void HttpTransport::fireConnected(int code, const char* text) { onConnected(code, text); }
void HttpTransport::fireDisconnected(int code, const char* text) { onDisconnected(code, text); }
void HttpTransport::fireError(int code, const char* text) { onError(code, text); }
void HttpTransport::fireStatus(const char* text, int code, const char* description) {
    onConnectionStatus(text, code, description);
}

}  // namespace PAYMENT_CORE_VARIANT
}  // namespace payment_core
