/*
 * Exercises the crypt32 layer end to end: encoding and parsing names, finding certificates in
 * PFX-imported, memory and per-user system stores, key containers, SSL chain policy verdicts, and
 * the file-backed stores kept under PLATFORM_STATE_DIR. Helpers at the top turn fixture
 * certificates into contexts and stores. policyStatus builds a chain and runs the SSL policy on
 * it, returning the error code that the table-driven and threaded tests compare. Later tests make
 * throwaway certificates with OpenSSL, fork processes that write one store at once, cap file sizes
 * with RLIMIT_FSIZE, and edit store and key files by hand to check how damaged reads and failed
 * writes behave. Forked children report back through their exit status, which the parent reads
 * with waitpid.
 */
#include "crypt32/bridge.h"
#include "crypt32/crypt32.h"

#include "testing/certificates.h"
#include "testing/locales.h"
#include "testing/trusted_ca.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using fixtures::CertKind;
using fixtures::TestCertificates;

namespace {

// Shorthand for the shared fixture set; every helper below reads its DER, PFX, key and PEM data
// from this one instance.
const TestCertificates& certs() { return TestCertificates::instance(); }

// Parses the fixture's DER into a new context that the caller must free with
// CertFreeCertificateContext.
PCCERT_CONTEXT contextOf(CertKind kind) {
    std::string der = certs().der(kind);
    return CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                        static_cast<DWORD>(der.size()));
}

// Widens byte by byte, one char16_t per char, so only ASCII input maps to the matching UTF-16
// text.
std::u16string wide(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

// Imports the fixture's PFX with the fixture password; the default flag asks for exportable keys.
// Returns a store the caller closes, or null when the import fails, as with a wrong password or a
// write that cannot be made.
HCERTSTORE importPfx(CertKind kind, DWORD flags = CRYPT_EXPORTABLE) {
    std::string pfx = certs().pfx(kind);
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(pfx.size()), reinterpret_cast<BYTE*>(pfx.data())};
    return PFXImportCertStore(&blob, wide(TestCertificates::kPfxPassword).c_str(), flags);
}

// Formats into a fixed 1000-byte buffer; CertNameToStrA cuts longer output to the buffer, as the
// 6-byte case in the first test shows.
std::string subjectText(PCCERT_CONTEXT c, DWORD type = CERT_X500_NAME_STR | CERT_NAME_STR_NO_PLUS_FLAG) {
    char buf[1000];
    CertNameToStrA(X509_ASN_ENCODING, &c->pCertInfo->Subject, type, buf, sizeof buf);
    return buf;
}

// Adds the fixture CA to the current user's ROOT store, keeping any copy already there, so chains
// ending at it count as trusted. The ASSERT_* macros here return only from this helper, so the
// calling test keeps running after a failure.
void trustCa() {
    HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "ROOT");
    ASSERT_NE(root, nullptr);
    PCCERT_CONTEXT ca = contextOf(CertKind::Ca);
    ASSERT_TRUE(CertAddCertificateContextToStore(root, ca, CERT_STORE_ADD_USE_EXISTING, nullptr));
    CertFreeCertificateContext(ca);
    CertCloseStore(root, 0);
}

// Builds a chain with the context's own store as the extra store, then runs the SSL server policy
// with host and checks. It returns the policy's dwError: 0 when accepted, otherwise the CERT_E_*
// code.
DWORD policyStatus(PCCERT_CONTEXT cert, const char16_t* host, DWORD checks) {
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    EXPECT_TRUE(CertGetCertificateChain(nullptr, cert, nullptr, cert->hCertStore, nullptr, 0, nullptr, &chain));
    // The host field is a non-const pointer, so the const_cast lets the table's u"" literals be
    // passed in; a null host is passed through as is.
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA extra{sizeof extra, AUTHTYPE_SERVER, checks, const_cast<WCHAR*>(host)};
    CERT_CHAIN_POLICY_PARA para{sizeof para, 0, &extra};
    CERT_CHAIN_POLICY_STATUS status{sizeof status, 0, 0, 0, nullptr};
    EXPECT_TRUE(CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &para, &status));
    CertFreeCertificateChain(chain);
    return status.dwError;
}

TEST(Crypt32, NamesFormatAndParseInEncodedOrder) {
    BYTE encoded[512];
    DWORD length = sizeof encoded;
    LPCSTR error = nullptr;
    // Quoting keeps the comma inside the O value. The name parses in C, O, CN order and must
    // format back in that same order.
    ASSERT_TRUE(CertStrToNameA(X509_ASN_ENCODING, "C=US, O=\"Shop, Inc.\", CN=pay.example", CERT_OID_NAME_STR,
                               nullptr, encoded, &length, &error));
    CERT_NAME_BLOB blob{length, encoded};
    char text[200];
    DWORD n = CertNameToStrA(X509_ASN_ENCODING, &blob, CERT_X500_NAME_STR, text, sizeof text);
    EXPECT_STREQ(text, "C=US, O=\"Shop, Inc.\", CN=pay.example");
    // The count includes the terminating NUL. The name above is 36 characters long, so n is 37.
    EXPECT_EQ(n, std::strlen(text) + 1);
    // With a null buffer and zero size the call only measures, returning the same 37.
    EXPECT_EQ(CertNameToStrA(X509_ASN_ENCODING, &blob, CERT_X500_NAME_STR, nullptr, 0), n);
    CertNameToStrA(X509_ASN_ENCODING, &blob, CERT_OID_NAME_STR | CERT_NAME_STR_SEMICOLON_FLAG, text, sizeof text);
    EXPECT_STREQ(text, "2.5.4.6=US; 2.5.4.10=\"Shop, Inc.\"; 2.5.4.3=pay.example");
    // A 6-byte buffer holds five characters and the NUL, so the output is cut to "C=US,".
    CertNameToStrA(X509_ASN_ENCODING, &blob, CERT_X500_NAME_STR, text, 6);
    EXPECT_STREQ(text, "C=US,");

    // The first parse shrank the in-out length to the encoded size, so it must be reset before the
    // buffer is reused.
    length = sizeof encoded;
    // An unknown key makes the whole parse fail. The error pointer is left at the bad component
    // inside the input string.
    EXPECT_FALSE(CertStrToNameA(X509_ASN_ENCODING, "CN=ok, NOPE=x", CERT_X500_NAME_STR, nullptr, encoded, &length, &error));
    EXPECT_EQ(GetLastError(), CRYPT_E_INVALID_X500_STRING);
    EXPECT_STREQ(error, "NOPE=x");
}

TEST(Crypt32, FindsBySubjectExactlyByTextAndByPart) {
    HCERTSTORE store = importPfx(CertKind::Server);
    ASSERT_NE(store, nullptr);
    PCCERT_CONTEXT any = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_ANY, nullptr, nullptr);
    ASSERT_NE(any, nullptr);
    std::string subject = subjectText(any);
    EXPECT_NE(subject.find("CN=localhost"), std::string::npos);

    BYTE encoded[512];
    DWORD length = sizeof encoded;
    // Turns the formatted subject back into its encoding so CERT_FIND_SUBJECT_NAME can match it by
    // exact bytes.
    ASSERT_TRUE(CertStrToNameA(X509_ASN_ENCODING, subject.c_str(), CERT_OID_NAME_STR, nullptr, encoded, &length, nullptr));
    CERT_NAME_BLOB name{length, encoded};
    PCCERT_CONTEXT exact = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_NAME, &name, nullptr);
    ASSERT_NE(exact, nullptr);
    EXPECT_EQ(exact->cbCertEncoded, any->cbCertEncoded);

    // CERT_FIND_SUBJECT_STR_A matches a part of the subject regardless of case, so "LOCALHOST"
    // finds CN=localhost.
    PCCERT_CONTEXT part = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_A, "LOCALHOST", nullptr);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_A, "nowhere", nullptr), nullptr);
    // A miss returns null and sets CRYPT_E_NOT_FOUND as the last error.
    EXPECT_EQ(GetLastError(), CRYPT_E_NOT_FOUND);

    // Enumeration frees the previous context and walks the store in order: the leaf, then the CA.
    PCCERT_CONTEXT second = CertEnumCertificatesInStore(store, CertDuplicateCertificateContext(any));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(subjectText(second).find("Fixture"), std::string::npos);
    // Passing second as the previous context frees it, and the end of the store returns null, so
    // second needs no separate free.
    EXPECT_EQ(CertEnumCertificatesInStore(store, second), nullptr);
    // any was duplicated before enumeration consumed it, so its own reference is still held and is
    // freed here together with the two find results.
    for (PCCERT_CONTEXT c : {any, exact, part}) CertFreeCertificateContext(c);
    CertCloseStore(store, 0);
}

TEST(Crypt32, PfxKeysLiveInContainersUntilTheirKeySetIsDeleted) {
    // The test starts with no key containers; the import below must create exactly one.
    EXPECT_TRUE(crypt32::keyContainers(false).empty());
    HCERTSTORE store = importPfx(CertKind::Client);
    ASSERT_NE(store, nullptr);
    PCCERT_CONTEXT cert = CertEnumCertificatesInStore(store, nullptr);
    ASSERT_NE(cert, nullptr);
    DWORD size = 0;
    // The first call, with a null buffer, reports the size of the CRYPT_KEY_PROV_INFO including
    // its trailing strings; the second call fills it.
    ASSERT_TRUE(CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size));
    std::vector<BYTE> buf(size);
    ASSERT_TRUE(CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, buf.data(), &size));
    // The string pointers inside info point into buf, so buf must outlive their use in the acquire
    // call below.
    auto* info = reinterpret_cast<CRYPT_KEY_PROV_INFO*>(buf.data());
    ASSERT_EQ(crypt32::keyContainers(false).size(), 1u);

    // certificatePrivateKey loads the key from the container that the property names, and that key
    // must equal the fixture's key.
    EVP_PKEY* key = crypt32::certificatePrivateKey(cert);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(EVP_PKEY_eq(key, certs().key(CertKind::Client)), 1);
    EVP_PKEY_free(key);

    HCRYPTPROV prov = 0;
    // CRYPT_DELETEKEYSET removes the container named by the certificate's property, after which no
    // containers are listed.
    EXPECT_TRUE(CryptAcquireContextU(&prov, info->pwszContainerName, info->pwszProvName, info->dwProvType,
                                     info->dwFlags | CRYPT_DELETEKEYSET));
    EXPECT_TRUE(crypt32::keyContainers(false).empty());
    // Deleting also frees cert, so it is not freed again afterwards.
    EXPECT_TRUE(CertDeleteCertificateFromStore(cert));
    PCCERT_CONTEXT rest = CertEnumCertificatesInStore(store, nullptr);  // the issuer that came along
    ASSERT_NE(rest, nullptr);
    // Only the issuer is left, so enumerating past it ends the store.
    EXPECT_EQ(CertEnumCertificatesInStore(store, rest), nullptr);
    CertCloseStore(store, 0);

    std::string pfx = certs().pfx(CertKind::Client);
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(pfx.size()), reinterpret_cast<BYTE*>(pfx.data())};
    // A wrong password fails the import, and the failed import must not leave a container behind.
    EXPECT_EQ(PFXImportCertStore(&blob, u"wrong", 0), nullptr);
    EXPECT_TRUE(crypt32::keyContainers(false).empty());
}

// Subjects and store names are found case-blind in ASCII in every locale: in Turkish, 'I' is no
// capital of 'i'.
class Crypt32InLocale : public fixtures::LocaleTest {};

TEST_P(Crypt32InLocale, SubjectsAndStoreNamesFoldInAscii) {
    HCERTSTORE pfx = importPfx(CertKind::Client);
    ASSERT_NE(pfx, nullptr);
    for (const char* part : {"FIXTURE CLIENT", "fixture client", "Fixture Testing"}) {
        SCOPED_TRACE(part);
        PCCERT_CONTEXT found = CertFindCertificateInStore(pfx, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_A, part, nullptr);
        ASSERT_NE(found, nullptr);
        EXPECT_NE(subjectText(found).find("CN=Fixture Client"), std::string::npos);
        CertFreeCertificateContext(found);
    }

    // Without CERT_STORE_OPEN_EXISTING_FLAG the open creates the Invoicing store if it is not
    // there yet.
    HCERTSTORE invoicing = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Invoicing");
    ASSERT_NE(invoicing, nullptr);
    PCCERT_CONTEXT cert = CertEnumCertificatesInStore(pfx, nullptr);
    ASSERT_TRUE(CertAddCertificateContextToStore(invoicing, cert, CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
    CertFreeCertificateContext(cert);
    CertCloseStore(invoicing, 0);
    CertCloseStore(pfx, 0);

    // Reopened under an upper-case name with OPEN_EXISTING; the test expects this to find the
    // store created above as "Invoicing".
    HCERTSTORE again = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0,
                                     CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_OPEN_EXISTING_FLAG, "INVOICING");
    ASSERT_NE(again, nullptr);
    // The lower-case "client" must match the stored CN=Fixture Client.
    PCCERT_CONTEXT kept = CertFindCertificateInStore(again, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_A, "client", nullptr);
    EXPECT_NE(kept, nullptr);
    if (kept) CertFreeCertificateContext(kept);
    CertCloseStore(again, 0);
}

INSTANTIATE_LOCALE_TESTS(Crypt32InLocale);

TEST(Crypt32, SystemStoresPersistAcrossOpens) {
    // OPEN_EXISTING on MY, so the test expects the user's MY store to exist already.
    HCERTSTORE my = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_OPEN_EXISTING_FLAG, "MY");
    ASSERT_NE(my, nullptr);
    HCERTSTORE pfx = importPfx(CertKind::Client);
    PCCERT_CONTEXT cert = CertEnumCertificatesInStore(pfx, nullptr);
    // REPLACE_EXISTING keeps the add from failing when the same certificate is already stored.
    ASSERT_TRUE(CertAddCertificateContextToStore(my, cert, CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
    CertFreeCertificateContext(cert);
    CertCloseStore(pfx, 0);
    CertCloseStore(my, 0);

    // Reopened by a lower-case name through the other API. The certificate and its key property
    // must still be there after the store was closed.
    my = CertOpenSystemStoreA(0, "my");
    PCCERT_CONTEXT found = CertFindCertificateInStore(my, X509_ASN_ENCODING, 0, CERT_FIND_ANY, nullptr, nullptr);
    ASSERT_NE(found, nullptr);
    EVP_PKEY* key = crypt32::certificatePrivateKey(found);
    EXPECT_NE(key, nullptr);
    EVP_PKEY_free(key);
    CertFreeCertificateContext(found);
    CertCloseStore(my, 0);

    // A store that was never made is not created under OPEN_EXISTING.
    EXPECT_EQ(CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_OPEN_EXISTING_FLAG, "Nonesuch"), nullptr);
    // The machine-level MY store is expected to exist as well.
    HCERTSTORE machine = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_OPEN_EXISTING_FLAG, "MY");
    EXPECT_NE(machine, nullptr);
    CertCloseStore(machine, 0);
}

// One row of the SSL policy table: the fixture to check, the host given to the policy (null for
// none), the checks value and the expected dwError.
struct PolicyCase {
    CertKind kind;
    const char16_t* host;
    DWORD checks;
    DWORD expected;
};

// Expected verdicts assume the fixture CA is a trusted root; 0 means accepted. The threaded test
// below reuses this table.
const PolicyCase kPolicyCases[] = {
    {CertKind::Server, u"localhost", 0, 0},
    {CertKind::Server, u"127.0.0.1", 0, 0},
    {CertKind::Server, u"other.host", 0, CERT_E_CN_NO_MATCH},
    {CertKind::WrongName, u"localhost", 0, CERT_E_CN_NO_MATCH},
    {CertKind::WrongName, u"localhost", 0x1000, 0},
    {CertKind::WrongName, nullptr, 0, 0},
    {CertKind::Expired, nullptr, 0x80000000u, CERT_E_EXPIRED},
    {CertKind::Expired, u"localhost", 0x2000, 0},
    {CertKind::SelfSigned, u"localhost", 0, CERT_E_UNTRUSTEDROOT},
    {CertKind::SelfSigned, u"localhost", 0x100, 0},
};

TEST(Crypt32, SslPolicyStatuses) {
    // The rows that expect 0 need the fixture CA as a trusted root, so it is added before any row
    // is checked.
    trustCa();
    for (const auto& c : kPolicyCases) {
        PCCERT_CONTEXT cert = contextOf(c.kind);
        // The fixture's name is streamed into the failure message so a failing row can be
        // identified.
        EXPECT_EQ(policyStatus(cert, c.host, c.checks), c.expected) << TestCertificates::name(c.kind);
        CertFreeCertificateContext(cert);
    }
}

// No CA is trusted and a bare context carries no issuer, so no chain can be built and the verdict
// is CERT_E_CHAINING rather than an untrusted root.
TEST(Crypt32, UntrustedIssuerBreaksTheChain) {
    PCCERT_CONTEXT cert = contextOf(CertKind::Server);
    EXPECT_EQ(policyStatus(cert, u"localhost", 0), CERT_E_CHAINING);
    CertFreeCertificateContext(cert);
}

TEST(Crypt32, AContextKeepsItsStoreOpenForTheChain) {
    HCERTSTORE peer = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    ASSERT_NE(peer, nullptr);
    PCCERT_CONTEXT leaf = nullptr;
    for (CertKind kind : {CertKind::Server, CertKind::Ca}) {
        const std::string der = certs().der(kind);
        ASSERT_TRUE(CertAddEncodedCertificateToStore(peer, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                                     static_cast<DWORD>(der.size()), CERT_STORE_ADD_NEW,
                                                     kind == CertKind::Server ? &leaf : nullptr));
    }
    // The store is closed straight after the adds; the leaf context still refers to it and keeps
    // it open.
    CertCloseStore(peer, 0);
    ASSERT_EQ(leaf->hCertStore, peer);
    int count = 0;
    // Enumerating through the leaf's handle still sees both certificates after the close.
    for (PCCERT_CONTEXT c = nullptr; (c = CertEnumCertificatesInStore(leaf->hCertStore, c));) ++count;
    EXPECT_EQ(count, 2);
    // The issuer comes from the leaf's store: complete, but its root is not trusted.
    EXPECT_EQ(policyStatus(leaf, u"localhost", 0), CERT_E_UNTRUSTEDROOT);

    // Deleting through a duplicate removes the certificate and frees only that duplicate; the leaf
    // context then has no store left.
    PCCERT_CONTEXT copy = CertDuplicateCertificateContext(leaf);
    EXPECT_TRUE(CertDeleteCertificateFromStore(copy));
    EXPECT_EQ(leaf->hCertStore, nullptr);
    // Without its store the issuer is out of reach, so the verdict falls back to CERT_E_CHAINING.
    EXPECT_EQ(policyStatus(leaf, u"localhost", 0), CERT_E_CHAINING);
    CertFreeCertificateContext(leaf);
}

TEST(Crypt32, ChainsSeeRootsThatAnotherProcessAddsAndRemoves) {
    PCCERT_CONTEXT cert = contextOf(CertKind::Server);
    EXPECT_EQ(policyStatus(cert, u"localhost", 0), CERT_E_CHAINING);
    // The helper changes the ROOT store from a separate process, and this process's chains must
    // see the change without reopening anything.
    ASSERT_TRUE(fixtures::trustTestCaInAnotherProcess(true));
    EXPECT_EQ(policyStatus(cert, u"localhost", 0), 0u);
    ASSERT_TRUE(fixtures::trustTestCaInAnotherProcess(false));
    EXPECT_EQ(policyStatus(cert, u"localhost", 0), CERT_E_CHAINING);
    CertFreeCertificateContext(cert);
}

// Distinct self-issued certificates (roots when ca), quick to make: one key signs them all.
std::vector<std::string> makeCertificates(const std::string& prefix, int count, bool ca = false) {
    // One P-256 key, made on the first call and kept for the rest of the process, is both the
    // public key and the signer of every certificate.
    static EVP_PKEY* key = EVP_EC_gen("P-256");
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        X509* x = X509_new();
        // Version field 2 is X.509 v3, which the basic constraints extension requires.
        X509_set_version(x, 2);
        // Serials restart at 1 on each call, so certificates are told apart by their subject,
        // which combines prefix and index.
        ASN1_INTEGER_set(X509_get_serialNumber(x), i + 1);
        const std::string cn = prefix + "-" + std::to_string(i);
        X509_NAME* name = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1,
                                   -1, 0);
        // The issuer equals the subject, which makes each certificate self-issued.
        X509_set_issuer_name(x, name);
        // Valid from 60 seconds before now until 86400 seconds, one day, after.
        X509_gmtime_adj(X509_getm_notBefore(x), -60);
        X509_gmtime_adj(X509_getm_notAfter(x), 86400);
        X509_set_pubkey(x, key);
        if (ca) {
            X509V3_CTX ctx;
            X509V3_set_ctx_nodb(&ctx);
            X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
            // Critical CA:TRUE basic constraints let the certificate act as a root.
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, "critical,CA:TRUE");
            X509_add_ext(x, ext, -1);
            X509_EXTENSION_free(ext);
        }
        X509_sign(x, key, EVP_sha256());
        unsigned char* der = nullptr;
        // i2d_X509 allocates der and returns its length; the bytes are copied into a string and
        // the buffer is freed.
        const int n = i2d_X509(x, &der);
        out.emplace_back(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
        OPENSSL_free(der);
        X509_free(x);
    }
    return out;
}

// Opens the named current-user system store, creating it if needed; the caller closes it.
HCERTSTORE openUserStore(const char* name) {
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, name);
}

// CERT_STORE_ADD_NEW fails when the same certificate is already present, so adding a duplicate
// counts as a failure.
BOOL addEncoded(HCERTSTORE store, const std::string& der) {
    return CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                            static_cast<DWORD>(der.size()), CERT_STORE_ADD_NEW, nullptr);
}

// The encoded certificates of a user store, as a fresh opening of it shows them.
std::multiset<std::string> storeContents(const char* name) {
    std::multiset<std::string> out;
    // A new handle on each call, so the result does not depend on what any handle that is already
    // open holds.
    HCERTSTORE store = openUserStore(name);
    for (PCCERT_CONTEXT c = nullptr; (c = CertEnumCertificatesInStore(store, c));)
        out.emplace(reinterpret_cast<const char*>(c->pbCertEncoded), c->cbCertEncoded);
    CertCloseStore(store, 0);
    return out;
}

// Lists every .tmp file anywhere under PLATFORM_STATE_DIR; tests expect none after a write,
// whether it failed or not. An iterator error is caught through ec and gives an empty list.
std::vector<std::string> leftoverTemporaries() {
    std::vector<std::string> out;
    std::error_code ec;
    const std::filesystem::path state = std::getenv("PLATFORM_STATE_DIR");
    for (const auto& e : std::filesystem::recursive_directory_iterator(state, ec))
        if (e.path().extension() == ".tmp") out.push_back(e.path().string());
    return out;
}

// One process per list, each with the user store open beforehand and all released at the same
// moment to add their certificates; the number of adds the processes were told failed.
int addInProcessesAtOnce(const char* storeName, const std::vector<std::vector<std::string>>& perProcess) {
    int start[2];
    // The pipe is the start gate: children block reading it until the parent closes the write end.
    if (pipe(start) != 0) return -1;
    std::vector<pid_t> children;
    for (const auto& certificates : perProcess) {
        const pid_t pid = fork();
        if (pid == 0) {
            // The child drops its copy of the write end; otherwise the pipe would never reach end
            // of file and its read would block for ever.
            close(start[1]);
            // The store is opened before the gate, so the adds race against handles that were
            // opened earlier.
            HCERTSTORE store = openUserStore(storeName);
            char byte;
            // Retries reads cut short by a signal; end of file releases the child.
            while (read(start[0], &byte, 1) < 0 && errno == EINTR) {
            }
            int failed = 0;
            for (const std::string& der : certificates) failed += addEncoded(store, der) ? 0 : 1;
            CertCloseStore(store, 0);
            // _exit skips the gtest teardown inherited from the parent. The failure count becomes
            // the exit status, of which only the low 8 bits reach the parent.
            _exit(failed);
        }
        // A failed fork is not recorded, and the size check at the end then returns -1.
        if (pid > 0) children.push_back(pid);
    }
    close(start[0]);
    close(start[1]);  // the start signal: every child reads the end of the pipe
    int failed = 0;
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child that did not exit normally counts as 1000 failures, so it cannot pass as a
        // success.
        failed += WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
    }
    return children.size() == perProcess.size() ? failed : -1;
}

TEST(Crypt32, WritersInSeveralProcessesAtOnceKeepEveryAdd) {
    struct Case {
        const char* store;
        int processes, addsEach;
    } cases[] = {{"Shared2", 2, 60}, {"Shared5", 5, 20}};
    for (const Case& c : cases) {
        std::vector<std::vector<std::string>> perProcess;
        for (int p = 0; p < c.processes; ++p)
            perProcess.push_back(makeCertificates(std::string(c.store) + "-writer" + std::to_string(p), c.addsEach));
        // 0 means that every add in every child reported success.
        EXPECT_EQ(addInProcessesAtOnce(c.store, perProcess), 0) << c.store;
        const std::multiset<std::string> kept = storeContents(c.store);
        std::size_t missing = 0;
        for (const auto& certificates : perProcess)
            for (const std::string& der : certificates) missing += kept.count(der) == 1 ? 0 : 1;
        EXPECT_EQ(missing, 0u) << c.store;
        // No extra entries are allowed either: Shared2 must hold exactly 2 × 60 = 120.
        EXPECT_EQ(kept.size(), static_cast<std::size_t>(c.processes * c.addsEach)) << c.store;
    }
    EXPECT_EQ(leftoverTemporaries(), std::vector<std::string>{});
}

TEST(Crypt32, ProcessesTrustingTheirOwnRootsAtOnceKeepBoth) {
    const std::size_t before = storeContents("ROOT").size();  // the system's roots, parsed once here
    const std::vector<std::string> roots = makeCertificates("own root", 30, true);
    // Fifteen rounds, each racing two processes that add one new root apiece: round 0 adds roots 0
    // and 1, round 14 adds roots 28 and 29.
    for (std::size_t round = 0; round < roots.size(); round += 2) {
        ASSERT_EQ(addInProcessesAtOnce("ROOT", {{roots[round]}, {roots[round + 1]}}), 0) << "round " << round / 2;
        const std::multiset<std::string> kept = storeContents("ROOT");
        // Every root from earlier rounds must survive, not only this round's pair.
        for (std::size_t i = 0; i <= round + 1; ++i) ASSERT_EQ(kept.count(roots[i]), 1u) << "round " << round / 2;
        // After the round at index round the store holds before + round + 2 entries, so before +
        // 30 after the last round.
        ASSERT_EQ(kept.size(), before + round + 2) << "round " << round / 2;
    }
}

// A full disk stands in: runs f with writes to files limited to limit bytes, and gives its
// result and the error it left.
template <class F>
auto withFileSizeLimit(std::uintmax_t limit, F f) {
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = static_cast<rlim_t>(limit);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which kills the process by default; ignoring it
    // turns the overflow into a write that fails with EFBIG.
    auto previous = signal(SIGXFSZ, SIG_IGN);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The limit applies to the whole process, so any other file write made while f runs is limited
    // too.
    const auto result = f();
    // Read immediately after f, before the limit and the signal handler are restored.
    const DWORD error = GetLastError();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    return std::pair{result, error};
}

TEST(Crypt32, WritesThatCannotBeMadeAreForgottenAndLeaveNothing) {
    const std::vector<std::string> der = makeCertificates("limited", 3);
    HCERTSTORE store = openUserStore("MY");
    ASSERT_TRUE(addEncoded(store, der[0]));
    const auto file = std::filesystem::path(std::getenv("PLATFORM_STATE_DIR")) / "certificates/user/MY.store";
    // The file may grow by only 16 bytes, less than one certificate's hex line, so der[1] cannot
    // be saved.
    const auto [added, error] = withFileSizeLimit(std::filesystem::file_size(file) + 16, [&] { return addEncoded(store, der[1]); });
    EXPECT_FALSE(added);
    EXPECT_EQ(error, ERROR_WRITE_FAULT);
    EXPECT_EQ(leftoverTemporaries(), std::vector<std::string>{});
    int count = 0;
    for (PCCERT_CONTEXT c = nullptr; (c = CertEnumCertificatesInStore(store, c));) ++count;
    // The handle forgets the failed add as well, so only der[0] is listed.
    EXPECT_EQ(count, 1);
    // Once the limit is lifted, the same handle accepts writes again.
    ASSERT_TRUE(addEncoded(store, der[2]));
    CertCloseStore(store, 0);
    EXPECT_EQ(storeContents("MY"), (std::multiset<std::string>{der[0], der[2]}));

    certs().pfx(CertKind::Client);  // made before the limit
    // At 64 bytes the key container cannot be written, so the import must fail and leave neither a
    // container nor a temporary file.
    const auto [imported, importError] = withFileSizeLimit(64, [] { return importPfx(CertKind::Client); });
    EXPECT_EQ(imported, nullptr);
    EXPECT_EQ(importError, ERROR_WRITE_FAULT);
    EXPECT_TRUE(crypt32::keyContainers(false).empty());
    EXPECT_EQ(leftoverTemporaries(), std::vector<std::string>{});
}

// Writes n as little-endian bytes, padded with zeros up to width.
std::vector<BYTE> littleEndian(const BIGNUM* n, std::size_t width) {
    std::vector<BYTE> out(width);
    BN_bn2lebinpad(n, out.data(), static_cast<int>(width));
    return out;
}

TEST(Crypt32, ImportedKeyBlobsExportAsPfxWithTheirCertificate) {
    EVP_PKEY* key = certs().key(CertKind::Client);
    BIGNUM *n = nullptr, *e = nullptr, *d = nullptr, *p = nullptr, *q = nullptr, *dp = nullptr, *dq = nullptr, *qi = nullptr;
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e);
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_D, &d);
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_FACTOR1, &p);
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_FACTOR2, &q);
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_EXPONENT1, &dp);
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_EXPONENT2, &dq);
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, &qi);
    DWORD bits = static_cast<DWORD>(BN_num_bits(n));
    // A fixed 12-byte header copied as is; the bit length, the public exponent and the key's
    // numbers follow it.
    std::vector<BYTE> blob = {0x07, 0x02, 0x00, 0x00, 0x00, 0xA4, 0x00, 0x00, 'R', 'S', 'A', '2'};
    auto put32 = [&blob](DWORD v) {
        for (int i = 0; i < 4; ++i) blob.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    // Both 32-bit fields are little-endian, like the numbers after them.
    put32(bits);
    put32(static_cast<DWORD>(BN_get_word(e)));
    // n and d take bits/8 bytes each, the five CRT values bits/16 each. For a 2048-bit key that is
    // 256 + 5 × 128 + 256 = 1152 bytes after the 20-byte head, 1172 in all.
    for (auto [num, width] : {std::pair{n, bits / 8}, {p, bits / 16}, {q, bits / 16}, {dp, bits / 16}, {dq, bits / 16},
                              {qi, bits / 16}, {d, bits / 8}}) {
        auto part = littleEndian(num, width);
        blob.insert(blob.end(), part.begin(), part.end());
    }
    for (BIGNUM* b : {n, e, d, p, q, dp, dq, qi}) BN_free(b);

    HCRYPTPROV prov = 0;
    // The container does not exist yet, so a plain acquire fails with NTE_BAD_KEYSET before
    // CRYPT_NEWKEYSET creates it.
    EXPECT_FALSE(CryptAcquireContextA(&prov, "pem_key_1", nullptr, PROV_RSA_FULL, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET);
    ASSERT_TRUE(CryptAcquireContextA(&prov, "pem_key_1", nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET));
    HCRYPTKEY imported = 0;
    ASSERT_TRUE(CryptImportKey(prov, blob.data(), static_cast<DWORD>(blob.size()), 0, CRYPT_EXPORTABLE, &imported));
    // Byte 40 lies inside the modulus, which starts at byte 20 after the 12 header bytes and two
    // 4-byte fields. Flipping its low bit makes the parts disagree, and the second import is
    // expected to fail.
    blob[40] ^= 1;
    HCRYPTKEY broken = 0;
    EXPECT_FALSE(CryptImportKey(prov, blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &broken));

    PCCERT_CONTEXT cert = contextOf(CertKind::Client);
    // Points the certificate at the pem_key_1 container, which holds the imported key, so the
    // export can find the private key.
    CRYPT_KEY_PROV_INFO info{const_cast<WCHAR*>(u"pem_key_1"), nullptr, PROV_RSA_FULL, 0, 0, nullptr, AT_KEYEXCHANGE};
    ASSERT_TRUE(CertSetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, 0, &info));
    HCERTSTORE memory = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    ASSERT_TRUE(CertAddCertificateContextToStore(memory, cert, CERT_STORE_ADD_ALWAYS, nullptr));
    CRYPT_DATA_BLOB pfx{0, nullptr};
    // The first call, with a null pbData, only sets cbData to the size needed; the second call
    // writes into out.
    ASSERT_TRUE(PFXExportCertStore(memory, &pfx, u"x", EXPORT_PRIVATE_KEYS));
    std::vector<BYTE> out(pfx.cbData);
    // pfx.pbData points into out, which must stay alive for as long as pfx is used, through to the
    // reimport.
    pfx.pbData = out.data();
    ASSERT_TRUE(PFXExportCertStore(memory, &pfx, u"x", EXPORT_PRIVATE_KEYS));
    CertCloseStore(memory, 0);
    CertFreeCertificateContext(cert);
    CryptDestroyKey(imported);
    CryptReleaseContext(prov, 0);
    // The container is deleted before the reimport, so the key that comes back can only come from
    // the PFX itself.
    EXPECT_TRUE(CryptAcquireContextA(&prov, "pem_key_1", nullptr, PROV_RSA_FULL, CRYPT_DELETEKEYSET));

    HCERTSTORE back = PFXImportCertStore(&pfx, u"x", CRYPT_EXPORTABLE);
    ASSERT_NE(back, nullptr);
    PCCERT_CONTEXT again = CertEnumCertificatesInStore(back, nullptr);
    EVP_PKEY* restored = crypt32::certificatePrivateKey(again);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(EVP_PKEY_eq(restored, key), 1);
    EVP_PKEY_free(restored);
    CertFreeCertificateContext(again);
    CertCloseStore(back, 0);
}

// Lower-case hex, two digits per byte, high nibble first: the byte 0xCA becomes "ca".
std::string hexOf(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string readWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates any missing parent folders and truncates an existing file.
void writeWhole(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// getline drops the \n but keeps a trailing \r, and a last line without \n is still returned.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Returns the raw property bytes, or "(none)" when the property is absent, so both cases compare
// as strings.
std::string propertyOf(PCCERT_CONTEXT c, DWORD id) {
    DWORD n = 0;
    if (!CertGetCertificateContextProperty(c, id, nullptr, &n)) return "(none)";
    std::string out(n, '\0');
    CertGetCertificateContextProperty(c, id, out.data(), &n);
    return out;
}

// Store files as a hand edit or a broken disk leaves them: the lines that can be read load with
// their properties, and a write keeps those and the lines that cannot be read as they were.
TEST(Crypt32, CorruptStoreFilesKeepWhatCanBeRead) {
    const std::vector<std::string> der = makeCertificates("kept", 4);
    // A line is the certificate's hex, optionally followed by space-separated id:hex properties;
    // named carries property 1000 with the bytes ca fe.
    const std::string named = hexOf(der[0]) + " 1000:cafe", plain = hexOf(der[1]), spoilt = hexOf(der[2]);
    // good is two valid lines, each ending in \n. Most cases append one broken line for der[2] and
    // expect only der[0] and der[1] to load.
    const std::string good = named + "\n" + plain + "\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> readable;
    } cases[] = {
        {"not hex", good + "zz" + spoilt.substr(2) + "\n", {der[0], der[1]}},
        {"odd hex", named + "\n" + spoilt + "0\n" + plain + "\n", {der[0], der[1]}},
        {"property id not a number", good + spoilt + " name:00\n", {der[0], der[1]}},
        {"property id too large", good + spoilt + " 4294967296:00\n", {der[0], der[1]}},
        {"property value not hex", good + spoilt + " 11:xyz\n", {der[0], der[1]}},
        {"word without a value", good + spoilt + " stray\n", {der[0], der[1]}},
        {"not a certificate", good + "3082000a0102030405060708090a\n", {der[0], der[1]}},
        {"truncated last line", good + spoilt.substr(0, spoilt.size() / 2), {der[0], der[1]}},
        {"CRLF line ends", named + "\r\n" + plain + "\r\n", {der[0], der[1]}},
        {"empty", "", {}},
        {"binary", std::string("\x7f" "ELF\x02\x01\0\0\n\xff\xfe\x80\0\x01\n", 16), {}},
    };
    const auto folder = std::filesystem::path(std::getenv("PLATFORM_STATE_DIR")) / "certificates/user";
    int index = 0;
    for (const Case& c : cases) {
        // Each case gets its own store, CORRUPT0, CORRUPT1 and so on, so no case sees another's
        // writes.
        const std::string name = "CORRUPT" + std::to_string(index++);
        // Written straight to the store's file before any open, so the first read sees exactly
        // c.text.
        writeWhole(folder / (name + ".store"), c.text);
        HCERTSTORE store = openUserStore(name.c_str());
        ASSERT_NE(store, nullptr) << c.name;
        std::multiset<std::string> seen;
        for (PCCERT_CONTEXT e = nullptr; (e = CertEnumCertificatesInStore(store, e));) {
            const std::string encoded(reinterpret_cast<const char*>(e->pbCertEncoded), e->cbCertEncoded);
            if (encoded == der[0]) {
                // The property survives loading: "1000:cafe" reads back as the two bytes 0xca
                // 0xfe.
                EXPECT_EQ(propertyOf(e, 1000), "\xca\xfe") << c.name;
            }
            seen.insert(encoded);
        }
        EXPECT_EQ(seen, std::multiset<std::string>(c.readable.begin(), c.readable.end())) << c.name;
        // A write after loading a damaged file must succeed and still keep the unreadable lines,
        // as the checks below confirm.
        EXPECT_TRUE(addEncoded(store, der[3])) << c.name;
        CertCloseStore(store, 0);

        std::multiset<std::string> expected(c.readable.begin(), c.readable.end());
        expected.insert(der[3]);
        EXPECT_EQ(storeContents(name.c_str()), expected) << c.name;
        // Every line is written back, the readable ones with their properties (and line ends of
        // this system's own).
        const std::vector<std::string> written = linesOf(readWhole(folder / (name + ".store")));
        // Each original line must appear in the rewritten file, either as is or with its \r
        // removed; the CRLF case is expected back with plain \n.
        for (std::string line : linesOf(c.text)) {
            const bool kept = std::find(written.begin(), written.end(), line) != written.end();
            // kept is decided before the \r is stripped, so both forms of the line count.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            EXPECT_TRUE(kept || std::find(written.begin(), written.end(), line) != written.end()) << c.name << ": lost " << line;
        }
    }
}

std::filesystem::path userStoreFolder() {
    return std::filesystem::path(std::getenv("PLATFORM_STATE_DIR")) / "certificates/user";
}

// Unlike storeContents, reads through a handle that is already open, so it shows what that handle
// holds.
std::multiset<std::string> contentsOf(HCERTSTORE store) {
    std::multiset<std::string> out;
    for (PCCERT_CONTEXT c = nullptr; (c = CertEnumCertificatesInStore(store, c));)
        out.emplace(reinterpret_cast<const char*>(c->pbCertEncoded), c->cbCertEncoded);
    return out;
}

// A store file that is there but cannot be read is not an empty store: a change is refused and
// neither the file nor the open store loses what it had.
TEST(Crypt32, StoreFilesThatCannotBeReadRefuseChanges) {
    const std::vector<std::string> der = makeCertificates("unreadable", 2);
    struct Case {
        const char* name;
        const char* store;
        std::string linkTo;
    } cases[] = {
        {"reading fails (a folder)", "UNREADABLE0", "."},
        {"opening fails (a loop of links)", "UNREADABLE1", "UNREADABLE1.store"},
    };
    for (const Case& c : cases) {
        const auto file = userStoreFolder() / (std::string(c.store) + ".store");
        auto saved = file;
        saved += ".saved";
        // The store is opened and written while its file is still a regular file, so the handle
        // holds der[0] before the swap.
        HCERTSTORE store = openUserStore(c.store);
        ASSERT_TRUE(addEncoded(store, der[0])) << c.name;
        // The real file is set aside and a symbolic link takes its place: pointing to "." it opens
        // a folder, pointing to itself it loops.
        std::filesystem::rename(file, saved);
        std::filesystem::create_symlink(c.linkTo, file);

        // Clears the last error, so an ERROR_READ_FAULT below can only come from the refused add.
        SetLastError(0);
        EXPECT_FALSE(addEncoded(store, der[1])) << c.name;
        EXPECT_EQ(GetLastError(), ERROR_READ_FAULT) << c.name;
        // The refused write must not have replaced the link with a regular file.
        EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(file))) << c.name;
        EXPECT_EQ(contentsOf(store), std::multiset<std::string>{der[0]}) << c.name;

        // With the original file back, the same handle accepts der[1], and a fresh open sees both
        // certificates.
        std::filesystem::remove(file);
        std::filesystem::rename(saved, file);
        EXPECT_TRUE(addEncoded(store, der[1])) << c.name;
        CertCloseStore(store, 0);
        EXPECT_EQ(storeContents(c.store), (std::multiset<std::string>{der[0], der[1]})) << c.name;
    }
}

// Another writer's version of the file can keep its inode, size and modification time (an inode
// used again, a rewrite within one tick of the clock); a change made on top still keeps it.
TEST(Crypt32, ARewriteThatLooksLikeTheLastVersionIsNotLost) {
    // Groups the certificates by DER size; the largest group supplies three of equal length, so
    // swapping one for another keeps the file size.
    std::map<std::size_t, std::vector<std::string>> bySize;
    for (const std::string& d : makeCertificates("same size", 16)) bySize[d.size()].push_back(d);
    auto most = std::max_element(bySize.begin(), bySize.end(),
                                 [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
    // At least three of the sixteen certificates must share a size.
    ASSERT_GE(most->second.size(), 3u);
    const std::string gone = most->second[0], other = most->second[1], kept = most->second[2];
    const std::string added = makeCertificates("added", 1)[0];

    HCERTSTORE store = openUserStore("STAMPED");
    ASSERT_TRUE(addEncoded(store, gone));
    // held keeps a context of kept so the test can check that it stays attached to the store after
    // the reload.
    PCCERT_CONTEXT held = nullptr;
    ASSERT_TRUE(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(kept.data()),
                                                 static_cast<DWORD>(kept.size()), CERT_STORE_ADD_NEW, &held));

    const auto file = userStoreFolder() / "STAMPED.store";
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    std::string text = readWhole(file);
    // gone and other have hex of the same length, so replacing one with the other leaves the file
    // size unchanged.
    const std::size_t at = text.find(hexOf(gone));
    ASSERT_NE(at, std::string::npos);
    text.replace(at, hexOf(gone).size(), hexOf(other));
    writeWhole(file, text);  // in place
    // Puts back the old access and modification times, so only the content tells the two versions
    // apart.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    // The same inode and size, together with the restored times, are what make the rewrite look
    // like the last version.
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);

    // The add must pick up the rewritten content rather than trust the unchanged stamps; otherwise
    // other would be lost and gone would come back.
    EXPECT_TRUE(addEncoded(store, added));
    EXPECT_EQ(contentsOf(store), (std::multiset<std::string>{other, kept, added}));
    EXPECT_EQ(held->hCertStore, store);  // a context of a certificate still in the file stays in the store
    CertFreeCertificateContext(held);
    CertCloseStore(store, 0);
    EXPECT_EQ(storeContents("STAMPED"), (std::multiset<std::string>{other, kept, added}));
}

// Any user who may write a store's folder may change the store, whoever made its lock file and
// even where that file is read-only.
TEST(Crypt32, AnotherUserWhoMayWriteTheStoreTakesItsLock) {
    const std::vector<std::string> der = makeCertificates("shared lock", 2);
    HCERTSTORE store = openUserStore("SHAREDLOCK");
    ASSERT_TRUE(addEncoded(store, der[0]));
    CertCloseStore(store, 0);
    // The lock file sits next to the store file, with a .lock suffix.
    const auto lock = userStoreFolder() / "SHAREDLOCK.store.lock";
    // umask can only be read by setting it, so it is set back at once.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(lock.c_str(), &st), 0);
    // The lock is created world-writable apart from the umask: with umask 022 it is 0644, with
    // umask 0 it is 0666.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    // The lock is made read-only, yet the other user must still be able to take it.
    ASSERT_EQ(chmod(lock.c_str(), 0444), 0);
    // The state folder, the one it is in and the certificates' folder let the other user through.
    const auto state = userStoreFolder().parent_path().parent_path();
    // The ancestor folders get 0755 so another user can pass through them; the store folder gets
    // 0777 so that user can write in it.
    for (const auto& folder : {state.parent_path(), state, userStoreFolder().parent_path()})
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(chmod(userStoreFolder().c_str(), 0777), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const uid_t nobody = 65534;
        // Switches to uid and gid 65534 only when running as root; otherwise the child stays the
        // same user and still checks the read-only lock. Exit code 2 marks a failed switch.
        if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(2);
        HCERTSTORE other = openUserStore("SHAREDLOCK");
        const bool ok = other && addEncoded(other, der[1]);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // 0 means the child both opened the store and added der[1].
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(storeContents("SHAREDLOCK"), (std::multiset<std::string>{der[0], der[1]}));
}

// A root of the system's bundle that a failed write was to replace stays in the store.
TEST(Crypt32, AFailedReplaceOfASystemRootKeepsIt) {
    HCERTSTORE root = openUserStore("ROOT");
    PCCERT_CONTEXT system = CertEnumCertificatesInStore(root, nullptr);  // the bundle's come first
    if (!system) {
        CertCloseStore(root, 0);
        GTEST_SKIP() << "no system trust bundle";
    }
    const std::multiset<std::string> before = contentsOf(root);
    // A 16-byte limit stops any write of the store file, so replacing a root from the system
    // bundle cannot be saved.
    const auto [replaced, error] = withFileSizeLimit(16, [&] {
        return CertAddCertificateContextToStore(root, system, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    });
    EXPECT_FALSE(replaced);
    EXPECT_EQ(error, ERROR_WRITE_FAULT);
    // After the failed replace, system is still attached to the store.
    EXPECT_EQ(system->hCertStore, root);
    EXPECT_TRUE(contentsOf(root) == before);
    EXPECT_EQ(leftoverTemporaries(), std::vector<std::string>{});

    // Without a limit the replace succeeds. The store now holds a new context, so system is
    // detached while the contents stay the same.
    EXPECT_TRUE(CertAddCertificateContextToStore(root, system, CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
    EXPECT_EQ(system->hCertStore, nullptr);
    EXPECT_TRUE(contentsOf(root) == before);
    CertFreeCertificateContext(system);
    CertCloseStore(root, 0);
}

TEST(Crypt32, KeyContainersNamedByHandAreListedAsNamed) {
    const auto folder = std::filesystem::path(std::getenv("PLATFORM_STATE_DIR")) / "keys/user";
    // File names hold %XX escapes of container names. Only a full two-digit hex escape is decoded,
    // so escaped%41 lists as escapedA while %zz and a trailing %4 stay as written.
    for (const char* file : {"by%zzhand.pem", "trailing%4.pem", "escaped%41.pem"}) writeWhole(folder / file, "");
    const std::vector<std::string> listed = crypt32::keyContainers(false);
    for (const char* name : {"by%zzhand", "trailing%4", "escapedA"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
    for (const char* file : {"by%zzhand.pem", "trailing%4.pem", "escaped%41.pem"}) std::filesystem::remove(folder / file);
}

// Key containers filled by hand: no key comes back from a file that holds none, and one that
// asks for a pass phrase is refused instead of prompting. Run with no terminal and a silent
// stdin, where a prompt would wait for ever.
TEST(Crypt32, CorruptKeyContainersGiveNoKey) {
    const auto folder = std::filesystem::path(std::getenv("PLATFORM_STATE_DIR")) / "keys/user";
    // A fresh 2048-bit key provides a valid PEM to cut in half and to encrypt.
    EVP_PKEY* key = EVP_RSA_gen(2048);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const std::string plainPem(data, static_cast<std::size_t>(BIO_get_mem_data(bio, &data)));
    BIO_free(bio);
    bio = BIO_new(BIO_s_mem());
    // Encrypted with aes-128-cbc under a pass phrase, so loading it would need a password that
    // must not be asked for.
    PEM_write_bio_PrivateKey(bio, key, EVP_aes_128_cbc(), nullptr, 0, nullptr, const_cast<char*>("secret"));
    const std::string encryptedPem(data, static_cast<std::size_t>(BIO_get_mem_data(bio, &data)));
    BIO_free(bio);
    EVP_PKEY_free(key);
    // None of these five containers may yield a key: an empty file, half a PEM, raw bytes, a
    // certificate instead of a key, and an encrypted key.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"empty", ""},
        {"truncated", plainPem.substr(0, plainPem.size() / 2)},
        {"binary", std::string("\x30\x82\x04\0\xff\0\n", 7)},
        {"certificate", certs().pem(CertKind::Client)},
        {"encrypted", encryptedPem},
    };

    // The child's stdin becomes a pipe whose write end stays open in the parent, so any read
    // blocks instead of seeing end of file.
    int quiet[2];
    ASSERT_EQ(pipe(quiet), 0);
    const pid_t child = fork();
    if (child == 0) {
        // setsid leaves the child with no controlling terminal, so a prompt cannot reach one.
        setsid();
        dup2(quiet[0], 0);
        int keys = 0;
        PCCERT_CONTEXT cert = contextOf(CertKind::Client);
        for (const auto& [name, text] : files) {
            writeWhole(folder / (std::string(name) + ".pem"), text);
            const std::u16string container = wide(name);
            CRYPT_KEY_PROV_INFO info{const_cast<WCHAR*>(container.c_str()), nullptr, PROV_RSA_FULL, 0, 0, nullptr, AT_KEYEXCHANGE};
            // Points the certificate at the next container; each pass replaces the previous
            // property.
            CertSetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, 0, &info);
            EVP_PKEY* got = crypt32::certificatePrivateKey(cert);
            keys += got ? 1 : 0;
            EVP_PKEY_free(got);
        }
        // The exit status is the number of keys returned; 0 is expected.
        _exit(keys);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    pid_t done = 0;
    // Polls up to 200 times at 50 ms, 10 seconds in all, then kills a child that is still blocked.
    for (int i = 0; i < 200 && (done = waitpid(child, &status, WNOHANG)) == 0; ++i) usleep(50000);
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    close(quiet[0]);
    close(quiet[1]);
    EXPECT_EQ(done, child) << "still waiting after 10 s";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "keys given from corrupt containers";
    for (const auto& file : files) std::filesystem::remove(folder / (std::string(file.first) + ".pem"));
}

TEST(Crypt32, OpeningAStoreWhoseFileNameIsTooLongFails) {
    std::filesystem::create_directories(std::filesystem::path(std::getenv("PLATFORM_STATE_DIR")) / "certificates/user");
    // 300 characters plus ".store" exceed the usual 255-byte limit on one file name.
    const std::string name(300, 'N');
    EXPECT_EQ(CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_OPEN_EXISTING_FLAG,
                            name.c_str()),
              nullptr);
    // The name that is too long is reported as not found.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// Connections on several threads at once, each with the server's certificates in a memory store
// of its own, all opening and closing the ROOT store, while another thread keeps adding and
// removing an unrelated root (each change a new version of the trust files): every verdict is
// the one a lone check gives.
TEST(Crypt32, VerdictsStayRightWhenSeveralThreadsCheckAtOnce) {
    trustCa();
    const std::string unrelated = makeCertificates("Unrelated Root", 1, true)[0];
    std::atomic<bool> stop{false};
    // Each pass adds the unrelated root with REPLACE_EXISTING, closes the store, then deletes it
    // through the returned context, which keeps the store open.
    std::thread churn([&] {
        while (!stop.load()) {
            HCERTSTORE root = openUserStore("ROOT");
            PCCERT_CONTEXT added = nullptr;
            EXPECT_TRUE(CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING,
                                                         reinterpret_cast<const BYTE*>(unrelated.data()),
                                                         static_cast<DWORD>(unrelated.size()),
                                                         CERT_STORE_ADD_REPLACE_EXISTING, &added));
            CertCloseStore(root, 0);
            // The delete frees added, so each pass releases its context.
            EXPECT_TRUE(CertDeleteCertificateFromStore(added));
        }
    });
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    PCCERT_CONTEXT ca = contextOf(CertKind::Ca);
    // Six threads, fifteen rounds each, and every round checks all ten table rows: 900 policy
    // checks and 90 lookups of the CA in ROOT.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 15; ++round) {
                // The process's one copy of the ROOT store, opened and closed by every thread.
                HCERTSTORE root = openUserStore("ROOT");
                // CERT_FIND_EXISTING matches the CA by its encoding; a miss while the churn
                // rewrites ROOT counts as wrong.
                PCCERT_CONTEXT found = CertFindCertificateInStore(root, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, ca, nullptr);
                if (!found) wrong.fetch_add(1);
                CertFreeCertificateContext(found);
                CertCloseStore(root, 0);
                for (const auto& c : kPolicyCases) {
                    HCERTSTORE peer = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
                    // An ASSERT inside the lambda returns only from the lambda, which ends that
                    // thread's remaining rounds.
                    ASSERT_TRUE(addEncoded(peer, certs().der(c.kind)));
                    // The CA goes along as a server may send it; the first certificate is the leaf.
                    ASSERT_TRUE(addEncoded(peer, certs().der(CertKind::Ca)));
                    PCCERT_CONTEXT leaf = CertEnumCertificatesInStore(peer, nullptr);
                    // The store is closed at once; the leaf keeps it alive so the chain can reach
                    // the CA.
                    CertCloseStore(peer, 0);
                    // From here on only the duplicate is used, after the original is freed, so the
                    // store must stay alive through the duplicate.
                    PCCERT_CONTEXT copy = CertDuplicateCertificateContext(leaf);
                    CertFreeCertificateContext(leaf);
                    if (policyStatus(copy, c.host, c.checks) != c.expected) wrong.fetch_add(1);
                    CertFreeCertificateContext(copy);
                }
            }
        });
    for (auto& t : threads) t.join();
    // stop is set only after the checkers finish, so the churn runs for as long as they do.
    stop.store(true);
    churn.join();
    CertFreeCertificateContext(ca);
    EXPECT_EQ(wrong.load(), 0);
    // Each churn pass ends with a delete, so the unrelated root must be gone at the end.
    EXPECT_EQ(storeContents("ROOT").count(unrelated), 0u);
}

}  // namespace

namespace {

// The first chains of a process, checked by several threads at once: each of them reads the
// trust bundle and makes a trust snapshot while the others swap theirs in.
TEST(Crypt32, FirstChainsOfAFreshProcess) {
    // Only meaningful in a process that has built no chain yet; the next test starts the binary
    // again with this variable set.
    if (!std::getenv("CRYPT32_FRESH_PROCESS")) GTEST_SKIP() << "run in a fresh process by the test below";
    std::vector<PCCERT_CONTEXT> leaves{contextOf(CertKind::Server), contextOf(CertKind::SelfSigned)};
    // waiting is a spin barrier: each thread decrements it and spins until all eight have arrived,
    // so their first chains start together.
    std::atomic<int> waiting{8}, wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();
            // Odd-numbered threads open and close ROOT first, so the first trust snapshot may be
            // made through either path.
            if (t % 2) CertCloseStore(openUserStore("ROOT"), 0);
            // No CA is trusted here, so the server leaf cannot chain and the self-signed leaf is
            // an untrusted root.
            if (policyStatus(leaves[0], u"localhost", 0) != static_cast<DWORD>(CERT_E_CHAINING)) wrong.fetch_add(1);
            if (policyStatus(leaves[1], u"localhost", 0) != static_cast<DWORD>(CERT_E_UNTRUSTEDROOT)) wrong.fetch_add(1);
        });
    for (auto& t : threads) t.join();
    for (PCCERT_CONTEXT leaf : leaves) CertFreeCertificateContext(leaf);
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Crypt32, ThreadsCheckingTheFirstChainsOfAProcessAgree) {
    // Six fresh processes, because the race only exists at a process's first chains.
    for (int run = 0; run < 6; ++run) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv("CRYPT32_FRESH_PROCESS", "1", 1);
            // /proc/self/exe starts this same test binary again, and the filter selects only the
            // fresh-process test.
            execl("/proc/self/exe", "crypt32_tests", "--gtest_filter=Crypt32.FirstChainsOfAFreshProcess",
                  static_cast<char*>(nullptr));
            // Exit code 127 marks a failed exec.
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The child's gtest run must exit with 0, which means the fresh-process test passed.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run << ", status " << status;
    }
}

}  // namespace
