/*
 * Runs the HTTP client over TLS against local test servers: a plain GET and POST, a redirect from
 * HTTP to HTTPS, a CONNECT tunnel through a scripted proxy, a body that ends when the server
 * closes the session, and reuse of kept connections after changes to TLS settings. Each test
 * builds a SecureClient and points it at a server fixture that replays queued answers. It then
 * checks the client's fields and the raw request that the server recorded. The fixture's SetUp
 * trusts the test CA first, so the fixture servers' certificates validate.
 */
#include <fstream>
#include <functional>
#include <string>

#include "crypt32/crypt32.h"
#include "payment_core/http_client.h"
#include "payment_core/tests/core_test.h"
#include "payment_core/tests/openssl_server.h"
#include "testing/certificates.h"
#include "testing/http_server.h"
#include "testing/raw_peer.h"
#include "testing/trusted_ca.h"

using namespace payment_core;
using fixtures::Answer;
using fixtures::CertKind;
using fixtures::HttpServer;
using fixtures::HttpsServer;
using fixtures::PeerScript;
using fixtures::RawPeer;

namespace {

// Client with HTTPS defaults, so each test only sets what it exercises.
class SecureClient : public HttpClient {
public:
    SecureClient() {
        initHttpsDefaults();
        // Ten seconds, so a stalled handshake fails the test instead of hanging it.
        setTimeoutMs(10000);
    }
};

class Https : public ::testing::Test {
protected:
    // Runs before every test; without the test CA trusted, each handshake with a fixture server
    // would fail certificate checks.
    void SetUp() override { ASSERT_TRUE(fixtures::trustTestCa()); }
};

}  // namespace

// Joins the build's prefix to the name, so each build registers its own test names.
#define HTTPS_TEST(name) TEST_F(Https, CORE_SUITE_JOIN(CORE_TEST_PREFIX, name))

HTTPS_TEST(GetAndPostBytes) {
    HttpsServer server;
    // The first answer is 5000 bytes, more than the card build keeps, so the length check below
    // shows each build's limit.
    server.enqueue(Answer::ok(std::string(5000, 's')));
    // The second answer comes in two chunks that the client must join into "secure".
    server.enqueue(Answer::chunked(200, "OK", {"se", "cure"}));
    SecureClient client;
    client.setUrl(server.url("/secure", "localhost").c_str(), false);
    ASSERT_EQ(client.performAction(kActionGet), 0) << str(client.lastError);
    // The express-checkout build keeps up to 32768 bytes, the card build 4096.
    EXPECT_EQ(client.TransferredData.length(), kCheckoutBuild ? 5000 : 4096);
    const std::string agent = str(client.UserAgent);
    // The exact request bytes: the Host carries the port, the User-Agent is the client's own, and
    // the request asks the server to close the connection.
    EXPECT_EQ(server.request(0).bytes, "GET /secure HTTP/1.1\r\nHost: localhost:" + std::to_string(server.port()) +
                                           "\r\nUser-Agent: " + agent + "\r\nConnection: close\r\n\r\n");
    client.PostData.assignCString("a=1");
    client.ContentType.assignCString("application/x-www-form-urlencoded");
    ASSERT_EQ(client.performAction(kActionPost), 0) << str(client.lastError);
    EXPECT_EQ(server.request(1).body, "a=1");
    EXPECT_EQ(str(client.TransferredData), "secure");
}

HTTPS_TEST(RedirectFromHttpToHttps) {
    HttpsServer secure;
    secure.enqueue(Answer::ok("arrived"));
    HttpServer plain;
    // The plain server answers 302 with an https Location, so following it switches the scheme.
    plain.enqueue(Answer::status(302, "Found", "", {{"Location", secure.url("/there", "localhost")}}));
    SecureClient client;
    client.FollowRedirects = 1;
    client.setUrl(plain.url("/here").c_str(), false);
    ASSERT_EQ(client.performAction(kActionGet), 0) << str(client.lastError);
    EXPECT_EQ(str(client.TransferredData), "arrived");
    EXPECT_EQ(secure.request(0).target, "/there");
    // URLScheme reports the scheme of the final request, not of the URL first set.
    EXPECT_EQ(str(client.URLScheme), "https");
}

HTTPS_TEST(TunnelCarriesTls) {
    HttpsServer origin;
    origin.enqueue(Answer::ok("through"));
    RawPeer proxy;
    // The proxy must receive exactly this CONNECT line with no headers, answer 200, and then relay
    // raw bytes to the origin, so TLS runs end to end through it.
    proxy.addConnection(PeerScript()
                            .expectBytes("CONNECT localhost:" + std::to_string(origin.port()) + " HTTP/1.0\r\n\r\n")
                            .send("HTTP/1.0 200 Connection established\r\n\r\n")
                            .relayTo(origin.port()));
    SecureClient client;
    client.ProxyServer.assignCString("127.0.0.1");
    client.ProxyPort = proxy.port();
    client.ProxySSL = psTunnel;
    client.setUrl(origin.url("/t", "localhost").c_str(), false);
    ASSERT_EQ(client.performAction(kActionGet), 0) << str(client.lastError);
    EXPECT_EQ(str(client.TransferredData), "through");
    // Through a tunnel the request line carries only the path, not an absolute URL.
    EXPECT_EQ(origin.request(0).bytes.substr(0, 17), "GET /t HTTP/1.1\r\n");
    EXPECT_TRUE(proxy.errors().empty());
}

HTTPS_TEST(BodyEndedByTheServersCloseNotifyIsComplete) {
    // The server waits for our close_notify before it closes: the body ends with the session.
    openssl_peer::Chain chain;
    ASSERT_TRUE(chain.ok());
    // The openssl server's chain has its own root, added to the user store so that the client
    // accepts the leaf.
    openssl_peer::addToUserStore("ROOT", chain.file("root.pem"));
    std::string body;
    // About 100000 bytes of numbered lines, so a lost or reordered record changes the text.
    for (int i = 0; body.size() < 100000; ++i) body += "line " + std::to_string(i) + "\n";
    std::ofstream(chain.file("body.txt"), std::ios::binary) << body;
    // The -WWW option makes the server serve files from the chain directory, so /body.txt returns
    // the file written above.
    openssl_peer::Server server({"-cert", chain.file("leaf.pem").string(), "-key", chain.file("leaf.key").string(),
                                 "-cert_chain", chain.file("inter.pem").string(), "-WWW"},
                                chain.dir());
    ASSERT_NE(server.port(), 0) << server.log();
    SecureClient client;
    // With MaxTransferredData at 0 the test expects the whole body to be kept.
    client.MaxTransferredData = 0;
    client.setUrl(("https://localhost:" + std::to_string(server.port()) + "/body.txt").c_str(), false);
    ASSERT_EQ(client.performAction(kActionGet), 0) << str(client.lastError);
    EXPECT_EQ(client.StatusCode, 200);
    EXPECT_EQ(str(client.TransferredData), body);
}

// A kept connection serves a request only under the TLS identity it was made with: any setting
// that shapes the handshake, or another client certificate, takes a new connection; the same
// certificate imported again keeps it.
HTTPS_TEST(KeptConnectionFollowsTheTlsIdentity) {
    const std::string pfx = fixtures::TestCertificates::instance().pfx(CertKind::Client);
    // Loads the client PFX with its password and picks it with the subject "*"; the setCertSubject
    // result is asserted inside, so a failure stops the case.
    const auto useClientPfx = [&](SecureClient& c) {
        c.tls.setCertStoreType(sstPFXBlob);
        c.tls.setCertStorePassword(fixtures::TestCertificates::kPfxPassword);
        c.tls.setCertStore(pfx.data(), static_cast<int>(pfx.size()));
        ASSERT_EQ(c.tls.setCertSubject("*"), 0) << str(c.lastError);
    };
    const std::string serverDer = fixtures::TestCertificates::instance().der(CertKind::Server);
    struct Case {
        const char* change;
        std::function<void(SecureClient&)> before;  // before the first request
        std::function<void(SecureClient&)> apply;   // between the first and the second
        // How many connections the server should have seen after all three requests.
        std::size_t connections;
    };
    const Case cases[] = {
        {"nothing", {}, [](SecureClient&) {}, 1},
        {"the same protocols again", {}, [](SecureClient& c) { c.SSLEnabledProtocols = 255; }, 1},
        {"enabled protocols", {}, [](SecureClient& c) { c.SSLEnabledProtocols = SP_PROT_TLS1_2 | SP_PROT_TLS1_3; }, 2},
        {"security flags", {}, [](SecureClient& c) { c.SSLSecurityFlags = static_cast<int>(kSkipServerNameCheck); }, 2},
        {"minimum cipher strength", {}, [](SecureClient& c) { c.tls.minimumCipherStrength = 128; }, 2},
        {"accepted server certificate", {},
         [&](SecureClient& c) { c.tls.setAcceptServerCert(serverDer.data(), static_cast<int>(serverDer.size())); }, 2},
        {"a client certificate chosen", {}, useClientPfx, 2},
        {"the client certificate dropped", useClientPfx,
         [](SecureClient& c) { c.tls.setCertEncoded(nullptr, 0); }, 2},
        {"the same client certificate imported again", useClientPfx, useClientPfx, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.change);
        // The server requests a client certificate, so the client's certificate shapes each
        // handshake.
        HttpsServer server({.clientCertificate = fixtures::ClientCertificate::Request});
        SecureClient client;
        client.KeepAlive = true;
        if (test.before) test.before(client);
        client.setUrl(server.url("/", "localhost").c_str(), false);
        server.enqueue(Answer::ok("first"));
        ASSERT_EQ(client.performAction(kActionGet), 0) << str(client.lastError);
        // The change comes after the first request, so the second request must either reuse that
        // connection or open a new one.
        test.apply(client);
        for (const char* body : {"second", "third"}) {
            server.enqueue(Answer::ok(body));
            ASSERT_EQ(client.performAction(kActionGet), 0) << str(client.lastError);
            EXPECT_EQ(str(client.TransferredData), body);
        }
        // The third request goes where the second went: the new identity keeps its connection.
        EXPECT_EQ(server.connectionCount(), test.connections);
    }
}
