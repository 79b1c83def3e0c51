/*
 * Tests that drive the SSPI provider as a TLS client against a local HTTPS test server over
 * loopback sockets. Client acquires outbound credentials in its constructor. handshake then
 * repeats InitializeSecurityContextA through step, reading socket bytes into input_ as needed.
 * sendPlain and receivePlain wrap EncryptMessage and DecryptMessage, sized by the stream sizes
 * queried when the handshake ends. Calls must follow that order: construct, handshake, then send,
 * receive, query or shutdown. The tests cover version choice, record splitting, client
 * certificates, peer certificate contexts, trust and key changes made by another process, and
 * concurrent connections.
 */
#include "sspi/sspi.h"

#include "crypt32/bridge.h"
#include "testing/certificates.h"
#include "testing/http_server.h"
#include "testing/trusted_ca.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using fixtures::Answer;
using fixtures::CertKind;
using fixtures::HttpsServer;
using fixtures::TlsOptions;
using fixtures::TlsVersion;

namespace {

// Requirement flags passed unchanged to every InitializeSecurityContextA call made by step.
constexpr ULONG kRequirements = 0xC11C;

int connectTo(std::uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Waits up to 5000 ms for data, then appends the bytes of one recv (at most 8192) to into. Returns
// false on timeout, poll error, peer close or recv error, and leaves into unchanged in those
// cases.
bool readSome(int fd, std::string& into) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return false;
    char buf[8192];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    into.append(buf, static_cast<std::size_t>(n));
    return true;
}

// Loops because send may write fewer bytes than asked. MSG_NOSIGNAL turns a closed peer into an
// error return instead of SIGPIPE. Stops silently on the first error or zero-byte write.
void sendAll(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n) {
        ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0) return;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
}

// A blocking client that drives the provider the way the TLS channel does.
class Client {
public:
    // With manual validation the provider does not judge the server chain during the handshake, so
    // the tests check trust themselves through verdictFor. Protocols 0 is the default that the
    // first test expects to end in TLS 1.3. acquired_ keeps the status so tests can assert on it,
    // and cred_ is only valid when it is SEC_E_OK.
    explicit Client(DWORD protocols = 0, PCCERT_CONTEXT certificate = nullptr) : t_(InitSecurityInterfaceA()) {
        SCHANNEL_CRED sc{};
        sc.dwVersion = SCHANNEL_CRED_VERSION;
        sc.grbitEnabledProtocols = protocols;
        sc.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
        if (certificate) {
            sc.cCreds = 1;
            sc.paCred = &certificate;
        }
        acquired_ = t_->AcquireCredentialsHandleA(nullptr, nullptr, SECPKG_CRED_OUTBOUND, nullptr, &sc, nullptr,
                                                  nullptr, &cred_, nullptr);
    }
    // The context is deleted only if step ever ran, and the credentials are freed only if
    // acquisition succeeded.
    ~Client() {
        if (haveContext_) t_->DeleteSecurityContext(&ctx_);
        if (acquired_ == SEC_E_OK) t_->FreeCredentialsHandle(&cred_);
        if (fd_ >= 0) close(fd_);
    }

    // The first step has no input and sends the ClientHello. Each later step consumes input_ and
    // leaves any unconsumed bytes in it, so a flight holding several messages is processed without
    // another read. seen, when given, collects every intermediate status in order.
    SECURITY_STATUS handshake(std::uint16_t port, const char* target, std::vector<SECURITY_STATUS>* seen = nullptr) {
        fd_ = connectTo(port);
        SECURITY_STATUS s = step(nullptr, target);
        while (s == SEC_I_CONTINUE_NEEDED || s == SEC_E_INCOMPLETE_MESSAGE || s == SEC_I_INCOMPLETE_CREDENTIALS) {
            if (seen) seen->push_back(s);
            // Reads when input_ is empty, except after SEC_I_INCOMPLETE_CREDENTIALS, which is
            // stepped again at once. Always reads after SEC_E_INCOMPLETE_MESSAGE, appending to the
            // partial message step left in input_. A failed read ends the handshake with
            // SEC_E_INTERNAL_ERROR.
            if ((s != SEC_I_INCOMPLETE_CREDENTIALS && input_.empty()) || s == SEC_E_INCOMPLETE_MESSAGE) {
                if (!readSome(fd_, input_)) return SEC_E_INTERNAL_ERROR;
            }
            s = step(&input_, target);
        }
        // sendPlain needs these sizes. After a failed handshake they stay zero.
        if (s == SEC_E_OK) t_->QueryContextAttributesA(&ctx_, SECPKG_ATTR_STREAM_SIZES, &sizes_);
        return s;
    }

    void sendPlain(const std::string& plain) {
        // Cuts the plaintext into chunks of at most cbMaximumMessage bytes. If that maximum were
        // 16384, the 20051-byte POST of the split test would go out as one record of 16384 bytes
        // and one of 3667.
        for (std::size_t at = 0; at < plain.size(); at += sizes_.cbMaximumMessage) {
            std::string part = plain.substr(at, sizes_.cbMaximumMessage);
            // One buffer laid out as header, data, trailer, so the encrypted record can be sent in
            // place.
            std::vector<BYTE> record(sizes_.cbHeader + part.size() + sizes_.cbTrailer);
            std::memcpy(record.data() + sizes_.cbHeader, part.data(), part.size());
            SecBuffer b[4] = {{sizes_.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
                              {static_cast<ULONG>(part.size()), SECBUFFER_DATA, record.data() + sizes_.cbHeader},
                              {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + sizes_.cbHeader + part.size()},
                              {0, SECBUFFER_EMPTY, nullptr}};
            SecBufferDesc d{SECBUFFER_VERSION, 4, b};
            ASSERT_EQ(t_->EncryptMessage(&ctx_, 0, &d, 0), SEC_E_OK);
            // Sends the lengths that EncryptMessage wrote back, which can be shorter than the
            // space reserved for the trailer.
            sendAll(fd_, record.data(), b[0].cbBuffer + b[1].cbBuffer + b[2].cbBuffer);
        }
    }

    // Decrypts until the plaintext holds `until` or the peer ends the session.
    std::string receivePlain(const std::string& until, int* records = nullptr) {
        std::string plain;
        for (;;) {
            // Each DecryptMessage decrypts the first record of input_ in place. b[1] then holds
            // the plaintext and b[3] any bytes of later records. SEC_E_INCOMPLETE_MESSAGE leaves
            // input_ whole, so the next read appends the rest of the record.
            while (!input_.empty()) {
                SecBuffer b[4] = {{static_cast<ULONG>(input_.size()), SECBUFFER_DATA, input_.data()},
                                  {0, SECBUFFER_EMPTY, nullptr},
                                  {0, SECBUFFER_EMPTY, nullptr},
                                  {0, SECBUFFER_EMPTY, nullptr}};
                SecBufferDesc d{SECBUFFER_VERSION, 4, b};
                SECURITY_STATUS s = t_->DecryptMessage(&ctx_, &d, 0, nullptr);
                if (s == SEC_E_INCOMPLETE_MESSAGE) break;
                // The peer closed the session, so the plaintext gathered so far is the result.
                if (s == SEC_I_CONTEXT_EXPIRED) return plain;
                EXPECT_EQ(s, SEC_E_OK);
                if (s != SEC_E_OK) return plain;
                if (records) ++*records;
                plain.append(static_cast<char*>(b[1].pvBuffer), b[1].cbBuffer);
                // Builds a new string from the extra bytes before assigning it, because pvBuffer
                // points into input_ itself.
                input_ = b[3].BufferType == SECBUFFER_EXTRA ? std::string(static_cast<char*>(b[3].pvBuffer), b[3].cbBuffer)
                                                            : std::string();
            }
            // An empty until means reading goes on until the peer closes or 5 seconds pass without
            // data.
            if (!until.empty() && plain.find(until) != std::string::npos) return plain;
            if (!readSome(fd_, input_)) return plain;
        }
    }

    // The negotiated protocol bits as decimal text, or "" when the query fails. Tests compare it
    // with std::to_string of an SP_PROT constant.
    std::string connectionText() {
        SecPkgContext_ConnectionInfo info{};
        if (t_->QueryContextAttributesA(&ctx_, SECPKG_ATTR_CONNECTION_INFO, &info) != SEC_E_OK) return "";
        return std::to_string(info.dwProtocol);
    }

    // Returns nullptr if the query fails. The tests free each returned context with
    // CertFreeCertificateContext.
    PCCERT_CONTEXT remoteCertificate() {
        PCCERT_CONTEXT c = nullptr;
        t_->QueryContextAttributesA(&ctx_, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &c);
        return c;
    }

    // After the SCHANNEL_SHUTDOWN token is applied, one more step with no input produces the
    // closing message, and step sends it.
    void shutdown() {
        DWORD kind = SCHANNEL_SHUTDOWN;
        SecBuffer b{sizeof kind, SECBUFFER_TOKEN, &kind};
        SecBufferDesc d{SECBUFFER_VERSION, 1, &b};
        ASSERT_EQ(t_->ApplyControlToken(&ctx_, &d), SEC_E_OK);
        ASSERT_EQ(step(nullptr, nullptr), SEC_E_OK);
    }

    SECURITY_STATUS acquired() const { return acquired_; }

private:
    // The second input buffer is an empty slot in which the provider reports unconsumed bytes as
    // SECBUFFER_EXTRA. Any output token is sent to the server right away and then released with
    // FreeContextBuffer.
    SECURITY_STATUS step(std::string* input, const char* target) {
        SecBuffer inBuffers[2] = {{0, SECBUFFER_TOKEN, nullptr}, {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc in{SECBUFFER_VERSION, 2, inBuffers};
        if (input) {
            inBuffers[0].cbBuffer = static_cast<ULONG>(input->size());
            inBuffers[0].pvBuffer = input->data();
        }
        SecBuffer outBuffer{0, SECBUFFER_TOKEN, nullptr};
        SecBufferDesc out{SECBUFFER_VERSION, 1, &outBuffer};
        ULONG attributes = 0;
        SECURITY_STATUS s = t_->InitializeSecurityContextA(&cred_, haveContext_ ? &ctx_ : nullptr, const_cast<LPSTR>(target),
                                                           kRequirements, 0, SECURITY_NATIVE_DREP, input ? &in : nullptr, 0,
                                                           &ctx_, &out, &attributes, nullptr);
        // Set after the first call whatever its status, so later calls continue the same ctx_ and
        // the destructor deletes it.
        haveContext_ = true;
        if (outBuffer.cbBuffer && outBuffer.pvBuffer) sendAll(fd_, outBuffer.pvBuffer, outBuffer.cbBuffer);
        if (outBuffer.pvBuffer) t_->FreeContextBuffer(outBuffer.pvBuffer);
        // After SEC_E_INCOMPLETE_MESSAGE the input is kept whole so more bytes can be appended.
        // Otherwise it becomes the extra bytes, or empty.
        if (input && s != SEC_E_INCOMPLETE_MESSAGE) {
            *input = inBuffers[1].BufferType == SECBUFFER_EXTRA
                         ? std::string(static_cast<char*>(inBuffers[1].pvBuffer), inBuffers[1].cbBuffer)
                         : std::string();
        }
        return s;
    }

    // Function table from InitSecurityInterfaceA; every provider call in Client goes through it.
    SecurityFunctionTableA* t_;
    CredHandle cred_{};
    CtxtHandle ctx_{};
    bool haveContext_ = false;
    SECURITY_STATUS acquired_;
    int fd_ = -1;
    // Received bytes not yet consumed. handshake and receivePlain share it, so application data
    // that arrives with the last handshake message is still decrypted.
    std::string input_;
    // Filled only by a successful handshake.
    SecPkgContext_StreamSizes sizes_{};
};

// The client certificate with its key, imported from its PFX data.
HCERTSTORE importClientPfx() {
    // Returns the imported store, whose first certificate the tests use as the client credential.
    std::string pfx = fixtures::TestCertificates::instance().pfx(CertKind::Client);
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(pfx.size()), reinterpret_cast<BYTE*>(pfx.data())};
    std::u16string password;
    // Widens each byte to a char16_t, which gives the right UTF-16 password only for ASCII text.
    for (const char* p = fixtures::TestCertificates::kPfxPassword; *p; ++p) password += static_cast<char16_t>(*p);
    return PFXImportCertStore(&blob, password.c_str(), CRYPT_EXPORTABLE);
}

// Default protocol bits negotiate TLS 1.3. One request gets its answer, and the peer certificate
// is byte-for-byte the server's DER. The session then ends with shutdown.
TEST(Sspi, HandshakeRequestAndAnswerOverTls13) {
    HttpsServer server;
    server.enqueue(Answer::ok("hello over tls"));
    Client client;
    ASSERT_EQ(client.acquired(), SEC_E_OK);
    ASSERT_EQ(client.handshake(server.port(), "localhost"), SEC_E_OK);
    EXPECT_EQ(client.connectionText(), std::to_string(SP_PROT_TLS1_3_CLIENT));
    client.sendPlain("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_NE(client.receivePlain("hello over tls").find("hello over tls"), std::string::npos);
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.request(0).target, "/");

    PCCERT_CONTEXT peer = client.remoteCertificate();
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(peer->pbCertEncoded), peer->cbCertEncoded),
              fixtures::TestCertificates::instance().der(CertKind::Server));
    CertFreeCertificateContext(peer);
    client.shutdown();
}

// Each case pairs client protocol bits with a cap on the server's version. A case expected to fail
// counts as passing whether credentials are refused or the handshake fails. The 255 mask against a
// TLS 1.2 server is expected to settle on TLS 1.2.
TEST(Sspi, ProtocolBitsChooseTheVersion) {
    struct Case {
        DWORD bits;
        TlsVersion serverMax;
        bool succeeds;
        DWORD protocol;
    } cases[] = {
        {SP_PROT_TLS1_2_CLIENT, TlsVersion::Default, true, SP_PROT_TLS1_2_CLIENT},
        {SP_PROT_TLS1_3_CLIENT, TlsVersion::Tls1_2, false, 0},
        {255, TlsVersion::Tls1_2, true, SP_PROT_TLS1_2_CLIENT},
        {SP_PROT_SSL3 | SP_PROT_SSL2, TlsVersion::Default, false, 0},
    };
    for (const auto& c : cases) {
        TlsOptions options;
        options.maxVersion = c.serverMax;
        HttpsServer server(options);
        Client client(c.bits);
        if (client.acquired() != SEC_E_OK) {
            EXPECT_FALSE(c.succeeds) << c.bits;
            continue;
        }
        SECURITY_STATUS s = client.handshake(server.port(), "localhost");
        EXPECT_EQ(s == SEC_E_OK, c.succeeds) << std::hex << c.bits << " " << s;
        if (c.succeeds) {
            EXPECT_EQ(client.connectionText(), std::to_string(c.protocol));
        }
    }
}

// The 40005-byte body is a repeating alphabet ending in "<end>". The server's answer is split at
// offsets 3, 17 and 20000. TLS records carry at most 16384 plaintext bytes, so the body needs at
// least 3 records. The request also spans several records, and the server must see all 20000 body
// bytes.
TEST(Sspi, RecordsSplitAcrossReadsAndSeveralInOneRead) {
    HttpsServer server;
    std::string body(40000, 'x');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
    body += "<end>";
    server.enqueue(Answer::ok(body).splitAt({3, 17, 20000}));
    Client client;
    ASSERT_EQ(client.handshake(server.port(), "127.0.0.1"), SEC_E_OK);
    std::string request = "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 20000\r\n\r\n" + std::string(20000, 'p');
    client.sendPlain(request);
    int records = 0;
    std::string got = client.receivePlain("<end>", &records);
    EXPECT_NE(got.find(body), std::string::npos);
    EXPECT_GE(records, 3);
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.request(0).body.size(), 20000u);
}

// A server that only requests a certificate is met anonymously first, then a server that requires
// one is given the PFX certificate.
TEST(Sspi, ClientCertificateFromTheStoreOrAskedFor) {
    TlsOptions options;
    options.clientCertificate = fixtures::ClientCertificate::Request;
    {
        HttpsServer server(options);
        server.enqueue(Answer::ok("anonymous"));
        Client client;
        std::vector<SECURITY_STATUS> seen;
        ASSERT_EQ(client.handshake(server.port(), "localhost", &seen), SEC_E_OK);
        // Without a certificate the provider reports SEC_I_INCOMPLETE_CREDENTIALS at least once,
        // and the handshake still completes. The server then records an empty subject.
        EXPECT_NE(std::find(seen.begin(), seen.end(), SEC_I_INCOMPLETE_CREDENTIALS), seen.end());
        client.sendPlain("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n");
        client.receivePlain("anonymous");
        ASSERT_TRUE(server.waitForRequests(1));
        EXPECT_EQ(server.connections()[0].clientSubject, "");
    }
    // Second phase: the first certificate of the imported PFX store becomes the credential, and
    // the server must see its subject.
    HCERTSTORE store = importClientPfx();
    PCCERT_CONTEXT cert = CertEnumCertificatesInStore(store, nullptr);
    options.clientCertificate = fixtures::ClientCertificate::Require;
    HttpsServer server(options);
    server.enqueue(Answer::ok("known"));
    Client client(0, cert);
    ASSERT_EQ(client.handshake(server.port(), "localhost"), SEC_E_OK);
    client.sendPlain("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_NE(client.receivePlain("known").find("known"), std::string::npos);
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.connections()[0].clientSubject, fixtures::TestCertificates::instance().subject(CertKind::Client));
    CertFreeCertificateContext(cert);
    CertCloseStore(store, 0);
}

// The chain's verdict for the server's certificate of a connection, named localhost.
DWORD verdictFor(PCCERT_CONTEXT peer) {
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!CertGetCertificateChain(nullptr, peer, nullptr, peer->hCertStore, nullptr, 0, nullptr, &chain)) return ~0u;
    WCHAR host[] = u"localhost";
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA extra{sizeof extra, AUTHTYPE_SERVER, 0, host};
    CERT_CHAIN_POLICY_PARA para{sizeof para, 0, &extra};
    CERT_CHAIN_POLICY_STATUS status{sizeof status, 0, 0, 0, nullptr};
    const BOOL ok = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &para, &status);
    CertFreeCertificateChain(chain);
    return ok ? status.dwError : ~0u;
}

// Two queries of the same context must both yield contexts for which crypt32::certificateX509
// gives the same value, and whose bytes are the server's DER.
TEST(Sspi, TheServersCertificateIsHandedOverAsTheHandshakeParsedIt) {
    HttpsServer server;
    Client client;
    ASSERT_EQ(client.handshake(server.port(), "localhost"), SEC_E_OK);
    PCCERT_CONTEXT first = client.remoteCertificate();
    PCCERT_CONTEXT second = client.remoteCertificate();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(crypt32::certificateX509(first), crypt32::certificateX509(second));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(second->pbCertEncoded), second->cbCertEncoded),
              fixtures::TestCertificates::instance().der(CertKind::Server));
    CertFreeCertificateContext(first);
    CertFreeCertificateContext(second);
}

// Trust goes off, on, off. Each pass uses a fresh Client, so a root added or removed by another
// process shows up on the next connection. An untrusted root gives CERT_E_CHAINING. The trust is
// taken away again right after the trusted pass.
TEST(Sspi, TheNextConnectionSeesRootsThatAnotherProcessChanged) {
    HttpsServer server;
    for (bool trusted : {false, true, false}) {
        if (trusted) {
            ASSERT_TRUE(fixtures::trustTestCaInAnotherProcess(true));
        }
        Client client;
        ASSERT_EQ(client.handshake(server.port(), "localhost"), SEC_E_OK);
        PCCERT_CONTEXT peer = client.remoteCertificate();
        ASSERT_NE(peer, nullptr);
        EXPECT_EQ(verdictFor(peer), trusted ? 0u : CERT_E_CHAINING);
        CertFreeCertificateContext(peer);
        if (trusted) {
            ASSERT_TRUE(fixtures::trustTestCaInAnotherProcess(false));
        }
    }
}

// Connections of several threads at once, some with a client certificate and some without,
// against a server that asks for one: each presents what its credentials hold and gets the
// right verdict on the server.
TEST(Sspi, ConnectionsOnSeveralThreadsAtOnce) {
    // The test CA is trusted for this test, so every connection should get verdict 0.
    ASSERT_TRUE(fixtures::trustTestCaInAnotherProcess(true));
    HCERTSTORE store = importClientPfx();
    ASSERT_NE(store, nullptr);
    PCCERT_CONTEXT cert = CertEnumCertificatesInStore(store, nullptr);
    TlsOptions options;
    options.clientCertificate = fixtures::ClientCertificate::Request;
    HttpsServer server(options);
    constexpr int kThreads = 4, kEach = 4;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Odd-numbered threads use the certificate. With 4 threads of 4 connections each,
                // 8 of the 16 connections carry it, which is kThreads * kEach / 2.
                Client client(0, t % 2 ? cert : nullptr);
                if (client.handshake(server.port(), "localhost") != SEC_E_OK) {
                    wrong.fetch_add(1);
                    continue;
                }
                PCCERT_CONTEXT peer = client.remoteCertificate();
                if (!peer || verdictFor(peer) != 0) wrong.fetch_add(1);
                CertFreeCertificateContext(peer);
                // The server learns of the certificate once a request follows the handshake.
                client.sendPlain("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n");
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    ASSERT_TRUE(server.waitForRequests(kThreads * kEach));
    int withCertificate = 0;
    for (const auto& c : server.connections())
        withCertificate += c.clientSubject == fixtures::TestCertificates::instance().subject(CertKind::Client) ? 1 : 0;
    EXPECT_EQ(withCertificate, kThreads * kEach / 2);
    CertFreeCertificateContext(cert);
    CertCloseStore(store, 0);
}

// Credentials are made afresh from the key container as it is when they are acquired: a key
// that another process replaced is seen by the next credentials.
TEST(Sspi, CredentialsTakeTheKeyContainerAsItIsNow) {
    // Reads the certificate's key container name, narrowed byte by byte, to find its PEM file
    // under PLATFORM_STATE_DIR/keys/user. A copy is kept first so the original key can be
    // restored.
    HCERTSTORE store = importClientPfx();
    PCCERT_CONTEXT cert = CertEnumCertificatesInStore(store, nullptr);
    ASSERT_NE(cert, nullptr);
    DWORD size = 0;
    // The first call with a null buffer only returns the size that the second call needs.
    ASSERT_TRUE(CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size));
    std::vector<BYTE> buffer(size);
    ASSERT_TRUE(CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size));
    std::string container;
    for (const WCHAR* c = reinterpret_cast<CRYPT_KEY_PROV_INFO*>(buffer.data())->pwszContainerName; *c; ++c)
        container += static_cast<char>(*c);
    const std::filesystem::path file =
        std::filesystem::path(std::getenv("PLATFORM_STATE_DIR")) / "keys/user" / (container + ".pem");
    const std::filesystem::path kept = file.string() + ".kept";
    std::filesystem::copy_file(file, kept);
    EXPECT_EQ(Client(0, cert).acquired(), SEC_E_OK);
    // Another process writes another key in its place, as a new file renamed over the old one.
    const std::filesystem::path other = file.string() + ".other";
    std::ofstream(other) << fixtures::TestCertificates::instance().keyPem(CertKind::Server);
    // The rename replaces the file in one step, as a writer in another process would. The next
    // credentials hold the server's key, which does not match the client certificate, so
    // acquisition gives SEC_E_UNKNOWN_CREDENTIALS. Renaming the kept copy back restores the
    // original key, and acquisition succeeds again.
    std::filesystem::rename(other, file);
    EXPECT_EQ(Client(0, cert).acquired(), SEC_E_UNKNOWN_CREDENTIALS);
    std::filesystem::rename(kept, file);
    EXPECT_EQ(Client(0, cert).acquired(), SEC_E_OK);
    CertFreeCertificateContext(cert);
    CertCloseStore(store, 0);
}

}  // namespace
