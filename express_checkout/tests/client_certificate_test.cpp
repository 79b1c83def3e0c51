#include "express_checkout/client_certificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <filesystem>
#include <fstream>

#include "express_checkout/checkout_engine.h"
#include "express_checkout/tests/checkout_test.h"
#include "testing/http_server.h"
#include "testing/trusted_ca.h"

using namespace express_checkout;
using checkout_test::envelope;
using checkout_test::rsaKeyPem;
using checkout_test::str;
using fixtures::Answer;
using fixtures::CertKind;
using fixtures::HttpsServer;
using fixtures::TestCertificates;

namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

InlineString99 buffer(const std::string& s) {
    InlineString99 b;
    b.assign(s.size(), s.data());
    return b;
}

// The temporary key containers of PEM imports left behind.
int pemContainers() {
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) return -1;
    int count = 0;
    char name[256];
    DWORD length = sizeof name;
    for (DWORD flags = CRYPT_FIRST; CryptGetProvParam(provider, PP_ENUMCONTAINERS, reinterpret_cast<BYTE*>(name),
                                                      &length, flags);
         flags = CRYPT_NEXT, length = sizeof name) {
        if (std::string(name).rfind("pem_key_", 0) == 0) ++count;
    }
    CryptReleaseContext(provider, 0);
    return count;
}

TEST(CheckoutPemBlocks, ExtractTakesTheLabelledBlock) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"after another block", "-----BEGIN RSA PRIVATE KEY-----\nWFla\n-----END RSA PRIVATE KEY-----\n"
                                "-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----\n",
         "ABC"},
        {"carriage returns alone", "-----BEGIN CERTIFICATE-----\rQUJD\r-----END CERTIFICATE-----", "ABC"},
        {"no label: all of it", "QUJD", "ABC"},
        {"DER kept whole", bytes({0x30, 0x82, 0x01, 0x0A}), bytes({0x30, 0x82, 0x01, 0x0A})},
    };
    for (const Case& c : cases) {
        InlineString99 out;
        ASSERT_EQ(extractPemBlock("CERTIFICATE", c.input.data(), static_cast<int>(c.input.size()), out), 0) << c.name;
        EXPECT_EQ(str(out), c.expected) << c.name;
    }
}

TEST(CheckoutDer, ElementsAndTheirFailures) {
    InlineString99 seq = buffer(bytes({0x30, 0x0A, 0x02, 0x01, 0x05, 0x02, 0x02, 0x00, 0xFF, 0x02, 0x01, 0xFF}));
    ASSERT_EQ(derEnterSequence(seq), 0);
    int value = 0;
    ASSERT_EQ(derReadIntegerValue(seq, 0, value), 0);
    EXPECT_EQ(value, 5);
    InlineString99 number;
    ASSERT_EQ(derReadInteger(seq, 1, number), 0);
    EXPECT_EQ(str(number), bytes({0x00, 0xFF}));
    ASSERT_EQ(derReadIntegerValue(seq, 1, value), 0);
    EXPECT_EQ(value, 255);
    ASSERT_EQ(derReadIntegerValue(seq, 2, value), 0);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(derReadInteger(seq, 3, number), kDerNoElement);

    struct Case {
        const char* name;
        std::string der;
        int code;
    };
    const Case cases[] = {
        {"high tag number", bytes({0x1F, 0x01, 0x00}), kDerMalformed},
        {"no length bytes", bytes({0x30, 0x80, 0x00}), kDerMalformed},
        {"five length bytes", bytes({0x30, 0x85, 0, 0, 0, 0, 1, 0}), kDerMalformed},
        {"content past the end", bytes({0x02, 0x05, 0x01}), kDerMalformed},
        {"empty", "", kDerNoElement},
        {"wide integer", bytes({0x02, 0x05, 0x01, 0, 0, 0, 0}), kDerMalformed},
    };
    for (const Case& c : cases) {
        InlineString99 b = buffer(c.der);
        EXPECT_EQ(derReadIntegerValue(b, 0, value), c.code) << c.name;
    }
}

class CheckoutClientCertificates : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixtures::trustTestCa());
        engine.setTimeout(10);
        engine.OrderTotal.assignCString("1.00");
        engine.ReturnURL.assignCString("r");
        engine.CancelURL.assignCString("c");
    }

    // A call against a server that requires a client certificate from the test CA.
    void expectClientSeen() {
        HttpsServer server({.clientCertificate = fixtures::ClientCertificate::Require});
        server.enqueue(Answer::ok(envelope("<SetExpressCheckoutResponse/>")));
        engine.Endpoint.assignCString(server.url("/2.0/", "localhost").c_str());
        ASSERT_EQ(engine.setCheckout(), 0) << str(engine.lastError);
        EXPECT_EQ(server.connections().at(0).clientSubject, TestCertificates::instance().subject(CertKind::Client));
    }

    CheckoutEngine engine;
};

TEST_F(CheckoutClientCertificates, PemTextWithBothBlocks) {
    const std::string pem =
        "Bag Attributes\n" + rsaKeyPem(CertKind::Client) + TestCertificates::instance().pem(CertKind::Client);
    engine.setCertStoreType(sstPEMKey);
    ASSERT_EQ(engine.setCertStore(pem.data(), static_cast<int>(pem.size())), 0);
    ASSERT_EQ(engine.setCertSubject("anything"), 0) << str(engine.lastError);
    ASSERT_NE(engine.tls.clientCertificate, nullptr);
    EXPECT_NE(str(engine.tls.SSLCertSubject).find("Fixture"), std::string::npos) << str(engine.tls.SSLCertSubject);
    EXPECT_NE(engine.tls.openedStore, nullptr);
    EXPECT_EQ(pemContainers(), 0);
    expectClientSeen();
}

TEST_F(CheckoutClientCertificates, PemFileAndPfxFile) {
    const auto dir = std::filesystem::temp_directory_path() / ("pem-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string pemFile = (dir / "client.pem").string();
    std::ofstream(pemFile) << TestCertificates::instance().pem(CertKind::Client) << rsaKeyPem(CertKind::Client);
    engine.setCertStoreType(sstPEMKey);
    engine.setCertStore(pemFile.data(), static_cast<int>(pemFile.size()));
    ASSERT_EQ(engine.setCertSubject("*"), 0) << str(engine.lastError);
    expectClientSeen();

    const std::string pfx = TestCertificates::instance().files(CertKind::Client).pfx.string();
    engine.setCertStoreType(payment_core::sstPFXFile);
    engine.tls.setCertStorePassword(TestCertificates::kPfxPassword);
    engine.setCertStore(pfx.data(), static_cast<int>(pfx.size()));
    ASSERT_EQ(engine.setCertSubject("*"), 0) << str(engine.lastError);
    expectClientSeen();
    std::filesystem::remove_all(dir);
}

// A self-signed certificate and its PKCS #1 key, of the given key size.
std::string selfSignedPem(int bits) {
    EVP_PKEY* key = EVP_RSA_gen(static_cast<unsigned>(bits));
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("odd key"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    X509_sign(cert, key, EVP_sha256());
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    PEM_write_bio_PrivateKey_traditional(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(n));
    BIO_free(bio);
    X509_free(cert);
    EVP_PKEY_free(key);
    return pem;
}

// Keys whose size is no multiple of 512 bits keep their own length in the key blob, and a key
// whose PFX data outgrows 3000 bytes still goes through.
TEST_F(CheckoutClientCertificates, KeysOfEverySize) {
    for (int bits : {768, 1280, 3072}) {
        const std::string pem = selfSignedPem(bits);
        engine.setCertStoreType(sstPEMKey);
        ASSERT_EQ(engine.setCertStore(pem.data(), static_cast<int>(pem.size())), 0);
        EXPECT_EQ(engine.setCertSubject("*"), 0) << bits << ": " << str(engine.lastError);
        EXPECT_NE(engine.tls.clientCertificate, nullptr) << bits;
        EXPECT_EQ(str(engine.tls.SSLCertSubject), "CN=odd key") << bits;
    }
}

TEST_F(CheckoutClientCertificates, PemFailures) {
    struct Case {
        const char* name;
        std::string store;
        const char* text;
    };
    const std::string certOnly = TestCertificates::instance().pem(CertKind::Client);
    const Case cases[] = {
        {"missing file", "/nonexistent/client.pem", "The certificate store could not be opened (0x"},
        {"no key block", certOnly, "The certificate store could not be opened (0x"},
        {"no certificate", "-----BEGIN RSA PRIVATE KEY-----\n!!\n-----END RSA PRIVATE KEY-----\n",
         "The certificate could not be decoded (error 0x"},
        {"key of another certificate", rsaKeyPem(CertKind::Server) + certOnly, "Can't export certificate"},
    };
    for (const Case& c : cases) {
        engine.setCertStoreType(sstPEMKey);
        engine.tls.SSLCertStore.assign(c.store.size(), c.store.data());
        EXPECT_EQ(engine.setCertSubject("*"), payment_core::kCertStoreNotOpened) << c.name;
        EXPECT_EQ(str(engine.lastError).rfind(c.text, 0), 0u) << c.name << ": " << str(engine.lastError);
        EXPECT_EQ(engine.tls.clientCertificate, nullptr) << c.name;
        EXPECT_EQ(pemContainers(), 0) << c.name;
    }
}

}  // namespace
