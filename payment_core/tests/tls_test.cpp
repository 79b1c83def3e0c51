/*
 * Drives the TLS transport against local HTTPS servers, openssl servers and scripted peers, and
 * checks the status texts, server-authentication reports, result codes and decrypted bytes it
 * hands to its host. Each test builds a TlsTransport, which records every fired event as text,
 * connects it with connectTo, then compares those records with what the server fixtures saw. The
 * Tls fixture adds the fixture CA to the current user's ROOT store before every test, so
 * certificates it issued verify with status OK. Some tests add further roots and intermediates to
 * the user stores, and nothing in this file removes them. Every wait goes through pumpUntil with
 * one long patience.
 */
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "crypt32/bridge.h"
#include "crypt32/crypt32.h"
#include "payment_core/tests/net_test.h"
#include "payment_core/tests/openssl_server.h"
#include "testing/certificates.h"
#include "testing/http_server.h"
#include "testing/raw_peer.h"

using namespace payment_core;
using fixtures::Answer;
using fixtures::CertKind;
using fixtures::HttpsServer;
using fixtures::PeerScript;
using fixtures::RawPeer;
using fixtures::RawTlsPeer;
using fixtures::TestCertificates;
using fixtures::TlsOptions;
using fixtures::TlsVersion;
using net_test::config;
using net_test::pumpUntil;

namespace {

// Every helper and test reads certificate material through this one shared instance.
const TestCertificates& certs() { return TestCertificates::instance(); }

// Chain checks against the system's trust roots are slow in sanitizer builds on a busy machine:
// every wait is generous so that only a real stall fails.
constexpr std::chrono::milliseconds kPatience(60000);
// Scripted peers are built with kPatience as their only option.
RawPeer::Options patientPeer() { return RawPeer::Options{kPatience}; }
// Returns true as soon as done holds and false once kPatience has passed, with pumpUntil doing the
// waiting.
bool waitFor(const std::function<bool()>& done) { return pumpUntil(done, kPatience); }

// Adds one fixture certificate to a named system store of the current user and replaces an equal
// one already there. With withKey the certificate comes from the fixture's PFX, so its private key
// is imported with it, which a client certificate found by subject needs. Without it only the DER
// certificate is added, which is all a trust root needs.
void addToUserStore(const char* storeName, CertKind kind, bool withKey) {
    // ASSERT_ macros return from this void function on failure, so the later steps never run with
    // a null store.
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, storeName);
    ASSERT_NE(store, nullptr);
    PCCERT_CONTEXT cert = nullptr;
    HCERTSTORE imported = nullptr;
    if (withKey) {
        std::string pfx = certs().pfx(kind);
        CRYPT_DATA_BLOB blob{static_cast<DWORD>(pfx.size()), reinterpret_cast<BYTE*>(pfx.data())};
        std::u16string password;
        // PFXImportCertStore takes a wide password, so the ASCII password is widened one character
        // per char16_t.
        for (const char* p = TestCertificates::kPfxPassword; *p; ++p) password += static_cast<char16_t>(*p);
        // The PFX contents land in a temporary store with an exportable key, and the first
        // certificate enumerated from it is taken.
        imported = PFXImportCertStore(&blob, password.c_str(), CRYPT_EXPORTABLE);
        cert = CertEnumCertificatesInStore(imported, nullptr);
    } else {
        std::string der = certs().der(kind);
        cert = CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                            static_cast<DWORD>(der.size()));
    }
    // Copying into the user store keeps the certificate there after the local context and the
    // temporary store are closed below.
    ASSERT_TRUE(CertAddCertificateContextToStore(store, cert, CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
    CertFreeCertificateContext(cert);
    if (imported) CertCloseStore(imported, 0);
    CertCloseStore(store, 0);
}

// One fireSSLServerAuthentication call: the DER certificate, subject and issuer texts, the status
// text, and accept as the transport proposed it, before the host could change it.
struct Authentication {
    std::string certificate;
    std::string subject;
    std::string issuer;
    std::string status;
    int accept;
};

// A transport with TLS on that records what it reports to its host.
class TlsTransport : public MessageTransport {
public:
    // Every instance starts with a timeout of 60; HandshakeFailuresGive276 lowers it after
    // construction.
    TlsTransport() {
        stopAfterItem = 0;
        setTimeout(60);
    }
    // Each event is kept as "code text", e.g. "0 OK", so tests can compare whole vectors of
    // strings.
    void fireConnected(int code, const char* text) override { connected.push_back(std::to_string(code) + " " + text); }
    void fireDisconnected(int code, const char* text) override {
        disconnected.push_back(std::to_string(code) + " " + text);
    }
    void fireError(int code, const char* text) override { errors.push_back(std::to_string(code) + " " + text); }
    void fireStatus(const char* text, int code, const char*) override {
        statuses.push_back(std::string(text) + " " + std::to_string(code));
    }
    void fireSSLStatus(const char* text) override { sslStatuses.emplace_back(text); }
    // Records the report first, then sets accept to 1 only when hostAccepts is on; otherwise the
    // transport's own verdict stands.
    void fireSSLServerAuthentication(const char* cert, int length, const char* subject, const char* issuer,
                                     const char* status, int* accept) override {
        authentications.push_back(
            {std::string(cert, static_cast<std::size_t>(length)), subject, issuer, status, *accept});
        if (hostAccepts) *accept = 1;
    }

    // Sets host and port, then blocks in connectAndWait; its return is the connection's result
    // code, 0 on success. The EXPECTs only log a failing setter and do not stop the connect.
    int connectTo(int port, const char* host = "localhost") {
        EXPECT_EQ(setRemoteHost(host), 0);
        EXPECT_EQ(setRemotePort(port), 0);
        return connectAndWait();
    }
    // Sends the whole string through sendAll, with false passed on as is.
    int send(const std::string& bytes) { return sendAll(bytes.data(), static_cast<int>(bytes.size()), false); }
    // Copies the transport's message buffer; the tests treat it as every byte delivered so far.
    std::string received() const { return std::string(message.data(), static_cast<std::size_t>(message.length())); }
    // Waits up to kPatience until text appears anywhere in the received bytes.
    bool receivedHas(const std::string& text) {
        return waitFor([&] { return received().find(text) != std::string::npos; });
    }
    // rfind(prefix, 0) == 0 is a starts-with test, because a search starting at position 0 can
    // only match there.
    bool sawSslStatus(const std::string& prefix) const {
        return std::any_of(sslStatuses.begin(), sslStatuses.end(),
                           [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    }
    // Returns the first status with the negotiated-parameters prefix, or an empty string when the
    // handshake never got that far.
    std::string negotiated() const {
        for (const std::string& s : sslStatuses)
            if (s.rfind("Negotiated SSL parameters: ", 0) == 0) return s;
        return "";
    }

    // Used after failed connects to check that no socket is left open.
    bool socketOpen() const { return socket != INVALID_SOCKET; }

    // When true, the host accepts every server certificate, whatever its status.
    bool hostAccepts = false;
    std::vector<std::string> connected, disconnected, errors, statuses, sslStatuses;
    std::vector<Authentication> authentications;
};

// A minimal HTTP/1.1 request; the HttpsServer fixtures answer it with the Answer enqueued before.
const std::string kRequest = "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n";

class Tls : public ::testing::Test {
protected:
    // Each test starts with the fixture CA trusted, so servers with the default certificate verify
    // with status OK.
    void SetUp() override { addToUserStore("ROOT", CertKind::Ca, false); }
};

TEST_F(Tls, StatusTextsFromConnectToNegotiatedParametersThenAnExchange) {
    HttpsServer server;
    server.enqueue(Answer::ok("hello over tls"));
    TlsTransport t;
    ASSERT_EQ(t.connectTo(server.port()), 0) << t.lastError.data();
    // At least six statuses: four fixed opening texts, a sending step, a receiving step and the
    // final parameters line. More handshake steps may lie between them, so only the first five and
    // the last are checked exactly.
    ASSERT_GE(t.sslStatuses.size(), 6u);
    EXPECT_EQ(t.sslStatuses[0], "Attempting to connect to server.");
    EXPECT_EQ(t.sslStatuses[1], "Socket connection established.");
    EXPECT_EQ(t.sslStatuses[2], "Starting secure channel handshake.");
    EXPECT_TRUE(t.sslStatuses[3].rfind("Sending ", 0) == 0 && t.sslStatuses[3].find(" bytes of handshake data.") != std::string::npos)
        << t.sslStatuses[3];
    EXPECT_TRUE(t.sslStatuses[4].rfind("Receiving ", 0) == 0) << t.sslStatuses[4];
    EXPECT_EQ(t.sslStatuses.back().rfind("Negotiated SSL parameters: Protocol: 0x2000 ", 0), 0u) << t.sslStatuses.back();
    EXPECT_NE(t.sslStatuses.back().find("Key exchange strength: "), std::string::npos);
    // One authentication call for the one handshake. It already shows accept 1 although
    // hostAccepts is off, because the transport proposed acceptance for the verified chain.
    ASSERT_EQ(t.authentications.size(), 1u);
    const Authentication& a = t.authentications[0];
    EXPECT_EQ(a.certificate, certs().der(CertKind::Server));
    EXPECT_EQ(a.subject, "CN=localhost, O=Fixture Testing");
    EXPECT_EQ(a.issuer, "CN=Fixture Root CA, O=Fixture Testing");
    EXPECT_EQ(a.status, "[0x0] OK");
    EXPECT_EQ(a.accept, 1);
    EXPECT_STREQ(t.tls.SSLServerCertStatus.data(), "[0x0] OK");
    EXPECT_FALSE(t.tls.SSLServerCert.empty());
    EXPECT_EQ(t.connected, std::vector<std::string>{"0 OK"});
    EXPECT_NE(std::find(t.statuses.begin(), t.statuses.end(), "SSL handshake complete. 0"), t.statuses.end());
    EXPECT_TRUE(t.errors.empty()) << t.errors[0];

    EXPECT_EQ(t.connectAndWait(), 0);  // already up: nothing happens
    // The connection that was just checked now carries one plain request and its answer.
    EXPECT_EQ(t.send(kRequest), 0);
    EXPECT_TRUE(t.receivedHas("hello over tls"));
    ASSERT_TRUE(server.waitForRequests(1, kPatience));
    EXPECT_EQ(server.request(0).target, "/");
    // The server fixture confirms the protocol version that default settings reach.
    EXPECT_EQ(server.connections()[0].tlsVersion, "TLSv1.3");

    // A clean close returns 0, reports "0 OK" once and puts state back at 0; the server then sees
    // its connection closed.
    EXPECT_EQ(t.disconnectAndWait(), 0);
    EXPECT_EQ(t.state, 0);
    EXPECT_EQ(t.disconnected, std::vector<std::string>{"0 OK"});
    ASSERT_TRUE(server.waitForClosedConnections(1, kPatience));
}

TEST_F(Tls, RecordsSplitAcrossReadsAndMergedInOneRead) {
    RawTlsPeer peer({}, patientPeer());
    // One record goes out split across reads and three more go out together, so the transport must
    // both join a partial record and take several records out of one read.
    peer.addConnection(PeerScript()
                           .expectBytes("go\r\n")
                           .sendRecordSplit("split-record|", 9)
                           .sendRecords({"one|", "two|", "three|"})
                           .close());
    TlsTransport t;
    ASSERT_EQ(t.connectTo(peer.port()), 0) << t.lastError.data();
    EXPECT_EQ(t.send("go\r\n"), 0);
    EXPECT_TRUE(t.receivedHas("three|"));
    // Exact equality shows no byte was lost or repeated at either boundary.
    EXPECT_EQ(t.received(), "split-record|one|two|three|");
    EXPECT_TRUE(waitFor([&] { return !t.disconnected.empty(); }));
    // The peer's close after its records is reported as the server ending the session, and the
    // disconnect still reads "0 OK".
    EXPECT_TRUE(t.sawSslStatus("Server signaled end of session."));
    EXPECT_EQ(t.disconnected, std::vector<std::string>{"0 OK"});
    EXPECT_TRUE(peer.errors().empty()) << peer.errors()[0];
}

TEST_F(Tls, EolCutsDecryptedLines) {
    RawTlsPeer peer({}, patientPeer());
    // The breaks fall inside and across records: "sec" and "ond" arrive in two records but must
    // come out as one line, and "rest" has no break at all.
    peer.addConnection(PeerScript().sendRecords({"first\r\nsec", "ond\r\nrest"}).close());
    struct LineTransport : TlsTransport {
        // The EOL flag is appended as |1 or |0, so a line and its flag compare as one string.
        void onDataIn(const char* bytes, int length, int eolFound) override {
            items.push_back(std::string(bytes, static_cast<std::size_t>(length)) + (eolFound ? "|1" : "|0"));
        }
        std::vector<std::string> items;
    } t;
    // With an EOL set, decrypted data is cut at each \r\n and the break is left out of the
    // delivered bytes; the remainder after the last break comes with flag 0.
    ASSERT_EQ(t.setEol("\r\n", 2), 0);
    ASSERT_EQ(t.connectTo(peer.port()), 0) << t.lastError.data();
    EXPECT_TRUE(waitFor([&] { return !t.disconnected.empty(); }));
    EXPECT_EQ(t.items, (std::vector<std::string>{"first|1", "second|1", "rest|0"}));
}

TEST_F(Tls, SendOfMoreThanOneRecordCompletes) {
    HttpsServer server;
    server.enqueue(Answer::ok("got it"));
    TlsTransport t;
    ASSERT_EQ(t.connectTo(server.port()), 0) << t.lastError.data();
    // 200000 bytes is far more than one TLS record holds, so the send spans many records.
    std::string body(200000, 'b');
    // A 23-letter cycle does not divide power-of-two block sizes, so a block that landed in the
    // wrong place would not compare equal.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 23);
    const std::string request =
        "POST /big HTTP/1.1\r\nHost: localhost\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    EXPECT_EQ(t.send(request), 0);
    // Once send has returned 0, no encrypted bytes may still be queued in tlsOutput.
    EXPECT_TRUE(t.tlsOutput.empty());
    EXPECT_TRUE(t.receivedHas("got it"));
    ASSERT_TRUE(server.waitForRequests(1, kPatience));
    EXPECT_EQ(server.request(0).body, body);
}

TEST_F(Tls, ManyRecordsPerReadArriveWholeAndInOrder) {
    // A one MiB answer arrives as many records, and a single socket read can hold several of them.
    std::string body(1 << 20, '\0');
    // i / 16384 shifts the pattern once per 16384 bytes, so swapped blocks differ: i = 0 gives
    // 'a', while i = 16384 gives (114688 + 1) % 26 = 3, i.e. 'd'.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 16384) % 26);
    HttpsServer server;
    server.enqueue(Answer::ok(body));
    TlsTransport t;
    ASSERT_EQ(t.connectTo(server.port()), 0) << t.lastError.data();
    EXPECT_EQ(t.send(kRequest), 0);
    ASSERT_TRUE(waitFor([&] { return t.received().size() >= body.size(); }));
    const std::string received = t.received();
    // Only the tail is compared, because the received bytes begin with the status line and
    // headers.
    EXPECT_EQ(received.substr(received.size() - body.size()), body);
}

// A handler that reads again inside its delivery takes in the later records meanwhile: the bytes it
// was handed stay as they were, and what came meanwhile follows them in order.
TEST_F(Tls, BytesInADeliveryStayIntactWhileItsHandlerReadsAgain) {
    // 24 records of 16000 bytes, each of its own letter and marked every 97 bytes, so any byte out
    // of place shows.
    std::vector<std::string> records;
    std::string all;
    for (int i = 0; i < 24; ++i) {
        std::string text(16000, static_cast<char>('a' + i));
        for (std::size_t j = 0; j < text.size(); j += 97) text[j] = static_cast<char>('A' + (i + j) % 26);
        records.push_back(text);
        all += text;
    }
    RawTlsPeer peer({}, patientPeer());
    peer.addConnection(PeerScript().expectBytes("go\r\n").sendRecords(records).hold());
    struct ReadingTransport : TlsTransport {
        void onDataIn(const char* bytes, int length, int eolFound) override {
            // A copy taken before reading again, to compare with what the pointer shows
            // afterwards.
            const std::string handed(bytes, static_cast<std::size_t>(length));
            // Only the first delivery reads again; every later one is just recorded.
            if (!readAgain) {
                readAgain = true;
                // Until later plaintext waits behind this delivery.
                const auto end = std::chrono::steady_clock::now() + kPatience;
                // readAvailable(0) re-enters the transport from inside a delivery; it repeats,
                // with 5 ms pauses, until plaintext waits in plainQueue or kPatience runs out.
                while (plainQueue.available == 0 && std::chrono::steady_clock::now() < end) {
                    readAvailable(0);
                    if (plainQueue.available == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                queuedMeanwhile = plainQueue.available > 0;
                // The original buffer is read again after the nested reads: if they had reused or
                // moved the memory bytes points into, intact would be false.
                intact = std::string(bytes, static_cast<std::size_t>(length)) == handed;
            }
            // The copy is passed on, so the recorded text is right even if the original buffer
            // changed.
            TlsTransport::onDataIn(handed.data(), length, eolFound);
        }
        bool readAgain = false, queuedMeanwhile = false, intact = false;
    } t;
    ASSERT_EQ(t.connectTo(peer.port()), 0) << t.lastError.data();
    EXPECT_EQ(t.send("go\r\n"), 0);
    EXPECT_TRUE(waitFor([&] { return t.received().size() >= all.size(); }));
    EXPECT_TRUE(t.queuedMeanwhile);
    EXPECT_TRUE(t.intact);
    // Equality with all shows that the bytes queued during the nested read followed the first
    // block, in order.
    EXPECT_EQ(t.received(), all);
    EXPECT_TRUE(t.errors.empty()) << t.errors[0];
}

TEST_F(Tls, HandshakeFailuresGive276) {
    struct Case {
        const char* name;
        PeerScript script;
        std::string text;  // the beginning of lastError
    } cases[] = {
        {"close during the handshake", PeerScript().expect(5).close(),
         "Server disconnected before handshake completion [590610]."},
        {"plain text answer", PeerScript().expect(5).send("HTTP/1.0 400 Bad Request\r\n\r\n").hold(),
         "error during handshake[2]: "},
    };
    for (auto& c : cases) {
        RawPeer peer(patientPeer());
        peer.addConnection(c.script);
        TlsTransport t;
        // Timeout 0 replaces the constructor's 60 for these cases.
        t.setTimeout(0);
        // A close in the middle of the handshake and a plain-text answer both give 276; only the
        // beginning of lastError tells them apart.
        EXPECT_EQ(t.connectTo(peer.port()), 276) << c.name;
        EXPECT_EQ(std::string(t.lastError.data()).rfind(c.text, 0), 0u) << c.name << ": " << t.lastError.data();
        ASSERT_FALSE(t.errors.empty()) << c.name;
        // The same code and text are fired as an error and as the connected event, and afterwards
        // the socket is closed with state back at 0.
        EXPECT_EQ(t.errors.back(), "276 " + std::string(t.lastError.data())) << c.name;
        EXPECT_EQ(t.connected.back(), "276 " + std::string(t.lastError.data())) << c.name;
        EXPECT_TRUE(std::any_of(t.statuses.begin(), t.statuses.end(),
                                [](const std::string& s) { return s.rfind("SSL handshake failed.", 0) == 0; }))
            << c.name;
        EXPECT_FALSE(t.socketOpen());
        EXPECT_EQ(t.state, 0);
    }
}

TEST_F(Tls, UntrustedRootRejectedUnlessTheHostAccepts) {
    const std::string untrusted =
        "[0x800b0109] A certification chain processed correctly but terminated in a root certificate not trusted by "
        "the trust provider.";
    TlsOptions options;
    options.certificate = CertKind::SelfSigned;
    // One self-signed server serves all three blocks, and each block builds a new transport, so
    // the verdict is formed again for each connection.
    HttpsServer server(options);
    {
        TlsTransport t;
        // Without acceptance the host sees the untrusted status with accept 0, the connect fails
        // with 276, and error 280 carries the status code.
        EXPECT_EQ(t.connectTo(server.port()), 276);
        EXPECT_STREQ(t.lastError.data(), "Server certificate verification failed. Connection aborted.");
        ASSERT_EQ(t.authentications.size(), 1u);
        EXPECT_EQ(t.authentications[0].status, untrusted);
        EXPECT_EQ(t.authentications[0].accept, 0);
        EXPECT_NE(std::find(t.errors.begin(), t.errors.end(), "280 error verifying server certificate: 0x800b0109"),
                  t.errors.end());
        EXPECT_TRUE(t.sawSslStatus("Server certificate verification failed. Aborting connection..."));
        EXPECT_FALSE(t.socketOpen());
    }
    {
        TlsTransport t;
        // The host setting accept turns the same untrusted status into a successful connect; the
        // status text stays the chain's verdict.
        t.hostAccepts = true;
        EXPECT_EQ(t.connectTo(server.port()), 0) << t.lastError.data();
        EXPECT_EQ(t.authentications.at(0).status, untrusted);
    }
    {
        TlsTransport t;
        const std::string pem = certs().pem(CertKind::SelfSigned);
        // Naming the exact certificate beforehand makes the transport itself propose accept 1,
        // while the status still reports the untrusted root.
        ASSERT_EQ(t.tls.setAcceptServerCert(pem.data(), static_cast<int>(pem.size())), 0);
        EXPECT_EQ(t.connectTo(server.port()), 0) << t.lastError.data();
        EXPECT_EQ(t.authentications.at(0).accept, 1);
        EXPECT_EQ(t.authentications.at(0).status, untrusted);
    }
}

TEST_F(Tls, ChainsThroughAnIntermediateToATrustedRoot) {
    const std::string ok = "[0x0] OK";
    const std::string broken = "[0x800b010a] A chain of certificates was not correctly created.";
    const std::string untrusted =
        "[0x800b0109] A certification chain processed correctly but terminated in a root certificate not trusted by "
        "the trust provider.";
    // Two independent chains of root, intermediate and leaf; only the root of trusted goes into
    // the user's ROOT store.
    openssl_peer::Chain trusted, other;
    ASSERT_TRUE(trusted.ok() && other.ok());
    openssl_peer::addToUserStore("ROOT", trusted.file("root.pem"));
    struct Case {
        const char* name;
        const openssl_peer::Chain& chain;
        const char* sent;  // what the server sends besides its leaf
        bool intermediateInCaStore;
        int result;
        // Reference members bind to the status strings above, which outlive the loop.
        const std::string& status;
    } cases[] = {
        {"intermediate sent", trusted, "inter.pem", false, 0, ok},
        {"intermediate neither sent nor stored", trusted, nullptr, false, 276, broken},
        {"intermediate only in the CA store", trusted, nullptr, true, 0, ok},
        {"untrusted root sent", other, "inter-and-root.pem", false, 276, untrusted},
    };
    // Order matters: the third case puts the intermediate into the CA store, and any later case of
    // the trusted chain would then find it there.
    for (const Case& c : cases) {
        if (c.intermediateInCaStore) openssl_peer::addToUserStore("CA", c.chain.file("inter.pem"));
        // openssl s_server options: -WWW serves files from the chain directory, and -cert_chain
        // adds the certificates sent after the leaf.
        std::vector<std::string> arguments{"-cert", c.chain.file("leaf.pem").string(), "-key",
                                           c.chain.file("leaf.key").string(), "-WWW"};
        if (c.sent) arguments.insert(arguments.end(), {"-cert_chain", c.chain.file(c.sent).string()});
        openssl_peer::Server server(arguments, c.chain.dir());
        ASSERT_NE(server.port(), 0) << server.log();
        TlsTransport t;
        // Every case reports the same leaf subject and issuer, so only the status and result tell
        // the cases apart.
        EXPECT_EQ(t.connectTo(server.port()), c.result) << c.name << ": " << t.lastError.data();
        ASSERT_EQ(t.authentications.size(), 1u) << c.name;
        EXPECT_EQ(t.authentications[0].status, c.status) << c.name;
        EXPECT_EQ(t.authentications[0].subject, "CN=localhost") << c.name;
        EXPECT_EQ(t.authentications[0].issuer, "CN=Chain Test Intermediate") << c.name;
    }
}

// A wildcard stands for a whole left-most label only, and an address matches only an address
// entry, never a name that spells it. Names are reached through a SOCKS5 proxy.
TEST_F(Tls, ServerNamesMatchWholeLabelsAndAddressesOnlyAddressEntries) {
    const std::string ok = "[0x0] OK";
    const std::string mismatch = "[0x800b010f] The certificate's CN name does not match the passed value.";
    openssl_peer::Chain chain;
    ASSERT_TRUE(chain.ok());
    openssl_peer::addToUserStore("ROOT", chain.file("root.pem"));
    struct Case {
        const char* leaf;
        const char* subjectAltName;
        std::string host;
        const std::string& status;
    } cases[] = {
        {"wildcard", "DNS:*.wild.test", "foo.wild.test", ok},
        {"wildcard", "DNS:*.wild.test", "wild.test", mismatch},
        {"partial-wildcard", "DNS:f*.wild.test", "foo.wild.test", mismatch},
        {"address-as-name", "DNS:127.0.0.1", "127.0.0.1", mismatch},
        {"address", "IP:127.0.0.1", "127.0.0.1", ok},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.subjectAltName) + " for " + c.host;
        // issueLeaf writes a new leaf named c.leaf with the given subjectAltName, and the server
        // below loads it as that name plus ".pem".
        ASSERT_TRUE(chain.issueLeaf(c.leaf, c.subjectAltName)) << what;
        openssl_peer::Server server({"-cert", chain.file(c.leaf).string() + ".pem", "-key",
                                     chain.file("leaf.key").string(), "-cert_chain", chain.file("inter.pem").string(),
                                     "-WWW"},
                                    chain.dir());
        ASSERT_NE(server.port(), 0) << server.log();
        TlsTransport t;
        RawPeer proxy(patientPeer());
        // Only the address case connects directly; every name goes through the SOCKS5 proxy.
        const bool byName = c.host != "127.0.0.1";
        if (byName) {
            // The proxy script expects its greeting and a connect request that carries the host's
            // length byte, the host and the server's port bytes, then relays to the server.
            proxy.addConnection(PeerScript()
                                    .expectBytes(std::string("\x05\x01\x00", 3))
                                    .send(std::string("\x05\x00", 2))
                                    .expectBytes(std::string("\x05\x01\x00\x03", 4) + static_cast<char>(c.host.size()) +
                                                 c.host + net_test::portBytes(server.port()))
                                    .send(std::string("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10))
                                    .relayTo(server.port()));
            t.firewall.FirewallType = fwSOCKS5;
            ASSERT_EQ(t.firewall.setFirewallHost("127.0.0.1"), 0);
            t.firewall.FirewallPort = proxy.port();
        }
        // A leading star leaves the name for the proxy to resolve.
        const std::string remoteHost = byName ? "*" + c.host : c.host;
        // &c.status == &ok compares addresses: status refers to either ok or mismatch, so identity
        // picks the result, 0 for ok and 276 for a mismatch.
        EXPECT_EQ(t.connectTo(server.port(), remoteHost.c_str()), &c.status == &ok ? 0 : 276) << what;
        ASSERT_EQ(t.authentications.size(), 1u) << what;
        EXPECT_EQ(t.authentications[0].status, c.status) << what;
    }
}

TEST_F(Tls, ExpiredCertificateFailsEvenWithoutTheNameCheck) {
    TlsOptions options;
    options.certificate = CertKind::Expired;
    HttpsServer server(options);
    TlsTransport t;
    // Connecting by address with this flag set, the only status reported is the validity error,
    // and the connect fails with 276.
    config(t, "SSLSecurityFlags=0x80000000");
    EXPECT_EQ(t.connectTo(server.port(), "127.0.0.1"), 276);
    ASSERT_EQ(t.authentications.size(), 1u);
    EXPECT_EQ(t.authentications[0].status, "[0x800b0101] A required certificate is not within its validity period.");

    TlsTransport ignoring;
    // The same flags with the 0x2000 bit added, 0x80000000 | 0x2000, let the expired certificate
    // through.
    config(ignoring, "SSLSecurityFlags=0x80002000");
    EXPECT_EQ(ignoring.connectTo(server.port(), "127.0.0.1"), 0) << ignoring.lastError.data();
}

TEST_F(Tls, ClientCertificateFromPfxFileAndFromTheUserStore) {
    TlsOptions options;
    options.clientCertificate = fixtures::ClientCertificate::Require;
    const std::string subject = certs().subject(CertKind::Client);
    {
        HttpsServer server(options);
        server.enqueue(Answer::ok("with certificate"));
        {
            TlsTransport t;
            // The PFX file itself serves as the certificate store, opened with the fixture
            // password.
            const std::string path = certs().files(CertKind::Client).pfx.string();
            t.tls.setCertStore(path.data(), static_cast<int>(path.size()));
            t.tls.setCertStoreType(sstPFXFile);
            t.tls.setCertStorePassword(TestCertificates::kPfxPassword);
            ASSERT_EQ(t.tls.setCertSubject("*"), 0) << t.lastError.data();
            ASSERT_EQ(t.connectTo(server.port()), 0) << t.lastError.data();
            EXPECT_EQ(t.send(kRequest), 0);
            EXPECT_TRUE(t.receivedHas("with certificate"));
            // While the transport lives, a key container exists for the imported key; once it is
            // destroyed the container must be gone.
            EXPECT_FALSE(crypt32::keyContainers(false).empty());
        }
        EXPECT_TRUE(crypt32::keyContainers(false).empty());
        ASSERT_TRUE(server.waitForRequests(1, kPatience));
        EXPECT_EQ(server.connections()[0].clientSubject, subject);
    }
    // The client certificate goes into the MY store with its key, so it can be found there by
    // subject text.
    addToUserStore("MY", CertKind::Client, true);
    HttpsServer server(options);
    server.enqueue(Answer::ok("from the store"));
    TlsTransport t;
    ASSERT_EQ(t.tls.setCertSubject("Fixture Client"), 0);
    ASSERT_EQ(t.connectTo(server.port()), 0) << t.lastError.data();
    EXPECT_EQ(t.send(kRequest), 0);
    EXPECT_TRUE(t.receivedHas("from the store"));
    EXPECT_EQ(server.connections()[0].clientSubject, subject);

    // Without a certificate the server asks in vain and ends the session; nothing gets through.
    HttpsServer refusing(options);
    // The connect may succeed or fail depending on when the server refuses the missing
    // certificate; either way no request may reach the server.
    TlsTransport without;
    if (without.connectTo(refusing.port()) == 0) {
        without.send(kRequest);
        EXPECT_TRUE(waitFor([&] { return !without.disconnected.empty(); }));
    }
    EXPECT_TRUE(without.sawSslStatus("Client certificate requested from server."));
    EXPECT_FALSE(without.isReady());
    EXPECT_EQ(refusing.requestCount(), 0u);
}

TEST_F(Tls, ProtocolVersions) {
    struct Case {
        const char* settings;
        TlsVersion serverMin, serverMax;
        int result;
        const char* protocol;
    } cases[] = {
        {nullptr, TlsVersion::Tls1_0, TlsVersion::Tls1_0, 276, nullptr},
        {nullptr, TlsVersion::Default, TlsVersion::Tls1_2, 0, "Protocol: 0x800 "},
        {nullptr, TlsVersion::Default, TlsVersion::Default, 0, "Protocol: 0x2000 "},
        {"SSLEnabledProtocols=0x800", TlsVersion::Default, TlsVersion::Default, 0, "Protocol: 0x800 "},
        {"SSLEnabledProtocols=0x30", TlsVersion::Default, TlsVersion::Default, 273, nullptr},
    };
    // A protocol text, when given, must start right after the 27-character prefix "Negotiated SSL
    // parameters: ".
    for (const auto& c : cases) {
        TlsOptions options;
        options.minVersion = c.serverMin;
        options.maxVersion = c.serverMax;
        HttpsServer server(options);
        TlsTransport t;
        if (c.settings) config(t, c.settings);
        EXPECT_EQ(t.connectTo(server.port()), c.result) << (c.settings ? c.settings : "") << " " << t.lastError.data();
        if (c.protocol) {
            EXPECT_EQ(t.negotiated().find(c.protocol), 27u) << t.negotiated();
        }
        // The 273 case fails while acquiring credentials, before any handshake, and its text must
        // say so.
        if (c.result == 273) {
            EXPECT_EQ(std::string(t.lastError.data()).rfind("Could not acquire security credentials: error ", 0), 0u);
        }
    }
}

TEST_F(Tls, StarHostThroughSocks5NamesTheServerWithoutTheStar) {
    HttpsServer server;
    server.enqueue(Answer::ok("through the tunnel"));
    RawPeer proxy(patientPeer());
    const std::string name = "localhost";
    // The proxy checks that the connect request names localhost without the leading star.
    proxy.addConnection(PeerScript()
                            .expectBytes(std::string("\x05\x01\x00", 3))
                            .send(std::string("\x05\x00", 2))
                            .expectBytes(std::string("\x05\x01\x00\x03", 4) + static_cast<char>(name.size()) + name +
                                         net_test::portBytes(server.port()))
                            .send(std::string("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10))
                            .relayTo(server.port()));
    TlsTransport t;
    t.firewall.FirewallType = fwSOCKS5;
    ASSERT_EQ(t.firewall.setFirewallHost("127.0.0.1"), 0);
    t.firewall.FirewallPort = proxy.port();
    // The star leaves the name for the proxy, while the certificate is still checked against
    // localhost, so the status is OK.
    ASSERT_EQ(t.connectTo(server.port(), "*localhost"), 0) << t.lastError.data();
    EXPECT_EQ(t.authentications.at(0).status, "[0x0] OK");
    EXPECT_EQ(t.send(kRequest), 0);
    EXPECT_TRUE(t.receivedHas("through the tunnel"));
    EXPECT_TRUE(proxy.errors().empty()) << proxy.errors()[0];
}

TEST_F(Tls, ServerRenegotiatesMidStream) {
  // Renegotiation is exercised with the default maximum version and again capped at TLS 1.2.
  for (TlsVersion version : {TlsVersion::Default, TlsVersion::Tls1_2}) {
    TlsOptions options;
    options.maxVersion = version;
    RawTlsPeer peer(options, patientPeer());
    peer.addConnection(PeerScript().send("before|").renegotiate().send("after|").expectBytes("done").close());
    TlsTransport t;
    ASSERT_EQ(t.connectTo(peer.port()), 0) << t.lastError.data();
    EXPECT_TRUE(t.receivedHas("after|"));
    // The data on both sides of the renegotiation arrives joined, with nothing lost or doubled.
    EXPECT_EQ(t.received(), "before|after|");
    EXPECT_EQ(t.send("done"), 0) << t.lastError.data();
    EXPECT_TRUE(waitFor([&] { return !t.disconnected.empty(); }));
    // A single connected event: renegotiation does not count as a new connection.
    EXPECT_EQ(t.connected.size(), 1u);
    EXPECT_TRUE(peer.errors().empty()) << peer.errors()[0];
  }
}

}  // namespace
