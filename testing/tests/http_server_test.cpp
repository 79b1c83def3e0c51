/*
 * Exercises the loopback HTTP fixture server over plain TCP and, through the test parameter, over
 * TLS. Each test queues scripted answers with enqueue, connects a LoopbackClient, sends raw
 * request bytes and checks both what the client reads back and the server's record of requests and
 * connections. The HttpsServer-only tests cover certificate kinds, client certificates and the
 * range of TLS versions.
 */
#include <gtest/gtest.h>

#include <memory>

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include "loopback_client.h"
#include "testing/http_server.h"

using fixtures::Answer;
using fixtures::CertKind;
using fixtures::ClientCertificate;
using fixtures::HttpRequest;
using fixtures::HttpServer;
using fixtures::HttpsServer;
using fixtures::Milliseconds;
using fixtures::TlsOptions;
using fixtures::TlsVersion;

namespace {

// A complete request with no body. Several tests compare recorded bytes with it byte for byte, so
// changing it changes their expectations.
const std::string kGet = "GET /a?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: t\r\n\r\n";

// The same exchanges over HTTP and over HTTPS.
class HttpServerTest : public ::testing::TestWithParam<bool> {
protected:
    bool tls() const { return GetParam(); }

    // HttpsServer is handed out through an HttpServer pointer, so every parameterised test body
    // runs unchanged over both transports.
    std::unique_ptr<HttpServer> makeServer() {
        if (tls()) return std::make_unique<HttpsServer>();
        return std::make_unique<HttpServer>();
    }

    // Uses EXPECT rather than ASSERT because ASSERT needs a function returning void. A failed
    // connect or handshake is reported, and the test goes on with that client.
    std::unique_ptr<LoopbackClient> connect(const HttpServer& server) {
        auto client = std::make_unique<LoopbackClient>(server.port());
        EXPECT_TRUE(client->connected());
        if (tls()) {
            EXPECT_TRUE(client->startTls({})) << client->tlsError();
        }
        return client;
    }
};

INSTANTIATE_TEST_SUITE_P(Transports, HttpServerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });

}  // namespace

// Two queued answers are handed out in order on one kept connection. For "first", Answer::ok adds
// Content-Type text/plain and Content-Length 5; the 404 with an empty body gets Content-Length 0
// after its extra header.
TEST_P(HttpServerTest, ScriptedAnswersInOrderOnOneKeptConnection) {
    auto server = makeServer();
    server->enqueue(Answer::ok("first"));
    server->enqueue(Answer::status(404, "Not Found", "", {{"X-Test", "2"}}));
    auto client = connect(*server);
    const std::string post = "POST /form HTTP/1.1\r\nHost: h\r\nContent-Length: 7\r\n\r\na=1&b=2";

    ASSERT_TRUE(client->send(kGet));
    EXPECT_EQ(client->readAnswer(),
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nfirst");
    ASSERT_TRUE(client->send(post));
    EXPECT_EQ(client->readAnswer(), "HTTP/1.1 404 Not Found\r\nX-Test: 2\r\nContent-Length: 0\r\n\r\n");

    ASSERT_TRUE(server->waitForRequests(2));
    std::vector<HttpRequest> requests = server->requests();
    EXPECT_EQ(requests[0].bytes, kGet);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/a?x=1");
    EXPECT_EQ(requests[0].version, "HTTP/1.1");
    // The lookup by the lowercase name finds the request's "User-Agent" header.
    EXPECT_EQ(requests[0].header("user-agent"), "t");
    EXPECT_EQ(requests[1].bytes, post);
    EXPECT_EQ(requests[1].body, "a=1&b=2");
    // Both requests came in on connection 0, the only one, and its received bytes are the two
    // requests joined.
    EXPECT_EQ(requests[1].connection, 0u);
    EXPECT_EQ(server->connectionCount(), 1u);
    EXPECT_EQ(server->connections()[0].received, kGet + post);
    EXPECT_EQ(server->connections()[0].requests, 2u);
}

TEST_P(HttpServerTest, SplitsPipelinedAndChunkedRequests) {
    auto server = makeServer();
    for (int i = 0; i < 3; ++i) server->enqueue(Answer::ok("x"));
    // Traced: "5;ext=1" reads 5 and gives "hello", "3" gives the three bytes CR LF LF, and its own
    // CRLF follows. "0" ends the body after the trailer line and the blank line, so the body is
    // "hello\r\n\n".
    const std::string chunked =
        "POST /up HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
        "5;ext=1\r\nhello\r\n3\r\n\r\n\n\r\n0\r\nTrailer: t\r\n\r\n";
    // The 4-byte body "GET " looks like the start of a request, but Content-Length keeps it in the
    // PUT body, so the third request starts exactly at kGet.
    const std::string sized = "PUT /p HTTP/1.1\r\nContent-Length: 4\r\n\r\nGET ";
    auto client = connect(*server);
    // All three requests go out in one send, so the server must split them at each request's end.
    ASSERT_TRUE(client->send(chunked + sized + kGet));
    ASSERT_TRUE(server->waitForRequests(3));
    std::vector<HttpRequest> r = server->requests();
    EXPECT_EQ(r[0].bytes, chunked);
    EXPECT_TRUE(r[0].chunked);
    EXPECT_EQ(r[0].body, "hello\r\n\n");
    EXPECT_EQ(r[1].bytes, sized);
    EXPECT_EQ(r[1].body, "GET ");
    EXPECT_EQ(r[2].bytes, kGet);
    // One answer per request, in order, on the same connection.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(client->readAnswer().substr(0, 15), "HTTP/1.1 200 OK");
}

TEST_P(HttpServerTest, SplitAnswerArrivesInItsPieces) {
    auto server = makeServer();
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789";
    // A long pause, so the first read cannot also hold the second piece.
    server->enqueue(Answer::raw(answer).splitAt({9, 30}, Milliseconds(700)));
    auto client = connect(*server);
    ASSERT_TRUE(client->send(kGet));
    EXPECT_EQ(client->readSome(), answer.substr(0, 9));
    EXPECT_EQ(client->readExactly(answer.size() - 9), answer.substr(9));
}

TEST_P(HttpServerTest, ChunkedAnswerAndEarlyClose) {
    auto server = makeServer();
    // The chunk sizes are written in hex: the 20 'z' bytes get the size line "14".
    server->enqueue(Answer::chunked(200, "OK", {"abc", std::string(20, 'z')}));
    // closeAfter(20) ends the connection after 20 bytes of this answer: "HTTP/1.1 200 OK" is 15,
    // CRLF brings it to 17, and "Con" to 20.
    server->enqueue(Answer::ok("0123456789").closeAfter(20));
    auto client = connect(*server);
    ASSERT_TRUE(client->send(kGet));
    const std::string chunkedAnswer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                      "3\r\nabc\r\n14\r\nzzzzzzzzzzzzzzzzzzzz\r\n0\r\n\r\n";
    EXPECT_EQ(client->readExactly(chunkedAnswer.size()), chunkedAnswer);
    ASSERT_TRUE(client->send(kGet));
    EXPECT_EQ(client->readToClose(), "HTTP/1.1 200 OK\r\nCon");
    EXPECT_TRUE(client->closedByPeer());
    ASSERT_TRUE(server->waitForClosedConnections(1));
}

TEST_P(HttpServerTest, ConnectionLifetimeFollowsRequestAndAnswer) {
    struct Case {
        const char* request;
        Answer answer;
        bool closes;
    };
    // HTTP/1.0 closes unless keep-alive is asked for. HTTP/1.1 stays open unless the request or
    // the answer says Connection: close, or thenClose is set; only the second and last cases keep
    // the connection.
    const Case cases[] = {
        {"GET / HTTP/1.0\r\n\r\n", Answer::ok("a"), true},
        {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", Answer::ok("a"), false},
        {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", Answer::ok("a"), true},
        {"GET / HTTP/1.1\r\n\r\n", Answer::raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nbody"), true},
        {"GET / HTTP/1.1\r\n\r\n", Answer::raw("HTTP/1.0 200 OK\r\n\r\nbody").thenClose(), true},
        {"GET / HTTP/1.1\r\n\r\n", Answer::ok("a"), false},
    };
    auto server = makeServer();
    // Each case opens a new connection, so connections - 1 is the index of the current case's
    // record.
    std::size_t connections = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        server->enqueue(c.answer);
        auto client = connect(*server);
        ++connections;
        // Waits until the server has accepted this connection before sending, so the record at
        // connections - 1 belongs to it.
        ASSERT_TRUE(server->waitForConnections(connections));
        ASSERT_TRUE(client->send(c.request));
        if (c.closes) {
            // Bytes 9 to 11 of the status line are the status code: "HTTP/1.1 200" gives "200".
            EXPECT_EQ(client->readToClose().substr(0, 12).substr(9), "200");
            EXPECT_TRUE(client->closedByPeer());
            EXPECT_TRUE(server->waitForClosedConnections(connections));
        } else {
            EXPECT_EQ(client->readAnswer().substr(9, 3), "200");
            ASSERT_TRUE(server->waitForRequests(connections));
            EXPECT_FALSE(server->connections()[connections - 1].closed);
            // Dropping the client is what ends the kept connection, which the server records as
            // closed by the client.
            client.reset();
            EXPECT_TRUE(server->waitForClosedConnections(connections));
            EXPECT_TRUE(server->connections()[connections - 1].closedByClient);
        }
    }
    EXPECT_EQ(server->connectionCount(), connections);
}

TEST_P(HttpServerTest, ContinueBeforeTheBody) {
    auto server = makeServer();
    server->enqueue(Answer::ok("done"));
    auto client = connect(*server);
    ASSERT_TRUE(client->send("POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n"));
    // The server answers 100 Continue after the head alone, before any of the body is sent.
    EXPECT_EQ(client->readUntil("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(client->send("abc"));
    EXPECT_EQ(client->readAnswer().substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_EQ(server->request(0).body, "abc");
}

TEST_P(HttpServerTest, SilenceAndHangUp) {
    auto server = makeServer();
    // hangUp closes without answering, so the first client reads nothing and sees the close.
    // silence never answers, so the second connection stays open.
    server->enqueue(Answer::hangUp());
    server->enqueue(Answer::silence());
    auto hungUp = connect(*server);
    ASSERT_TRUE(hungUp->send(kGet));
    EXPECT_EQ(hungUp->readToClose(), "");
    EXPECT_TRUE(hungUp->closedByPeer());

    // Built directly to get a 300 ms read timeout, which the connect helper does not set.
    auto silent = std::make_unique<LoopbackClient>(server->port(), Milliseconds(300));
    if (tls()) {
        ASSERT_TRUE(silent->startTls({}));
    }
    ASSERT_TRUE(silent->send(kGet));
    EXPECT_EQ(silent->readSome(), "");
    EXPECT_FALSE(silent->closedByPeer());
    // Both requests are recorded although neither got an answer.
    EXPECT_EQ(server->requestCount(), 2u);
    EXPECT_FALSE(server->connections()[1].closed);
}

TEST_P(HttpServerTest, HandlerAnswersPastTheScript) {
    // Declared before the server, so the server and its handler are destroyed while calls still
    // exists.
    int calls = 0;
    auto server = makeServer();
    server->enqueue(Answer::ok("scripted"));
    server->setHandler([&](const HttpRequest& r) {
        return Answer::ok(r.target + " #" + std::to_string(++calls));
    });
    auto client = connect(*server);
    std::string answers;
    for (const char* path : {"/a", "/b", "/c"}) {
        ASSERT_TRUE(client->send(std::string("GET ") + path + " HTTP/1.1\r\n\r\n"));
        std::string a = client->readAnswer();
        answers += a.substr(a.find("\r\n\r\n") + 4) + ";";
    }
    // The handler is used only once the script is spent: "/a" gets the scripted answer, then "/b"
    // and "/c" get handler calls 1 and 2.
    EXPECT_EQ(answers, "scripted;/b #1;/c #2;");
}

TEST_P(HttpServerTest, UnscriptedRequestGets500) {
    auto server = makeServer();
    auto client = connect(*server);
    ASSERT_TRUE(client->send(kGet));
    // With neither a script nor a handler, the server answers 500 with an empty body.
    EXPECT_EQ(client->readAnswer(), "HTTP/1.1 500 No scripted answer\r\nContent-Length: 0\r\n\r\n");
}

TEST(HttpsServer, ServesEachCertificateKind) {
    struct Case {
        CertKind kind;
        const char* host;
        long verdict;
    };
    const Case cases[] = {
        {CertKind::Server, "localhost", X509_V_OK},
        {CertKind::Server, "127.0.0.1", X509_V_OK},
        {CertKind::Expired, "localhost", X509_V_ERR_CERT_HAS_EXPIRED},
        {CertKind::WrongName, "localhost", X509_V_ERR_HOSTNAME_MISMATCH},
        {CertKind::SelfSigned, "localhost", X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fixtures::TestCertificates::name(c.kind));
        HttpsServer server({.certificate = c.kind});
        LoopbackClient client(server.port());
        bool ok = client.startTls({.verifyHost = c.host});
        // The handshake may succeed only when verification gives X509_V_OK.
        EXPECT_EQ(ok, c.verdict == X509_V_OK) << client.tlsError();
        EXPECT_EQ(client.verifyResult(), c.verdict);
    }
}

TEST(HttpsServer, RecordsTheClientCertificate) {
    // Request mode serves clients with and without a certificate, recording the subject when one
    // is sent and an empty string otherwise.
    HttpsServer server({.clientCertificate = ClientCertificate::Request});
    server.enqueue(Answer::ok("a"));
    server.enqueue(Answer::ok("b"));
    {
        LoopbackClient client(server.port());
        ASSERT_TRUE(client.startTls({.useClientCertificate = true}));
        ASSERT_TRUE(client.send(kGet));
        EXPECT_EQ(client.readAnswer().substr(0, 15), "HTTP/1.1 200 OK");
    }
    LoopbackClient anonymous(server.port());
    ASSERT_TRUE(anonymous.startTls({}));
    ASSERT_TRUE(anonymous.send(kGet));
    EXPECT_EQ(anonymous.readAnswer().substr(0, 15), "HTTP/1.1 200 OK");
    auto conns = server.connections();
    ASSERT_EQ(conns.size(), 2u);
    EXPECT_EQ(conns[0].clientSubject, fixtures::TestCertificates::instance().subject(CertKind::Client));
    EXPECT_EQ(conns[1].clientSubject, "");
}

TEST(HttpsServer, RequiredClientCertificate) {
    // Require mode: the connection without a certificate ends with a TLS error recorded and no
    // request; the second connection, with the client certificate, is served.
    HttpsServer server({.clientCertificate = ClientCertificate::Require});
    server.enqueue(Answer::ok("a"));
    {
        LoopbackClient without(server.port());
        // Under TLS 1.3 the refusal arrives after the client's side of the handshake.
        if (without.startTls({})) {
            without.send(kGet);
            EXPECT_EQ(without.readSome(), "");
        }
    }
    ASSERT_TRUE(server.waitForClosedConnections(1));
    EXPECT_NE(server.connections()[0].tlsError, "");
    EXPECT_EQ(server.requestCount(), 0u);

    LoopbackClient with(server.port());
    ASSERT_TRUE(with.startTls({.useClientCertificate = true})) << with.tlsError();
    ASSERT_TRUE(with.send(kGet));
    EXPECT_EQ(with.readAnswer().substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_EQ(server.connections()[1].clientSubject,
              fixtures::TestCertificates::instance().subject(CertKind::Client));
}

TEST(HttpsServer, OffersOnlyTheChosenVersions) {
    struct Case {
        TlsVersion serverMin, serverMax;
        LoopbackClient::Tls client;
        const char* negotiated;  // nullptr: the handshake fails
    };
    // A server pinned to 1.3 refuses a client capped at 1.2. A 1.0-only server fails with a
    // default client and succeeds only with a legacy client whose minimum is TLS1_VERSION.
    const Case cases[] = {
        {TlsVersion::Tls1_3, TlsVersion::Tls1_3, {}, "TLSv1.3"},
        {TlsVersion::Tls1_3, TlsVersion::Tls1_3, {.maxVersion = TLS1_2_VERSION}, nullptr},
        {TlsVersion::Tls1_2, TlsVersion::Tls1_2, {}, "TLSv1.2"},
        {TlsVersion::Tls1_0, TlsVersion::Tls1_0, {}, nullptr},
        {TlsVersion::Tls1_0, TlsVersion::Tls1_0, {.minVersion = TLS1_VERSION, .legacy = true}, "TLSv1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.negotiated ? c.negotiated : "refused");
        HttpsServer server({.minVersion = c.serverMin, .maxVersion = c.serverMax});
        server.enqueue(Answer::ok("v"));
        LoopbackClient client(server.port());
        bool ok = client.startTls(c.client);
        EXPECT_EQ(ok, c.negotiated != nullptr) << client.tlsError();
        // A refused handshake leaves nothing to send, so the answer checks are skipped.
        if (!ok) continue;
        EXPECT_EQ(client.tlsVersion(), c.negotiated);
        ASSERT_TRUE(client.send(kGet));
        EXPECT_EQ(client.readAnswer().substr(0, 15), "HTTP/1.1 200 OK");
        // The server records the same negotiated version string as the client reports.
        EXPECT_EQ(server.connections()[0].tlsVersion, c.negotiated);
    }
}
