#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "payment_core/http_client.h"
#include "payment_core/tests/core_test.h"
#include "testing/http_server.h"
#include "testing/raw_peer.h"

using namespace payment_core;
using fixtures::Answer;
using fixtures::HttpServer;
using fixtures::PeerScript;
using fixtures::RawPeer;

namespace {

// Records what the hooks see; a test may act from inside one.
class Client : public HttpClient {
public:
    Client() { setTimeoutMs(10000); }
    void onStatus(const char* protocol, int code, const char* text) override {
        statuses.push_back(std::string(protocol) + " " + std::to_string(code) + " " + text);
        if (onStatusAction) reentry = performAction(onStatusAction);
    }
    void onTransfer(int direction, int bytesSoFar, const char*, int) override {
        if (direction == 1) lastTransferTotal = bytesSoFar;
    }
    void onSetCookie(const char* name, const char* value, const char*, const char* domain, const char* path,
                     bool secure) override {
        cookies.push_back(std::string(name) + "=" + value + "|" + domain + "|" + path + (secure ? "|secure" : ""));
    }
    void onRedirect(const char* location, bool& accept) override {
        redirects.push_back(location);
        if (refuseRedirects) accept = false;
    }
    void onStartTransfer(int direction) override {
        if (direction == 0 && shrinkOnStart) std::ofstream(shrinkOnStart, std::ios::trunc) << "x";
    }
    void onError(int code, const char* text) override { errors.push_back(std::to_string(code) + " " + text); }

    std::vector<std::string> statuses, cookies, redirects, errors;
    int lastTransferTotal = 0;
    int onStatusAction = 0;
    int reentry = -1;
    bool refuseRedirects = false;
    const char* shrinkOnStart = nullptr;
};

std::string get(Client& client, const std::string& url) {
    client.setUrl(url.c_str(), false);
    const int result = client.performAction(kActionGet);
    return std::to_string(result) + " " + str(client.lastError);
}

const std::string kAgent = kCheckoutBuild ? "Tressikor Netrivo HTTP/S Component - netrivo.example"
                                          : "Netrivo! HTTP/S Control";

std::string tempPath(const char* name) { return std::string(std::getenv("PLATFORM_STATE_DIR")) + "/" + name; }

}  // namespace

CORE_TEST(HttpRequest, GetBytesWithAndWithoutPort) {
    HttpServer server;
    server.enqueue(Answer::ok("a"));
    server.enqueue(Answer::ok("b"));
    Client client;
    EXPECT_EQ(get(client, server.url("/p?q=1")), "0 ");
    const std::string port = std::to_string(server.port());
    EXPECT_EQ(server.request(0).bytes, "GET /p?q=1 HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                                           "\r\nUser-Agent: " + kAgent + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(str(client.TransferredData), "a");
    EXPECT_EQ(client.StatusCode, 200);
    EXPECT_EQ(str(client.StatusText), "OK");
    EXPECT_EQ(str(client.StatusProtocol), "HTTP/1.1");

    // The express-checkout build takes the default port from the URL's scheme.
    if (!kCheckoutBuild) client.DefaultPort = server.port();
    client.Accept.assignCString("text/*");
    client.Referer.assignCString("r");
    client.Range.assignCString("0-9");
    client.Cookies.add("a");
    client.Cookies.add("1");
    client.Cookies.add("b");
    client.Cookies.add("2");
    client.OtherHeaders.assignCString("X-One: 1\r\n\r\n\r\n\r\n");
    EXPECT_EQ(get(client, server.url("/")), "0 ");
    EXPECT_EQ(server.request(1).bytes,
              "GET / HTTP/1.1\r\nHost: " + (kCheckoutBuild ? server.hostPort() : std::string("127.0.0.1")) +
                  "\r\nAccept: text/*\r\nUser-Agent: " + kAgent + "\r\n"
              "Referer: r\r\nRange: bytes=0-9\r\nCookie: a=1; b=2\r\nConnection: close\r\nX-One: 1\r\n\r\n");
    EXPECT_EQ(str(client.OtherHeaders), "X-One: 1\r\n");
}

CORE_TEST(HttpRequest, HostHeaderSuppressedOnlyByAHostLine) {
    HttpServer server;
    server.enqueue(Answer::ok("a"));
    server.enqueue(Answer::ok("b"));
    Client client;
    client.OtherHeaders.assignCString("X-Note: Host: elsewhere");
    get(client, server.url("/"));
    EXPECT_EQ(server.request(0).header("Host"), server.hostPort());
    client.OtherHeaders.assignCString("X-A: 1\r\nhOsT: virtual.example\n");
    get(client, server.url("/"));
    EXPECT_EQ(server.request(1).bytes.find("Host: 127"), std::string::npos);
    EXPECT_NE(server.request(1).bytes.find("\r\nhOsT: virtual.example\r\n\r\n"), std::string::npos);
}

CORE_TEST(HttpRequest, PostWithDataAndAttachedFile) {
    HttpServer server;
    server.enqueue(Answer::ok("done"));
    server.enqueue(Answer::ok("done"));
    const std::string file = tempPath("attached.bin");
    std::ofstream(file, std::ios::binary) << "0123456789";
    Client client;
    client.setUrl(server.url("/post").c_str(), false);
    client.PostData.assignCString("abc");
    client.AttachedFile.assignCString(file.c_str());
    client.ContentType.assignCString("text/plain");
    ASSERT_EQ(client.performAction(kActionPost), 0) << str(client.lastError);
    EXPECT_EQ(server.request(0).bytes, "POST /post HTTP/1.1\r\nHost: " + server.hostPort() +
                                           "\r\nUser-Agent: " + kAgent + "\r\nConnection: close\r\n"
                                           "Content-Type: text/plain\r\nContent-Length: 13\r\n\r\nabc0123456789");
    // A body that is only the attached file is sent too.
    client.PostData.reset();
    ASSERT_EQ(client.performAction(kActionPost), 0);
    EXPECT_EQ(server.request(1).body, "0123456789");
    EXPECT_EQ(server.request(1).header("Content-Length"), "10");
}

// A PostData larger than what joins the head's write arrives whole behind it, and only with a
// request that has a body.
CORE_TEST(HttpRequest, LargePostDataWholeAndOnlyWithABody) {
    HttpServer server;
    server.enqueue(Answer::ok("posted"));
    server.enqueue(Answer::ok("got"));
    Client client;
    client.setUrl(server.url("/big").c_str(), false);
    std::string body;
    for (int i = 0; body.size() < 100000; ++i) body += std::to_string(i) + ",";
    client.PostData.assign(body.size(), body.data());
    ASSERT_EQ(client.performAction(kActionPost), 0) << str(client.lastError);
    EXPECT_EQ(server.request(0).body, body);
    ASSERT_EQ(client.performAction(kActionGet), 0) << str(client.lastError);
    EXPECT_EQ(server.request(1).body, "");
    EXPECT_TRUE(server.waitForClosedConnections(2));
    EXPECT_EQ(server.connections()[1].received, server.request(1).bytes);
}

CORE_TEST(HttpRequest, AttachedFileProblems) {
    HttpServer server;
    server.enqueue(Answer::ok("x"));
    Client client;
    client.setUrl(server.url("/").c_str(), false);
    client.AttachedFile.assignCString(tempPath("missing.bin").c_str());
    EXPECT_EQ(client.performAction(kActionPost), 302);
    EXPECT_EQ(str(client.lastError), "Can't open attached file for reading.");

    // A file that shrinks after it was sized cannot fill the announced length: the request fails.
    const std::string file = tempPath("shrinking.bin");
    std::ofstream(file, std::ios::binary) << std::string(40000, 'z');
    client.AttachedFile.assignCString(file.c_str());
    client.shrinkOnStart = file.c_str();
    client.PostData.assignCString("p");
    EXPECT_EQ(client.performAction(kActionPost), 302);
    EXPECT_EQ(str(client.lastError), "Can't read the whole attached file.");
    EXPECT_TRUE(server.waitForClosedConnections(1));
    EXPECT_LT(server.connections()[0].received.size(), 40000u);
}

CORE_TEST(HttpRequest, LineBreaksInFieldsAreRefusedBeforeSending) {
    HttpServer server;
    Client client;
    client.setUrl(server.url("/a\r\nX-Evil: 1").c_str(), false);
    EXPECT_EQ(client.performAction(kActionGet), 154);
    client.setUrl(server.url("/").c_str(), false);
    client.UserAgent.assignCString("agent\nX-Evil: 1");
    EXPECT_EQ(client.performAction(kActionGet), 154);
    client.UserAgent.assignCString("agent");
    client.Cookies.add("n");
    client.Cookies.add("v\r\n");
    EXPECT_EQ(client.performAction(kActionGet), 154);
    EXPECT_EQ(str(client.lastError), "Line break in a request field.");
    EXPECT_EQ(server.connectionCount(), 0u);
}

CORE_TEST(HttpRequest, ErrorsBeforeConnecting) {
    Client client;
    EXPECT_EQ(client.performAction(kActionGet), 152);
    EXPECT_EQ(str(client.lastError), "No server specified in URL");
    client.setUrl("ftp://127.0.0.1/x", false);
    EXPECT_EQ(client.performAction(kActionGet), 153);
    EXPECT_EQ(str(client.lastError), "Specified URLScheme is invalid.");
}

CORE_TEST(HttpRequest, ReentryIsBusy) {
    HttpServer server;
    server.enqueue(Answer::ok("x"));
    Client client;
    client.onStatusAction = kActionGet;
    client.setUrl(server.url("/").c_str(), false);
    EXPECT_EQ(client.performAction(kActionGet), 0);
    EXPECT_EQ(client.reentry, 143);
    EXPECT_EQ(client.currentAction, 0);
}

CORE_TEST(HttpRequest, SilentServerTimesOut) {
    HttpServer server;
    server.enqueue(Answer::silence());
    Client client;
    client.setTimeoutMs(300);
    EXPECT_EQ(get(client, server.url("/")), "301 Timeout.");
    EXPECT_EQ(client.currentAction, 0);
}

CORE_TEST(HttpRequest, NegativeTimeoutSendsFromTheConnectedEvent) {
    HttpServer server;
    server.enqueue(Answer::ok("later"));
    server.enqueue(Answer::ok("posted"));
    Client client;
    client.setTimeoutMs(-1);
    client.setUrl(server.url("/async").c_str(), false);
    ASSERT_EQ(client.performAction(kActionGet), 0);
    EXPECT_TRUE(client.TransferredData.empty());
    for (int i = 0; i < 250 && client.TransferredData.empty(); ++i) client.waitCycle(20);
    EXPECT_EQ(str(client.TransferredData), "later");
    EXPECT_EQ(server.request(0).target, "/async");
    EXPECT_FALSE(client.isReady());

    client.PostData.assignCString("d=1");
    ASSERT_EQ(client.performAction(kActionPost), 0);
    for (int i = 0; i < 250 && !server.waitForRequests(2, fixtures::Milliseconds(0)); ++i) client.waitCycle(20);
    EXPECT_EQ(server.request(1).method, "POST");
    EXPECT_EQ(server.request(1).body, "d=1");
}

CORE_TEST(HttpRequest, ProxyFormAndTunnel) {
    HttpServer proxy;
    proxy.enqueue(Answer::ok("via proxy"));
    Client client;
    client.ProxyServer.assignCString("127.0.0.1");
    client.ProxyPort = proxy.port();
    client.setProxyUser("pu");
    client.setProxyPassword("pp");
    EXPECT_EQ(get(client, "http://origin.example:8080/x"), "0 ");
    EXPECT_EQ(proxy.request(0).bytes,
              "GET http://origin.example:8080/x HTTP/1.1\r\nHost: origin.example:8080\r\n"
              "Proxy-Authorization: Basic cHU6cHA=\r\nUser-Agent: " + kAgent + "\r\n"
              "Connection: close\r\n\r\n");

    HttpServer origin;
    origin.enqueue(Answer::ok("tunnelled"));
    RawPeer tunnel;
    tunnel.addConnection(PeerScript()
                             .expectBytes("CONNECT 127.0.0.1:" + std::to_string(origin.port()) + " HTTP/1.0\r\n\r\n")
                             .send("HTTP/1.0 200 Connection established\r\n\r\n")
                             .relayTo(origin.port()));
    Client tunnelled;
    tunnelled.ProxyServer.assignCString("127.0.0.1");
    tunnelled.ProxyPort = tunnel.port();
    tunnelled.ProxySSL = psTunnel;
    EXPECT_EQ(get(tunnelled, origin.url("/t")), "0 ");
    EXPECT_EQ(str(tunnelled.TransferredData), "tunnelled");
    EXPECT_EQ(origin.request(0).target, "/t");
    EXPECT_TRUE(tunnel.errors().empty());
}

CORE_TEST(HttpResponse, BodyCapAndTransferCount) {
    HttpServer server;
    const int cap = kCheckoutBuild ? 32768 : 4096;
    server.enqueue(Answer::ok(std::string(static_cast<std::size_t>(cap) + 904, 'b')));
    server.enqueue(Answer::ok(std::string(70000, 'n')));
    Client client;
    EXPECT_EQ(get(client, server.url("/")), "0 ");
    EXPECT_EQ(client.TransferredData.length(), cap);
    EXPECT_EQ(client.lastTransferTotal, cap + 904);
    EXPECT_EQ(client.ContentLength, cap + 904);
    client.MaxTransferredData = 0;
    EXPECT_EQ(get(client, server.url("/")), "0 ");
    EXPECT_EQ(client.TransferredData.length(), 70000);
}

CORE_TEST(HttpResponse, ChunkedBodiesByByteCount) {
    HttpServer server;
    const std::string chunk(26, 'c');
    const std::string odd = "a\nb\rc\r\nd";
    server.enqueue(Answer::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a;name=value\r\n" + chunk +
                               "\r\n8\r\n" + odd + "\r\n0\r\n\r\n")
                       .splitAt({40, 60, 71}));
    server.enqueue(Answer::chunked(200, "OK", {"x", "yz"}).splitAt({45}));
    Client client;
    EXPECT_EQ(get(client, server.url("/")), "0 ");
    EXPECT_EQ(str(client.TransferredData), chunk + odd);
    EXPECT_TRUE(client.chunked);
    EXPECT_EQ(get(client, server.url("/")), "0 ");
    EXPECT_EQ(str(client.TransferredData), "xyz");
}

CORE_TEST(HttpResponse, FirstLineWithoutStatusIsBody) {
    HttpServer server;
    server.enqueue(Answer::raw("Hello\r\nworld").thenClose());
    Client client;
    EXPECT_EQ(get(client, server.url("/")), "0 ");
    EXPECT_EQ(str(client.TransferredData), "Hello\r\nworld");
    EXPECT_EQ(client.StatusCode, 0);
    EXPECT_TRUE(client.statuses.empty());
}

CORE_TEST(HttpResponse, InterimContinueThenFinal) {
    HttpServer server;
    server.enqueue(Answer::ok("ok"));
    Client client;
    client.setUrl(server.url("/").c_str(), false);
    client.OtherHeaders.assignCString("Expect: 100-continue");
    client.PostData.assignCString("body");
    EXPECT_EQ(client.performAction(kActionPost), 0);
    ASSERT_EQ(client.statuses.size(), 1u);
    EXPECT_EQ(client.statuses[0], "HTTP/1.1 200 OK");
    EXPECT_EQ(str(client.TransferredData), "ok");
}

CORE_TEST(HttpResponse, HeadEndsAtTheBlankLine) {
    HttpServer server;
    server.enqueue(Answer::raw("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n"));
    Client client;
    client.setUrl(server.url("/").c_str(), false);
    client.KeepAlive = true;
    EXPECT_EQ(client.performAction(kActionHead), 0);
    EXPECT_EQ(client.ContentLength, 500);
    EXPECT_TRUE(client.TransferredData.empty());
    EXPECT_NE(str(client.ResponseHeaders).find("Content-Length: 500\r\n"), std::string::npos);
}

CORE_TEST(HttpResponse, CutShortBodiesFail) {
    HttpServer server;
    server.enqueue(Answer::status(200, "OK", std::string(100, 'a')).closeAfter(60));
    server.enqueue(Answer::chunked(200, "OK", {"abc", "def"}).closeAfter(50));
    server.enqueue(Answer::raw("HTTP/1.1 200 OK\r\n\r\nuntil close").thenClose());
    server.enqueue(Answer::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFF\r\n"));
    server.enqueue(Answer::raw("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nnot announced").thenClose());
    Client client;
    EXPECT_EQ(get(client, server.url("/")), "155 Connection closed before the end of the response.");
    EXPECT_EQ(get(client, server.url("/")), "155 Connection closed before the end of the response.");
    EXPECT_EQ(get(client, server.url("/")), "0 ");
    EXPECT_EQ(str(client.TransferredData), "until close");
    EXPECT_EQ(get(client, server.url("/")), "155 Invalid chunk size in the response.");
    EXPECT_EQ(get(client, server.url("/")), "0 ");
    EXPECT_EQ(client.ContentLength, -1);
    EXPECT_EQ(str(client.TransferredData), "not announced");
}

CORE_TEST(HttpResponse, LocalFile) {
    HttpServer server;
    server.enqueue(Answer::ok(std::string(6000, 'f')).splitAt({100, 3000}));
    server.enqueue(Answer::ok(std::string(10, 'g')).splitAt({80}));
    Client client;
    const std::string file = tempPath("answer.bin");
    client.LocalFile.assignCString(file.c_str());
    EXPECT_EQ(get(client, server.url("/")), "0 ");
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(6000, 'f'));
    EXPECT_TRUE(client.TransferredData.empty());

    client.LocalFile.assignCString(tempPath("no/such/dir/answer.bin").c_str());
    EXPECT_EQ(get(client, server.url("/")), "302 Can't open local file for writing.");
    ASSERT_EQ(client.errors.size(), 1u);
    EXPECT_EQ(client.errors[0], "0 Can't open local file for writing.");
}

CORE_TEST(HttpResponse, CookiesAreReported) {
    HttpServer server;
    server.enqueue(Answer::status(200, "OK", "", {{"Set-Cookie", "sid=9; path=/; domain=d.example; secure"},
                                                   {"Set-Cookie", "t=1"}}));
    Client client;
    get(client, server.url("/"));
    ASSERT_EQ(client.cookies.size(), 2u);
    EXPECT_EQ(client.cookies[0], "sid=9|d.example|/|secure");
    EXPECT_EQ(client.cookies[1], "t=1||");
    EXPECT_EQ(client.Cookies.count(), 0);
}

namespace {
std::uint32_t fixedNonce() { return 0x3b114f0au; }
}  // namespace

CORE_TEST(HttpAuth, DigestRetriesOnce) {
    setClientNonceSource(&fixedNonce);
    HttpServer server;
    const fixtures::Headers challenge = {{"WWW-Authenticate", "Digest realm=\"testrealm@host.com\", qop=\"auth\", "
                                                              "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
                                                              "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""}};
    server.enqueue(Answer::status(401, "Unauthorized", "", challenge));
    server.enqueue(Answer::ok("secret"));
    server.enqueue(Answer::status(401, "Unauthorized", "", challenge));
    server.enqueue(Answer::status(401, "Unauthorized", "", challenge));
    Client client;
    client.AuthScheme = kAuthDigest;
    client.setUrl(("http://Mufasa:Circle%20Of%20Life@127.0.0.1:" + std::to_string(server.port()) + "/dir/index.html").c_str(), false);
    client.User.assignCString("Mufasa");
    client.Password.assignCString("Circle Of Life");
    EXPECT_EQ(client.performAction(kActionGet), 0);
    EXPECT_EQ(str(client.TransferredData), "secret");
    EXPECT_FALSE(server.request(0).hasHeader("Authorization"));
    EXPECT_EQ(server.request(1).header("Authorization"),
              "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
              "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", algorithm=\"md5\", "
              "qop=\"auth\", nc=\"00000001\", cnonce=\"0a4f113b\", response=\"6629fae49393a05397450978507c4ef1\", "
              "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
    EXPECT_EQ(client.performAction(kActionGet), 151);
    EXPECT_EQ(str(client.lastError), "Unauthorized");
    EXPECT_EQ(server.requestCount(), 4u);
    setClientNonceSource(nullptr);
}

CORE_TEST(HttpAuth, UrlCredentialsBuildBasic) {
    Client client;
    client.setUrl("http://Aladdin:open%20sesame@host/", false);
    EXPECT_EQ(str(client.User), "Aladdin");
    EXPECT_EQ(str(client.Authorization), "Basic QWxhZGRpbjpvcGVuJTIwc2VzYW1l");
}

CORE_TEST(HttpRedirect, Table) {
    struct Case {
        const char* name;
        int follow;
        int action;
        int code;
        std::string location;  // "@" stands for this server's base address
        const char* expected;  // result, then the path of the second request or "-" when none
    };
    const std::vector<Case> cases = {
        {"302 after POST, same scheme", 2, kActionPost, 302, "@/next", "151 -"},
        {"302 after POST, always", 1, kActionPost, 302, "@/next", "0 /next"},
        {"GET, same scheme", 2, kActionGet, 302, "@/next", "0 /next"},
        {"GET, http to https", 2, kActionGet, 302, "https://127.0.0.1/next", "151 -"},
        {"GET, relative", 2, kActionGet, 301, "other", "0 /dir/other"},
        {"never", 0, kActionGet, 302, "@/next", "151 -"},
        {"identical", 1, kActionGet, 302, "@/dir/page", "151 -"},
        {"304", 1, kActionGet, 304, "@/next", "151 -"},
        {"305", 1, kActionGet, 305, "@/next", "151 -"},
        {"no Location", 1, kActionGet, 302, "", "151 -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpServer server;
        const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
        fixtures::Headers headers;
        std::string location = c.location;
        if (!location.empty() && location[0] == '@') location = base + location.substr(1);
        if (!location.empty()) headers.push_back({"Location", location});
        server.enqueue(Answer::status(c.code, "Moved", "", headers));
        server.enqueue(Answer::ok("there"));
        Client client;
        client.FollowRedirects = static_cast<unsigned char>(c.follow);
        const std::string first = base + "/dir/page";
        client.setUrl(first.c_str(), false);
        client.PostData.assignCString("d");
        const int result = client.performAction(c.action);
        server.waitForRequests(1);
        const std::string second = server.requestCount() > 1 ? server.request(1).target : "-";
        EXPECT_EQ(std::to_string(result) + " " + second, c.expected) << str(client.lastError);
        if (std::string(c.name) == "identical") {
            EXPECT_EQ(str(client.lastError), "Attempting to redirect to identical URL.  Aborting connection.");
        }
        if (std::string(c.name) == "no Location") {
            EXPECT_EQ(str(client.URL), first);
        }
        if (std::string(c.name) == "GET, http to https") {
            EXPECT_EQ(str(client.URLScheme), "https");
        }
    }
}

CORE_TEST(HttpRedirect, LoopStopsAfterTwenty) {
    int n = 0;
    HttpServer server;
    server.setHandler([&](const fixtures::HttpRequest&) {
        return Answer::status(302, "Found", "", {{"Location", "/hop" + std::to_string(++n)}});
    });
    Client client;
    client.FollowRedirects = 1;
    EXPECT_EQ(get(client, server.url("/")), "151 Found");
    EXPECT_EQ(server.requestCount(), 21u);
}

CORE_TEST(HttpRedirect, CredentialsStayWithTheirHost) {
    HttpServer a;
    HttpServer b;
    a.enqueue(Answer::status(302, "Found", "", {{"Location", "http://localhost:" + std::to_string(b.port()) + "/"}}));
    b.enqueue(Answer::ok("b"));
    Client client;
    client.FollowRedirects = 1;
    client.User.assignCString("u");
    client.Password.assignCString("p");
    client.setUrl(a.url("/").c_str(), false);
    EXPECT_FALSE(client.Authorization.empty());
    client.buildAuthorization();
    EXPECT_EQ(client.performAction(kActionGet), 0);
    EXPECT_TRUE(a.request(0).hasHeader("Authorization"));
    EXPECT_FALSE(b.request(0).hasHeader("Authorization"));
    EXPECT_TRUE(client.User.empty());
}

CORE_TEST(HttpConfig, Keys) {
    Client client;
    const char* answer = nullptr;
    EXPECT_EQ(dispatchConfig(client, "maxtransferreddata=10", &answer), 0);
    EXPECT_EQ(client.MaxTransferredData, 10);
    EXPECT_EQ(dispatchConfig(client, "KeepAlive=yes", &answer), 0);
    EXPECT_EQ(dispatchConfig(client, "KeepAlive", &answer), 0);
    EXPECT_STREQ(answer, "True");
    EXPECT_EQ(dispatchConfig(client, "ProxyUser=a", &answer), 0);
    EXPECT_EQ(str(client.ProxyAuthorization), "Basic YTo=");
    EXPECT_EQ(dispatchConfig(client, "ProxyAuthorization=Raw x", &answer), 0);
    EXPECT_EQ(str(client.ProxyAuthorization), "Raw x");
    EXPECT_EQ(dispatchConfig(client, "UserAgent", &answer), 0);
    EXPECT_STREQ(answer, kCheckoutBuild ? "Tressikor Netrivo HTTP/S Component - netrivo.example"
                                        : "Netrivo! HTTP/S Control");
    EXPECT_EQ(dispatchConfig(client, "CodePage=932", &answer), 0);
    EXPECT_EQ(client.CodePage, 932);
    EXPECT_EQ(dispatchConfig(client, "NoSuchKey", &answer), -1);
}
