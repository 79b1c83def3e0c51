/*
 * Tests the web form client's WinInet path, reached through performActionWinInet, against local
 * HTTP and HTTPS servers, scripted peers and openssl servers. Client records each hook call as
 * text in events and counts hook calls made off its creating thread, while StatusSink keeps the
 * SSL status texts. run sets the URL, performs one action and returns the code and lastError
 * joined by a space, e.g. "0 " on success, which tests compare with what the server fixtures
 * received. Later tests set this path beside the client's own connection path, and one test runs
 * itself again in a mount namespace to get a hosts file of its own.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "crypt32/crypt32.h"
#include "payment_core/tests/core_test.h"
#include "payment_core/tests/openssl_server.h"
#include "payment_core/web_form_client.h"
#include "payment_core/wininet_binding.h"
#include "testing/certificates.h"
#include "testing/http_server.h"
#include "testing/loopback.h"
#include "testing/raw_peer.h"
#include "testing/trusted_ca.h"
#include "win32/kernel.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace payment_core;
using fixtures::Answer;
using fixtures::CertKind;
using fixtures::HttpServer;
using fixtures::HttpsServer;

namespace {

// Runs one configuration text through dispatchConfig: with "=" it sets a value, as a bare name it
// reads one back. Returns the answer, or an empty string when none came.
std::string config(CoreComponent& component, const char* text) {
    const char* answer = nullptr;
    dispatchConfig(component, text, &answer);
    return answer ? answer : "";
}

// Ignores errors and server authentications by returning 0 for them, and keeps every SSL status
// text in order.
class StatusSink : public ComponentEventSink {
public:
    void setCodePage(int) override {}
    HRESULT Error(int, const char*) override { return 0; }
    HRESULT SSLServerAuthentication(const char*, int, const char*, const char*, const char*, int*) override {
        return 0;
    }
    HRESULT SSLStatus(const char* message) override {
        statuses.push_back(message);
        return 0;
    }
    std::vector<std::string> statuses;
};

// Records the hooks in order, and whether each ran on the thread that made the client.
class Client : public WebFormClient {
public:
    // Every client starts with a 10000 ms limit, its own sink and the WinInet path on.
    Client() {
        setTimeoutMs(10000);
        eventSink = &sink;
        UseWinInet = true;
    }
    void onConnected(int code, const char* text) override { note("connected " + std::to_string(code) + " " + text); }
    void onDisconnected(int code, const char* text) override {
        note("disconnected " + std::to_string(code) + " " + text);
    }
    void onError(int code, const char* text) override { note("error " + std::to_string(code) + " " + text); }
    // Only Content-Type is recorded, so the event list does not depend on the server's other
    // headers. With onHeaderAction set, a second action starts inside the hook and its result
    // lands in nested.
    void onHeader(const char* name, const char* value) override {
        if (std::string(name) == "Content-Type") note(std::string("header ") + name + "=" + value);
        if (onHeaderAction >= 0) nested = performActionWinInet(onHeaderAction);
    }
    // Records the accept value as offered, before a refusal may change it.
    void onRedirect(const char* location, bool& accept) override {
        note(std::string("redirect ") + location + (accept ? " accepted" : " refused"));
        if (refuseRedirect) accept = false;
        if (starveOnRedirect) failAllocationsAfter(0);
    }
    void onStartTransfer(int direction) override { note("start " + std::to_string(direction)); }
    void onEndTransfer(int direction) override { note("end " + std::to_string(direction)); }
    // In these tests direction 1 carries the answer body; bytesSoFar is the running total and
    // length the block size, e.g. "transfer 1 5000 1000" for a last block of 1000 after 4000.
    void onTransfer(int direction, int bytesSoFar, const char*, int length) override {
        note("transfer " + std::to_string(direction) + " " + std::to_string(bytesSoFar) + " " +
             std::to_string(length));
        // A reset from here stops the transfer; BodyReachesTheHooksInBlocksOfAtMost2000Bytes
        // counts that only one block is reported.
        if (resetOnTransfer) performActionWinInet(kActionReset);
    }

    // Compares the current thread with the one that made the client; any hook called elsewhere
    // raises foreignCalls.
    void note(const std::string& event) {
        events.push_back(event);
        if (GetCurrentThreadId() != owner) ++foreignCalls;
    }

    StatusSink sink;
    std::vector<std::string> events;
    // Initialized at construction, so owner is the thread that made the client.
    DWORD owner = GetCurrentThreadId();
    int foreignCalls = 0;
    // -1 means no action is started from the header hook.
    int onHeaderAction = -1;
    int nested = -1;
    bool refuseRedirect = false;
    bool starveOnRedirect = false;  // the redirecting answer's head cannot be kept
    bool resetOnTransfer = false;
};

// Returns "code text", so a success reads "0 " with an empty lastError and a failure e.g. "151 404
// Not Found".
std::string run(Client& client, const std::string& url, int action = kActionGet) {
    client.setUrl(url.c_str(), false);
    const int result = client.performActionWinInet(action);
    return std::to_string(result) + " " + str(client.lastError);
}

// Requires PLATFORM_STATE_DIR in the environment; each file goes directly under it.
std::string tempPath(const char* name) { return std::string(std::getenv("PLATFORM_STATE_DIR")) + "/" + name; }

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

CORE_TEST(WinInetPath, GetReportsEachStepOnTheCallersThread) {
    HttpServer server;
    server.enqueue(Answer::ok("hello there"));
    Client client;
    client.From.assignCString("me@example.test");
    client.Pragma.assignCString("no-cache");
    // OtherHeaders adds new headers and can replace one the library would set, as User-Agent
    // shows.
    client.OtherHeaders.assignCString("X-One: 1\r\nUser-Agent: replaced");
    ASSERT_EQ(run(client, server.url("/page?q=1")), "0 ");

    const fixtures::HttpRequest request = server.request(0);
    EXPECT_EQ(request.target, "/page?q=1");
    EXPECT_EQ(request.header("From"), "me@example.test");
    EXPECT_EQ(request.header("Pragma"), "no-cache");
    EXPECT_EQ(request.header("X-One"), "1");
    EXPECT_EQ(request.header("User-Agent"), "replaced");
    EXPECT_EQ(str(client.TransferredData), "hello there");
    EXPECT_EQ(str(client.StatusLine), "HTTP/1.1 200 OK");
    // Direction 0 starts and ends before the answer's header; the 11-byte body "hello there" then
    // arrives in a single block.
    const std::vector<std::string> expected = {"connected 0 OK", "start 0",          "end 0",
                                               "header Content-Type=text/plain",    "start 1",
                                               "transfer 1 11 11", "end 1",         "disconnected 0 OK"};
    EXPECT_EQ(client.events, expected);
    // Every hook ran on the thread that made the client.
    EXPECT_EQ(client.foreignCalls, 0);
    const auto& statuses = client.sink.statuses;
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Sending the information request to the server."),
              statuses.end());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Successfully received a response from the server."),
              statuses.end());
}

CORE_TEST(WinInetPath, BodyFromPostDataAndAttachedFileAndIntoLocalFile) {
    HttpServer server;
    server.enqueue(Answer::ok(std::string(5000, 'b')));
    server.enqueue(Answer::ok("written to disk"));
    Client client;
    const std::string attached = tempPath("wininet-attached.txt");
    // The file's text follows PostData, so the expected body is "data-and-file".
    std::ofstream(attached, std::ios::binary) << "-and-file";
    client.PostData.assignCString("data");
    client.AttachedFile.assignCString(attached.c_str());
    client.ContentType.assignCString("text/plain");
    ASSERT_EQ(run(client, server.url("/post"), kActionPost), "0 ");
    EXPECT_EQ(server.request(0).method, "POST");
    EXPECT_EQ(server.request(0).body, "data-and-file");
    EXPECT_EQ(server.request(0).header("Content-Type"), "text/plain");
    // The body is kept up to MaxTransferredData, but every byte is reported.
    EXPECT_EQ(client.TransferredData.length(), kCheckoutBuild ? 5000 : 4096);
    // Third from the end comes the last block, before "end 1" and the disconnect: the total
    // reaches 5000 with 1000 bytes.
    EXPECT_EQ(client.events[client.events.size() - 3], "transfer 1 5000 1000");

    const std::string local = tempPath("wininet-local.txt");
    // With LocalFile set the body goes to the file and TransferredData stays empty.
    client.LocalFile.assignCString(local.c_str());
    client.AttachedFile.reset();
    ASSERT_EQ(run(client, server.url("/get")), "0 ");
    EXPECT_EQ(readFile(local), "written to disk");
    EXPECT_EQ(str(client.TransferredData), "");

    client.LocalFile.reset();
    client.AttachedFile.assignCString(tempPath("missing.txt").c_str());
    // A missing attached file fails with 302 before any request: the server still counts only two.
    EXPECT_EQ(run(client, server.url("/post"), kActionPost), "302 Can't open attached file for reading.");
    EXPECT_EQ(server.requestCount(), 2u);
}

// However much the library reads at once, the hooks see the body in blocks of at most 2000
// bytes, and after a reset from one of them nothing more is reported.
CORE_TEST(WinInetPath, BodyReachesTheHooksInBlocksOfAtMost2000Bytes) {
    HttpServer server;
    server.enqueue(Answer::ok(std::string(100000, 'b')));
    server.enqueue(Answer::ok(std::string(100000, 'b')));
    Client client;
    ASSERT_EQ(run(client, server.url("/")), "0 ");
    int total = 0;
    for (const std::string& event : client.events) {
        int soFar = 0;
        int length = 0;
        // Skips every event that is not a body block; sscanf returns 2 only when both numbers were
        // read.
        if (std::sscanf(event.c_str(), "transfer 1 %d %d", &soFar, &length) != 2) continue;
        EXPECT_GT(length, 0);
        EXPECT_LE(length, 2000);
        total += length;
        // bytesSoFar must equal the running sum, so no block is skipped or counted twice.
        EXPECT_EQ(soFar, total);
    }
    EXPECT_EQ(total, 100000);

    client.events.clear();
    client.resetOnTransfer = true;
    // A reset in the first transfer hook ends the call with 301 Interrupted, and only that one
    // block is reported.
    EXPECT_EQ(run(client, server.url("/")), "301 Interrupted.");
    EXPECT_EQ(std::count_if(client.events.begin(), client.events.end(),
                            [](const std::string& e) { return e.rfind("transfer 1 ", 0) == 0; }),
              1);
}

CORE_TEST(WinInetPath, FailuresGiveTheirCodesAndTexts) {
    HttpServer server;
    server.enqueue(Answer::status(404, "Not Found", "nothing here"));
    std::uint16_t closedPort;
    {
        // The server is destroyed at the end of this block, so its port is no longer served by it.
        HttpServer gone;
        closedPort = gone.port();
    }
    Client client;
    // A 404 returns 151 with the status as text and still stores the body.
    EXPECT_EQ(run(client, server.url("/missing")), "151 404 Not Found");
    EXPECT_EQ(str(client.TransferredData), "nothing here");
    EXPECT_EQ(run(client, "http://127.0.0.1:" + std::to_string(closedPort) + "/"), "12029 Internet Cannot Connect.");
    client.setUrl(server.url("/").c_str(), false);
    // A scheme other than HTTP fails with 153 before connecting; "HTTP" in capitals passes, so the
    // scheme comparison ignores case.
    client.URLScheme.assignCString("ftp");
    EXPECT_EQ(client.performActionWinInet(kActionGet), 153);
    EXPECT_EQ(str(client.lastError), "Specified URLScheme is invalid.");
    client.URLScheme.assignCString("HTTP");
    client.URLServer.reset();
    // Without a server name the call fails with 152.
    EXPECT_EQ(client.performActionWinInet(kActionGet), 152);
    EXPECT_EQ(str(client.lastError), "No server specified in URL");
    // Only the 404 request reached the server; the other failures were found before sending.
    EXPECT_EQ(server.requestCount(), 1u);
}

CORE_TEST(WinInetPath, ErrorAndStatusTexts) {
    // Codes without a text of their own, 12035 and 87 among them, come back as the bracketed
    // number.
    const std::pair<DWORD, std::string> errors[] = {
        {12001, "Internet Out Of Handles."},
        {12037, "The Certificate has an Invalid Name, or different from Host Name."},
        {12045, "Invalid Certification Authority."},
        {12150, "Http Header Not Found."},
        {12168, "Http Redirect Needs Confirmation."},
        {12171, "Failed due to security check."},
        {12035, "[12035] (no description available)"},
        {87, "[87] (no description available)"},
    };
    for (const auto& [code, text] : errors) {
        char buffer[48];
        EXPECT_EQ(winInetErrorText(code, buffer), text) << code;
    }
    // Status 200 takes its text from the DWORD passed with it, so 16 and 3 give different texts.
    const DWORD offline = 16;
    const DWORD other = 3;
    EXPECT_STREQ(winInetStatusText(200, &offline, sizeof offline), "Offline by user request.");
    EXPECT_STREQ(winInetStatusText(200, &other, sizeof other), "Moved between a secure (HTTPS) and a nonsecure (HTTP) site.");
    // Status 60 has no text and gives null, while an unknown 999 gets a generic text.
    EXPECT_EQ(winInetStatusText(60, nullptr, 0), nullptr);
    EXPECT_STREQ(winInetStatusText(999, nullptr, 0), "Unknown state.");
}

// Both builds hand a redirect to the hook before the library follows it; a refusal there sends
// nothing to the new address and makes the redirecting answer the request's answer. Each build
// has its own status text for it.
CORE_TEST(WinInetPath, RedirectGoesThroughTheHook) {
    const char* const statusText = kCheckoutBuild ? "An HTTP request is about to automatically redirect the request."
                                                  : "An HTTP request is about to automatically redirect the request to";
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse);
        HttpServer server;
        server.enqueue(Answer::status(302, "Found", "", {{"Location", "/moved?x=1#part"}}));
        server.enqueue(Answer::ok("new place"));
        Client client;
        client.refuseRedirect = refuse;
        const std::string result = run(client, server.url("/old"));
        // The hook sees the absolute new address, fragment included, with the offer accepted.
        const std::string hookCall = "redirect " + server.url("/moved?x=1#part") + " accepted";
        const auto& statuses = client.sink.statuses;
        const bool statusSent = std::find(statuses.begin(), statuses.end(), statusText) != statuses.end();
        EXPECT_EQ(client.foreignCalls, 0);
        ASSERT_FALSE(client.events.empty());
        // In both branches the redirect hook is the very first event, before connected.
        EXPECT_EQ(client.events.front(), hookCall);
        if (!refuse) {
            EXPECT_EQ(result, "0 ");
            EXPECT_EQ(str(client.TransferredData), "new place");
            ASSERT_EQ(server.requests().size(), 2u);
            // A fragment names a part of the answer: it is never sent.
            EXPECT_EQ(server.request(1).target, "/moved?x=1");
            EXPECT_TRUE(statusSent);
        } else {
            // Refused, the 302 becomes the answer: 151 with its status, and the hook call is the
            // only event.
            EXPECT_EQ(result, "151 302 Found");
            EXPECT_EQ(str(client.StatusLine), "HTTP/1.1 302 Found");
            EXPECT_EQ(client.events, std::vector<std::string>{hookCall});
            EXPECT_FALSE(statusSent);
            EXPECT_EQ(server.requests().size(), 1u);
        }
    }
}

// A refused redirect whose head cannot be read still ends with a code and its text.
CORE_TEST(WinInetPath, RefusedRedirectWithoutItsHeadIsCancelled) {
    HttpServer server;
    server.enqueue(Answer::status(302, "Found", "", {{"Location", "/moved"}}));
    Client client;
    client.refuseRedirect = true;
    client.starveOnRedirect = true;
    std::string result;
    {
        // The limit object lives only around run.
        const AllocationLimit starvedInTheHook(-1);
        result = run(client, server.url("/old"));
    }
    // The call still ends with 12017 and its text, and nothing is sent after the first request.
    EXPECT_EQ(result, "12017 Internet Operation Cancelled.");
    EXPECT_EQ(server.requests().size(), 1u);
}

// A head cut off by the server's reset is an invalid answer, not an empty success.
CORE_TEST(WinInetPath, AnswerWhoseHeadNeverEndedFails) {
    // The HTTPS peer presents a certificate from the test CA, which must be trusted first.
    ASSERT_TRUE(fixtures::trustTestCa());
    fixtures::RawTlsPeer peer;
    // The peer reads the request head, sends part of a header line, pauses 200 ms and aborts, so
    // the head never ends.
    peer.addConnection(fixtures::PeerScript()
                           .expectUntil("\r\n\r\n")
                           .send("HTTP/1.1 200 OK\r\nContent-Ty")
                           .pause(fixtures::Milliseconds(200))
                           .abort());
    Client client;
    client.initHttpsDefaults();
    client.UseWinInet = true;
    EXPECT_EQ(run(client, "https://localhost:" + std::to_string(peer.port()) + "/pay", kActionPost),
              "12152 Http Invalid Server Response.");
    // No status line is kept from the partial head.
    EXPECT_EQ(str(client.StatusLine), "");
}

CORE_TEST(WinInetPath, SilentServerEndsWithTimeoutAndTheClientCarriesOn) {
    HttpServer silent;
    silent.enqueue(Answer::silence());
    HttpServer server;
    server.enqueue(Answer::ok("next"));
    Client client;
    // 1000 ms against a server that never answers.
    client.setTimeoutMs(1000);
    EXPECT_EQ(run(client, silent.url("/")), "301 Timeout.");
    // winInetAction is back at 0 after the timeout, as before the call.
    EXPECT_EQ(client.winInetAction, 0);
    // The abandoned request is cut short: its connection goes.
    EXPECT_TRUE(silent.waitForClosedConnections(1));
    // The longer limit comes back for the next request on the same client.
    client.setTimeoutMs(10000);
    client.events.clear();
    EXPECT_EQ(run(client, server.url("/")), "0 ");
    EXPECT_EQ(str(client.TransferredData), "next");
    EXPECT_EQ(client.events.back(), "disconnected 0 OK");
}

CORE_TEST(WinInetPath, ActionsFromAHookWhileTheWorkerRuns) {
    HttpServer server;
    server.enqueue(Answer::ok("one"));
    server.enqueue(Answer::ok("two"));
    Client client;
    // A GET started from the header hook while the first request runs is refused with kHttpBusy,
    // while the outer request still succeeds.
    client.onHeaderAction = kActionGet;
    EXPECT_EQ(run(client, server.url("/")), "0 ");
    EXPECT_EQ(client.nested, kHttpBusy);
    // A reset from a hook cuts the running request short.
    client.onHeaderAction = kActionReset;
    // A reset from the hook returns 0 itself and ends the outer call with 301 Interrupted.
    EXPECT_EQ(run(client, server.url("/")), "301 Interrupted.");
    EXPECT_EQ(client.nested, 0);
}

CORE_TEST(WinInetPath, OwnCookieLineSwitchesTheLibrarysCookiesOff) {
    struct Case {
        const char* otherHeaders;
        const char* cookieSentAfterRedirect;
    };
    // Without an own Cookie line the cookie set by the 302 is sent after the redirect; with one,
    // only the own value goes.
    const Case cases[] = {{"", "from-server=1"}, {"X-A: 1\r\nCookie: mine=2", "mine=2"}};
    for (const Case& c : cases) {
        HttpServer server;
        server.enqueue(Answer::status(302, "Found", "", {{"Location", "/next"}, {"Set-Cookie", "from-server=1"}}));
        server.enqueue(Answer::ok("arrived"));
        Client client;
        client.OtherHeaders.assignCString(c.otherHeaders);
        ASSERT_EQ(run(client, server.url("/start")), "0 ");
        const fixtures::HttpRequest next = server.request(1);
        EXPECT_EQ(next.header("Cookie"), c.cookieSentAfterRedirect) << c.otherHeaders;
        // Looks for a second "Cookie:" after the first; there must be none, so the two sources
        // never both appear.
        EXPECT_EQ(next.bytes.find("Cookie:", next.bytes.find("Cookie:") + 1), std::string::npos) << c.otherHeaders;
    }
}

CORE_TEST(WinInetPath, ProxiesAndTheirCredentials) {
    HttpServer proxy;
    for (int i = 0; i < 3; ++i) proxy.enqueue(Answer::ok("via proxy"));
    // Clearing no_proxy in both spellings lets http_proxy apply to every host.
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    setenv("http_proxy", proxy.url("/").c_str(), 1);
    Client client;
    // "*" takes the proxy from http_proxy; the setting with two more stars adds credentials, and
    // only that request carries Proxy-Authorization.
    client.ProxyServer.assignCString("*");
    // A .invalid name never resolves, so success shows the request went through the proxy.
    ASSERT_EQ(run(client, "http://payments.invalid/pay"), "0 ");
    client.ProxyServer.assignCString("*agent*s3cret");
    ASSERT_EQ(run(client, "http://payments.invalid/pay"), "0 ");
    unsetenv("http_proxy");
    // With the variable gone, an explicit proxy host and port are used.
    client.ProxyServer.assignCString("127.0.0.1");
    client.ProxyPort = proxy.port();
    ASSERT_EQ(run(client, "http://payments.invalid/pay"), "0 ");

    // Every request through the proxy carries the absolute URL as its target.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(proxy.request(i).target, "http://payments.invalid/pay") << i;
    EXPECT_FALSE(proxy.request(0).hasHeader("Proxy-Authorization"));
    EXPECT_EQ(proxy.request(1).header("Proxy-Authorization"), "Basic YWdlbnQ6czNjcmV0");
    EXPECT_FALSE(proxy.request(2).hasHeader("Proxy-Authorization"));
}

// The payment goes to the server once per step: a redirect or a challenge answered on a kept
// connection whose next request is read and dropped fails with the connection's error, where the
// library would have sent it again.
CORE_TEST(WinInetPath, PaymentIsSentOncePerStep) {
    struct Round {
        const char* name;
        Answer first;
    };
    const Round rounds[] = {
        {"redirect", Answer::status(307, "Temporary Redirect", "", {{"Location", "/next"}})},
        {"challenge", Answer::status(401, "Unauthorized", "", {{"WWW-Authenticate", "Basic realm=\"pay\""}})},
    };
    for (const Round& round : rounds) {
        for (const bool dropped : {true, false}) {
            SCOPED_TRACE(std::string(round.name) + (dropped ? " dropped" : " answered"));
            HttpServer server;
            server.enqueue(round.first);
            // The follow-up is either a hang-up or approval; the third answer is there to catch a
            // repeated payment.
            server.enqueue(dropped ? Answer::hangUp() : Answer::ok("approved"));
            server.enqueue(Answer::ok("sent twice"));
            Client client;
            client.User.assignCString("merchant");
            client.Password.assignCString("secret");
            // User and Password let the 401 challenge be answered; the 307 round keeps the method
            // and body.
            client.PostData.assignCString("invoice=4711&amount=12.00");
            EXPECT_EQ(run(client, server.url("/pay"), kActionPost),
                      dropped ? "12030 Internet Connection Aborted." : "0 ");
            EXPECT_EQ(str(client.TransferredData), dropped ? "" : "approved");
            // Waits 300 ms for a third request, which must never come.
            EXPECT_FALSE(server.waitForRequests(3, fixtures::Milliseconds(300)));
            ASSERT_EQ(server.requestCount(), 2u);
            // Both requests carried the full body: the first step and its one follow-up.
            for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(server.request(i).body, "invoice=4711&amount=12.00") << i;
        }
    }
}

// The proxy's name is not cut, however long: this one has 120 characters.
CORE_TEST(WinInetPath, LongProxyName) {
    HttpServer proxy;
    proxy.enqueue(Answer::ok("via proxy"));
    // 60 + 1 + 49 + 10 = 120 characters, as checked below.
    const std::string name = std::string(60, 'p') + "." + std::string(49, 'q') + ".localhost";
    ASSERT_EQ(name.size(), 120u);
    Client client;
    client.ProxyServer.assignCString(name.c_str());
    client.ProxyPort = proxy.port();
    EXPECT_EQ(run(client, "http://payments.invalid/pay"), "0 ");
    EXPECT_EQ(str(client.TransferredData), "via proxy");
    EXPECT_EQ(proxy.request(0).target, "http://payments.invalid/pay");
}

namespace {

// A listener whose accept queue is full: the kernel drops further connection requests, as a
// host that drops packets does.
struct DroppingListener {
    // listener is the bound socket, filler the connection that fills its queue; both are held as
    // long as the struct lives.
    fixtures::detail::Fd listener, filler;
};

// On a port of 127.0.0.1 that the kernel picks free, which `address` is given.
bool dropConnectionsTo(sockaddr_in& address, DroppingListener& out) {
    out.listener = fixtures::detail::Fd(::socket(AF_INET, SOCK_STREAM, 0));
    out.filler = fixtures::detail::Fd(::socket(AF_INET, SOCK_STREAM, 0));
    // Port 0 in the zeroed address lets bind pick a free port, and getsockname writes the chosen
    // port back into address.
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x7F000001);
    socklen_t size = sizeof address;
    // listen with backlog 0 and one connect that is never accepted fill the queue. The chain of &&
    // stops at the first failing call and returns false.
    return ::bind(out.listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
           ::getsockname(out.listener.get(), reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
           ::listen(out.listener.get(), 0) == 0 &&
           ::connect(out.filler.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// Answers one request on 127.0.0.2:port and closes. The port is the one picked for 127.0.0.1, so
// little else can hold it on this address.
class SecondAddressServer {
public:
    // If bind or listen fails, port_ stays 0 and no thread starts; the test checks port() for
    // that.
    explicit SecondAddressServer(std::uint16_t port) : listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7F000002);
        a.sin_port = htons(port);
        if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_.get(), 4) != 0)
            return;
        port_ = port;
        thread_ = std::thread([this] { serve(); });
    }
    // stop_ ends the polling within one 50 ms turn, so the join is quick even when no client came.
    ~SecondAddressServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::uint16_t port() const { return port_; }

private:
    // Waits in short turns, so that a test that failed early does not wait for it.
    bool readable(int fd) {
        // 600 turns of 50 ms give at most 30 s of waiting for one event.
        for (int turn = 0; turn < 600 && !stop_; ++turn) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) == 1) return true;
        }
        return false;
    }

    void serve() {
        // Serves one connection: reads up to the end of the head, ignores the request and sends a
        // fixed answer whose body is "second".
        if (!readable(listener_.get())) return;
        fixtures::detail::Fd c(::accept(listener_.get(), nullptr, nullptr));
        std::string head;
        char buffer[1024];
        while (head.find("\r\n\r\n") == std::string::npos) {
            if (!readable(c.get())) return;
            const ssize_t n = ::recv(c.get(), buffer, sizeof buffer, 0);
            // A close or error before the head ended stops without an answer.
            if (n <= 0) return;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsecond";
        (void)!::send(c.get(), answer.data(), answer.size(), MSG_NOSIGNAL);
    }

    fixtures::detail::Fd listener_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Full test name as Suite.Name, used as the filter for the inner run.
std::string currentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

}  // namespace

// A name whose first address drops packets: the library's connect time-out follows the call's
// Timeout, so the second address is reached before the call gives up. The name needs a hosts
// file of its own, so the test runs again in a mount namespace where one is put in place.
CORE_TEST(WinInetPath, FirstAddressThatDropsPacketsLeavesTimeForTheSecond) {
    // Outer run: without the variable the test writes a hosts file and starts itself again in a
    // new mount namespace, where the inner run does the real work.
    if (!std::getenv("TWO_ADDRESS_HOSTS")) {
        const std::string hosts = tempPath("hosts");
        // twohomed.test gets two addresses in this order; the inner run checks that the resolver
        // returns them so.
        std::ofstream(hosts) << "127.0.0.1 localhost\n127.0.0.1 twohomed.test\n127.0.0.2 twohomed.test\n";
        const std::string inNamespace = "unshare -m sh -c 'mount --make-rprivate / && mount --bind \"$0\" /etc/hosts"
                                        " && exec \"$@\"' '" + hosts + "' ";
        // A trial run of true shows whether unshare and the bind mount work here; if not, the test
        // is skipped.
        if (std::system((inNamespace + "true >/dev/null 2>&1").c_str()) != 0)
            GTEST_SKIP() << "no mount namespace with a hosts file of its own can be made here (unshare as root)";
        char self[4096] = {};
        ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
        // Runs this same executable with only this test selected and the variable set, so the
        // inner run takes the other branch.
        const std::string command = "TWO_ADDRESS_HOSTS=1 " + inNamespace + "'" + self + "' --gtest_filter=" +
                                    currentTestName();
        // The outer test passes when the inner process exits with 0.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    ASSERT_EQ(::getaddrinfo("twohomed.test", nullptr, &hints, &found), 0);
    std::vector<std::uint32_t> addresses;
    for (addrinfo* a = found; a; a = a->ai_next)
        addresses.push_back(ntohl(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr));
    ::freeaddrinfo(found);
    // The dropping address must come first, so the second is reached only after the attempt on the
    // first gives up.
    ASSERT_EQ(addresses, (std::vector<std::uint32_t>{0x7F000001, 0x7F000002}));

    sockaddr_in first{};
    DroppingListener dropping;
    ASSERT_TRUE(dropConnectionsTo(first, dropping));
    SecondAddressServer server(ntohs(first.sin_port));
    ASSERT_NE(server.port(), 0) << "127.0.0.2:" << ntohs(first.sin_port) << " is taken";
    Client client;
    // The 10000 ms call limit sets the library's connect time-out and must leave room to move on
    // to the second address.
    client.setTimeoutMs(10000);
    EXPECT_EQ(run(client, "http://twohomed.test:" + std::to_string(server.port()) + "/pay"), "0 ");
    EXPECT_EQ(str(client.TransferredData), "second");
}

CORE_TEST(WinInetPath, HttpsWithTrustedAndUntrustedRoots) {
    ASSERT_TRUE(fixtures::trustTestCa());
    HttpsServer trusted;
    trusted.enqueue(Answer::ok("secure"));
    HttpsServer selfSigned(fixtures::TlsOptions{CertKind::SelfSigned});
    selfSigned.enqueue(Answer::ok("accepted"));
    Client client;
    client.initHttpsDefaults();
    // initHttpsDefaults turns UseWinInet off, as SettingsAndTheOwnConnectionPath shows, so it is
    // switched on again.
    config(client, "UseWinInet=true");
    ASSERT_EQ(run(client, trusted.url("/", "localhost")), "0 ");
    EXPECT_EQ(str(client.TransferredData), "secure");
    // The self-signed root gives 12045; with SSLSecurityFlags=0x10 the same server gets through.
    EXPECT_EQ(run(client, selfSigned.url("/", "localhost")), "12045 Invalid Certification Authority.");
    config(client, "SSLSecurityFlags=0x10");
    ASSERT_EQ(run(client, selfSigned.url("/", "localhost")), "0 ");
    EXPECT_EQ(str(client.TransferredData), "accepted");
}

// The intermediate exists twice, with one subject and key: issued by a trusted root and by one
// that is not. Both paths judge the chain alike: every candidate issuer is tried, and the
// user's CA store completes a chain of which the server sends only the leaf.
CORE_TEST(WinInetPath, BothPathsFindTheChainToTheTrustedRoot) {
    openssl_peer::Chain chain;
    ASSERT_TRUE(chain.ok() && chain.addCrossSigned());
    openssl_peer::addToUserStore("ROOT", chain.file("root.pem"));
    std::ofstream(chain.file("body.txt")) << "chained";
    struct Case {
        const char* name;
        std::string sent;  // what the server sends after its leaf
        const char* inCaStore;
        const char* socketPath;  // the result on each path
        const char* winInetPath;
    } cases[] = {
        {"dead end first", chain.joined("dead-end-first.pem", {"inter-by-other.pem", "inter.pem"}).string(), nullptr,
         "0 ", "0 "},
        {"trusted first", chain.joined("trusted-first.pem", {"inter.pem", "inter-by-other.pem"}).string(), nullptr,
         "0 ", "0 "},
        {"dead end only", chain.file("inter-by-other.pem").string(), nullptr,
         "276 Server certificate verification failed. Connection aborted.", "12045 Invalid Certification Authority."},
        // Last: the store keeps what a case adds.
        {"intermediate only in the CA store", "", "inter.pem", "0 ", "0 "},
    };
    // Each server is tried on both paths with fresh clients, so the two results can be compared
    // case by case.
    for (const Case& c : cases) {
        if (c.inCaStore) openssl_peer::addToUserStore("CA", chain.file(c.inCaStore));
        std::vector<std::string> arguments{"-cert", chain.file("leaf.pem").string(), "-key",
                                           chain.file("leaf.key").string(), "-WWW"};
        // An empty sent means the server sends only its leaf.
        if (!c.sent.empty()) arguments.insert(arguments.end(), {"-cert_chain", c.sent});
        openssl_peer::Server server(arguments, chain.dir());
        ASSERT_NE(server.port(), 0) << server.log();
        const std::string url = "https://localhost:" + std::to_string(server.port()) + "/body.txt";
        for (bool winInet : {false, true}) {
            Client client;
            client.initHttpsDefaults();
            client.UseWinInet = winInet;
            const std::string expected = winInet ? c.winInetPath : c.socketPath;
            EXPECT_EQ(run(client, url), expected) << c.name << (winInet ? " (WinInet path)" : " (socket path)");
            if (expected == "0 ") {
                EXPECT_EQ(str(client.TransferredData), "chained") << c.name;
            }
        }
    }
}

CORE_TEST(WinInetPath, SettingsAndTheOwnConnectionPath) {
    HttpServer server;
    server.enqueue(Answer::ok("own"));
    server.enqueue(Answer::ok("form"));
    Client client;
    // A new client has both settings on; the lower-case name with "no" switches cookies off, so
    // names ignore case.
    EXPECT_EQ(config(client, "UseWinInet"), "True");
    EXPECT_EQ(config(client, "UseWinInetCookies"), "True");
    config(client, "usewininetcookies=no");
    EXPECT_EQ(config(client, "UseWinInetCookies"), "False");
    // initHttpsDefaults turns UseWinInet off and puts the cookie setting back to True.
    client.initHttpsDefaults();
    EXPECT_EQ(config(client, "UseWinInet"), "False");
    EXPECT_EQ(config(client, "UseWinInetCookies"), "True");

    // Off, the entry takes the client's own connection, which always asks to close it.
    client.initHttpDefaults();
    ASSERT_EQ(run(client, server.url("/")), "0 ");
    // The own connection shows itself by its Connection: close header.
    EXPECT_EQ(server.request(0).header("Connection"), "close");
    // The form action keeps to the own connection with the setting on.
    config(client, "UseWinInet=true");
    client.setUrl(server.url("/form").c_str(), false);
    // postFormVariables keeps to the own connection with UseWinInet on, so this request too says
    // close.
    ASSERT_EQ(client.postFormVariables(1), 0) << str(client.lastError);
    EXPECT_EQ(server.request(1).header("Connection"), "close");
}

CORE_TEST(WinInetPath, LineBreaksInFieldsAreRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        std::function<void(Client&)> set;
    };
    // Line breaks that would end the head and start a second request if sent as they are.
    const char* evil = "a\r\n\r\nGET /smuggled HTTP/1.1\r\nHost: x\r\nX: ";
    const std::vector<Case> cases = {
        {"UserAgent", [&](Client& c) { c.UserAgent.assignCString(evil); }},
        {"From", [&](Client& c) { c.From.assignCString(evil); }},
        {"Accept", [&](Client& c) { c.Accept.assignCString("text/*\r\nX-Evil: 1"); }},
        {"Referer", [&](Client& c) { c.Referer.assignCString("r\nX-Evil: 1"); }},
        {"Pragma", [&](Client& c) { c.Pragma.assignCString("no-cache\rX-Evil: 1"); }},
        {"IfModifiedSince", [&](Client& c) { c.IfModifiedSince.assignCString(evil); }},
        {"ContentType", [&](Client& c) { c.ContentType.assignCString("text/plain\r\nX-Evil: 1"); }},
        {"OtherHeaders", [&](Client& c) { c.OtherHeaders.assignCString("X-A: 1\r\n\r\nGET /smuggled HTTP/1.1"); }},
    };
    HttpServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client client;
        client.KeepAlive = true;
        c.set(client);
        // CR, LF or both in any field fail with 154 before any hook runs.
        EXPECT_EQ(run(client, server.url("/"), kActionPost), "154 Line break in a request field.");
        EXPECT_TRUE(client.events.empty());
    }
    // One server for all cases saw no connection at all, so every field is checked before
    // connecting.
    EXPECT_EQ(server.connectionCount(), 0u);
}
