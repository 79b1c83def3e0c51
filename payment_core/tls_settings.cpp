/*
 * TLS client settings and server-certificate checks on top of the certificate functions reached
 * through crypt(). TlsSettings holds the store name, type, password and subject, the chosen client
 * certificate context, a pinned server certificate, and a store imported from PFX data. Setting a
 * subject or an encoded certificate opens the configured store and makes a certificate found there
 * the client certificate. An imported PFX store stays in openedStore until another store replaces
 * it or release() runs; then its certificates and the key sets named in them are deleted.
 * checkServerCertificate verifies the chain under the SSL policy and reports a code and text, and
 * TlsIdentity snapshots the settings so matches() can tell whether they have changed since take().
 */
#include "payment_core/tls_settings.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "payment_core/security_library.h"
#include "payment_core/text_utils.h"
#include "win32/codepage.h"
#include "win32/files.h"

namespace payment_core {
inline namespace PAYMENT_CORE_VARIANT {
namespace {

// Every store search and name conversion here uses both encodings.
constexpr DWORD kEncodings = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr DWORD kSubjectTextType = CERT_X500_NAME_STR | CERT_NAME_STR_NO_PLUS_FLAG;
// Buffer sizes, in characters, for subject text: one when selecting and comparing subjects, a
// larger one for check reports.
constexpr DWORD kSearchSubjectLimit = 999;
constexpr DWORD kCheckNameLimit = 2000;

const CertificateFunctions& crypt() { return certificateFunctions(); }

struct PolicyText {
    DWORD status;
    const char* text;
};

// Keyed by the policy dwError; status 0 reads "OK", and any status not listed gets the default
// text in appendPolicyStatusText.
const PolicyText kPolicyTexts[] = {
    {0, "OK"},
    {0x80092010, "The certificate or signature has been revoked."},
    {0x80092013,
     "Since the revocation server was offline, the called function was not able to complete the revocation check."},
    {0x80096004, "The signature of the certificate cannot be verified."},
    {0x80096019, "The certificate's basic constraints are invalid or missing."},
    {0x800B0101, "A required certificate is not within its validity period."},
    {0x800B0102, "The validity periods of the certification chain do not nest correctly."},
    {0x800B0103, "A certificate that can only be used as an end-entity is being used as a CA or visa versa."},
    {0x800B0106, "A certificate is being used for a non permitted purpose."},
    {0x800B0109,
     "A certification chain processed correctly but terminated in a root certificate not trusted by the trust "
     "provider."},
    {0x800B010A, "A chain of certificates was not correctly created."},
    {0x800B010C, "A certificate in the chain has been explicitly revoked by its issuer."},
    {0x800B010D, "The root certificate is a testing certificate and policy settings disallow test certificates."},
    {0x800B010E, "The revocation process could not continue. The certificates could not be checked."},
    {0x800B010F, "The certificate's CN name does not match the passed value."},
    {0x800B0110, "The certificate is not valid for the requested usage."},
};

// Lowercase hex with a 0x prefix, e.g. 5 becomes "0x5". Sixteen bytes hold the prefix, eight
// digits and the terminator.
int appendHexStatus(InlineString99& out, DWORD value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%x", static_cast<unsigned>(value));
    return out.appendCString(buffer);
}

// The subject or issuer text of a certificate, cut at limit - 1 characters.
int nameText(const CERT_NAME_BLOB& name, DWORD limit, InlineString99& out) {
    // The first zero leaves an empty name if the conversion writes nothing. The last one forces
    // termination whatever was written.
    std::vector<char> buffer(limit);
    buffer[0] = 0;
    crypt().CertNameToStrA(X509_ASN_ENCODING, const_cast<CERT_NAME_BLOB*>(&name), kSubjectTextType, buffer.data(),
                           limit);
    buffer[limit - 1] = 0;
    return out.assignCString(buffer.data());
}

// A null on either side never matches, even null against null.
bool sameEncoding(PCCERT_CONTEXT a, PCCERT_CONTEXT b) {
    return a && b && a->cbCertEncoded == b->cbCertEncoded &&
           std::memcmp(a->pbCertEncoded, b->pbCertEncoded, a->cbCertEncoded) == 0;
}

// Raw DER bytes, or an empty string for no certificate; holdsEncoding is the matching test.
int encodedBytes(PCCERT_CONTEXT cert, InlineString99& out) {
    if (!cert) {
        out.reset();
        return kOk;
    }
    return out.assign(cert->cbCertEncoded, cert->pbCertEncoded);
}

bool holdsEncoding(const InlineString99& bytes, PCCERT_CONTEXT cert) {
    // A missing certificate matches only an empty snapshot, so removing a certificate counts as a
    // change.
    if (!cert) return bytes.empty();
    return static_cast<DWORD>(bytes.length()) == cert->cbCertEncoded &&
           std::memcmp(bytes.data(), cert->pbCertEncoded, cert->cbCertEncoded) == 0;
}

int encodedText(PCCERT_CONTEXT cert, InlineString99& out) {
    out.reset();
    if (!cert) return kOk;
    // Base64 with CR LF after every 64 characters.
    return base64Encode(out, cert->pbCertEncoded, cert->cbCertEncoded, true);
}

}  // namespace

// Writes "[0x0] OK" for status 0. Appending stops at the first failure, and that result is
// returned.
int appendPolicyStatusText(InlineString99& out, DWORD status) {
    int result = out.appendCString("[");
    if (!result) result = appendHexStatus(out, status);
    if (!result) result = out.appendCString("] ");
    const char* text = "(unknown status code)";
    for (const PolicyText& entry : kPolicyTexts) {
        if (entry.status == status) text = entry.text;
    }
    if (!result) result = out.appendCString(text);
    return result;
}

// The label argument is not read. Input with any byte at or above 0x80 is returned as it is, as
// binary. Otherwise a first line starting with '-' is skipped, the body runs to the next "---",
// and it is base64-decoded. Example: "-----BEGIN X-----\nTWFu\n-----END X-----" decodes "TWFu\n"
// to "Man".
int decodePemBlock(const char*, const char* bytes, int length, InlineString99& out) {
    out.reset();
    if (!bytes || length <= 0) return kOk;
    if (hasEightBitBytes(bytes, static_cast<std::size_t>(length))) return out.assign(static_cast<std::size_t>(length), bytes);
    int start = 0;
    if (bytes[0] == '-') {
        while (start < length) {
            const char c = bytes[start++];
            if (c == '\n') break;
            // A CR followed by LF does not end the line; the LF does. A lone CR ends it.
            if (c == '\r' && (start >= length || bytes[start] != '\n')) break;
        }
    }
    int end = start;
    while (end < length && !(end + 2 < length && bytes[end] == '-' && bytes[end + 1] == '-' && bytes[end + 2] == '-')) {
        ++end;
    }
    int result = out.assign(static_cast<std::size_t>(end - start), bytes + start);
    if (!result) result = base64Decode(out);
    return result;
}

void deletePfxKeySets(HCERTSTORE store) {
    if (!store) return;
    const CertificateFunctions& f = crypt();
    // Each pass restarts from the first certificate, because deleting one frees its context and
    // removes it from the store.
    for (PCCERT_CONTEXT cert = f.CertFindCertificateInStore(store, kEncodings, 0, CERT_FIND_ANY, nullptr, nullptr);
         cert; cert = f.CertFindCertificateInStore(store, kEncodings, 0, CERT_FIND_ANY, nullptr, nullptr)) {
        DWORD size = 0;
        // The first call gets the property size; no key provider property means there is no key
        // set to delete.
        if (f.CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size) && size) {
            std::vector<BYTE> buffer(size);
            if (f.CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size)) {
                const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
                HCRYPTPROV provider = 0;
                // The key set's own flags are kept so that a machine key set goes too.
                f.CryptAcquireContextU(&provider, info->pwszContainerName, info->pwszProvName, info->dwProvType,
                                       (info->dwFlags & CRYPT_MACHINE_KEYSET) | CRYPT_DELETEKEYSET);
            }
        }
        // A failed delete would find the same certificate again, so the loop ends there.
        if (!f.CertDeleteCertificateFromStore(cert)) break;
    }
    // The store is closed here, so the handle cannot be used after this call.
    f.CertCloseStore(store, 0);
}

TlsSettings::TlsSettings(CoreComponent& owner) : owner_(owner) {}

TlsSettings::~TlsSettings() { release(); }

// Only these three fields are set; everything else keeps its current value.
void TlsSettings::setDefaults() {
    providerName.assignCString("Microsoft Unified Security Protocol Provider");
    SSLCertStore.assignCString("MY");
    minimumCipherStrength = 40;
}

// Frees both certificate contexts, deletes any imported PFX store with its key sets, frees the
// credential and clears the strings.
void TlsSettings::release() {
    releaseClientCertificate();
    if (SSLAcceptServerCert) crypt().CertFreeCertificateContext(SSLAcceptServerCert);
    SSLAcceptServerCert = nullptr;
    adoptOpenedStore(nullptr);
    releaseCredential();
    providerName.reset();
    SSLCertStore.reset();
    SSLCertStorePassword.reset();
    SSLCertSubject.reset();
    SSLServerCert.reset();
    SSLServerCertStatus.reset();
}

void TlsSettings::releaseCredential() {
    if (!haveCredential) return;
    // Without the security function table the handle is only forgotten.
    if (const SecurityFunctionTableA* sspi = securityFunctions()) sspi->FreeCredentialsHandle(&credential);
    credential = {};
    haveCredential = false;
}

void TlsSettings::releaseClientCertificate() {
    if (clientCertificate) crypt().CertFreeCertificateContext(clientCertificate);
    clientCertificate = nullptr;
}

void TlsSettings::adoptOpenedStore(HCERTSTORE store) {
    // Passing the current store again keeps it. Passing nullptr or a different store deletes the
    // old imported store's certificates and key sets.
    if (openedStore && openedStore != store) deletePfxKeySets(openedStore);
    openedStore = store;
}

int TlsSettings::setCertStore(const char* bytes, int length) {
    // Taken by length because a PFX blob can hold any bytes; null or a length of zero or less
    // clears it.
    return SSLCertStore.assign(bytes && length > 0 ? static_cast<std::size_t>(length) : 0, bytes);
}

int TlsSettings::setCertStorePassword(const char* text) { return SSLCertStorePassword.assignCString(text); }

HCERTSTORE TlsSettings::importPfx(const BYTE* bytes, DWORD length, const char* password) {
    // A null or empty password passes an empty wide string. Any other password is converted from
    // the ANSI code page.
    std::vector<WCHAR> wide(1, 0);
    if (password && *password) {
        const int n = MultiByteToWideChar(CP_ACP, 0, password, -1, nullptr, 0);
        if (n <= 0) return nullptr;
        wide.resize(static_cast<std::size_t>(n));
        MultiByteToWideChar(CP_ACP, 0, password, -1, wide.data(), n);
    }
    CRYPT_DATA_BLOB blob{length, const_cast<BYTE*>(bytes)};
    HCERTSTORE store = crypt().PFXImportCertStore(&blob, wide.data(), CRYPT_EXPORTABLE);
    // The import is tried for the user's key sets first, then for the machine's.
    if (!store) store = crypt().PFXImportCertStore(&blob, wide.data(), CRYPT_EXPORTABLE | CRYPT_MACHINE_KEYSET);
    // A successful import replaces and deletes any previously imported store.
    if (store) adoptOpenedStore(store);
    return store;
}

// User and machine types open an existing system store by name. PFX file reads the named file and
// imports it. PFX blob imports the bytes. Unknown types and empty input give null. Names are
// copied to get a terminated string.
HCERTSTORE TlsSettings::openCertStore(const char* bytes, int length, int type, const char* password, bool readOnly) {
    if (!bytes || length <= 0) return nullptr;
    switch (type) {
    case sstUser:
    case sstMachine: {
        DWORD flags = (type == sstUser ? CERT_SYSTEM_STORE_CURRENT_USER : CERT_SYSTEM_STORE_LOCAL_MACHINE) |
                      CERT_STORE_OPEN_EXISTING_FLAG;
        if (readOnly) flags |= CERT_STORE_READONLY_FLAG;
        InlineString20 name;
        if (name.assign(static_cast<std::size_t>(length), bytes)) return nullptr;
        return crypt().CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, flags, name.data());
    }
    case sstPFXFile: {
        InlineString20 name;
        if (name.assign(static_cast<std::size_t>(length), bytes)) return nullptr;
        HANDLE file = CreateFileA(name.data(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return nullptr;
        const DWORD size = GetFileSize(file, nullptr);
        std::vector<BYTE> data(size == INVALID_FILE_SIZE ? 0 : size);
        DWORD read = 0;
        // The store is imported only when the whole file was read.
        const bool ok = size != INVALID_FILE_SIZE && ReadFile(file, data.data(), size, &read, nullptr) && read == size;
        CloseHandle(file);
        if (!ok) return nullptr;
        return importPfx(data.data(), read, password);
    }
    case sstPFXBlob:
        return importPfx(reinterpret_cast<const BYTE*>(bytes), static_cast<DWORD>(length), password);
    default:
        return nullptr;
    }
}

// Sets the owner's last error to the prefix, GetLastError in hex and "). ", e.g. "(0x5).".
int TlsSettings::storeErrorText(const char* prefix) {
    InlineString99 text;
    int result = text.appendCString(prefix);
    if (!result) result = appendHexStatus(text, GetLastError());
    if (!result) result = text.appendCString(").");
    if (!result) result = owner_.setLastError(text.data());
    return result;
}

int TlsSettings::setCertSubject(const char* text) {
    const int result = SSLCertSubject.assignCString(text);
    if (result) return result;
    return selectClientCertificate(true);
}

// Any current certificate is released first. Without both a store name and a subject, none is
// selected and the result is kOk.
int TlsSettings::selectClientCertificate(bool readOnly) {
    releaseClientCertificate();
    if (SSLCertStore.empty() || SSLCertSubject.empty()) return kOk;
    HCERTSTORE store = openCertStore(SSLCertStore.data(), SSLCertStore.length(), SSLCertStoreType,
                                     SSLCertStorePassword.data(), readOnly);
    if (!store) {
        const int result = storeErrorText("The certificate store could not be opened (");
        // kCertStoreNotOpened unless recording the message itself failed.
        return result ? result : kCertStoreNotOpened;
    }
    InlineString20 subject;
    int result = subject.assign(static_cast<std::size_t>(SSLCertSubject.length()), SSLCertSubject.data());
    if (!result) result = findCertificateBySubject(store, subject.data());
    // An imported PFX store stays open in openedStore; any other store is closed after the search.
    if (store != openedStore) crypt().CertCloseStore(store, 0);
    return result;
}

// Three searches in turn: an exact match of the encoded name (skipped for text starting with '*');
// a scan comparing each subject's text exactly, where "*" alone takes the first certificate; and a
// substring search of the subject. A hit becomes the client certificate, and SSLCertSubject is
// rewritten to its full text.
int TlsSettings::findCertificateBySubject(HCERTSTORE store, const char* subject) {
    if (!subject || !*subject) return kOk;
    const CertificateFunctions& f = crypt();
    PCCERT_CONTEXT found = nullptr;
    if (subject[0] != '*') {
        DWORD size = 0;
        if (f.CertStrToNameA(kEncodings, subject, CERT_OID_NAME_STR, nullptr, nullptr, &size, nullptr) && size) {
            std::vector<BYTE> encoded(size);
            if (f.CertStrToNameA(kEncodings, subject, CERT_OID_NAME_STR, nullptr, encoded.data(), &size, nullptr)) {
                CERT_NAME_BLOB name{size, encoded.data()};
                found = f.CertFindCertificateInStore(store, kEncodings, 0, CERT_FIND_SUBJECT_NAME, &name, nullptr);
            }
        }
    }
    if (!found) {
        const bool any = std::strcmp(subject, "*") == 0;
        for (PCCERT_CONTEXT cert = f.CertFindCertificateInStore(store, kEncodings, 0, CERT_FIND_ANY, nullptr, nullptr);
             cert; cert = f.CertFindCertificateInStore(store, kEncodings, 0, CERT_FIND_ANY, nullptr, cert)) {
            InlineString99 text;
            if (any || (!nameText(cert->pCertInfo->Subject, kSearchSubjectLimit, text) && text.equals(subject))) {
                found = cert;
                break;
            }
        }
    }
    if (!found) found = f.CertFindCertificateInStore(store, kEncodings, 0, CERT_FIND_SUBJECT_STR_A, subject, nullptr);
    if (!found) {
        const int result = storeErrorText("The certificate could not be found (");
        // A failed search clears the subject, so a later selectClientCertificate finds nothing to
        // select.
        SSLCertSubject.reset();
        return result;
    }
    releaseClientCertificate();
    clientCertificate = found;
    InlineString99 text;
    int result = nameText(found->pCertInfo->Subject, kSearchSubjectLimit, text);
    if (!result) result = SSLCertSubject.assign(static_cast<std::size_t>(text.length()), text.data());
    return result;
}

// Both encoders give an empty string when no certificate is held.
int TlsSettings::certEncoded(InlineString99& out) const { return encodedText(clientCertificate, out); }

int TlsSettings::acceptServerCertEncoded(InlineString99& out) const { return encodedText(SSLAcceptServerCert, out); }

// The old context is freed first, so empty input clears it and failure leaves null. PEM text and
// raw DER are both accepted through decodePemBlock.
int TlsSettings::decodeCertificate(const char* bytes, int length, PCCERT_CONTEXT& into) {
    if (into) crypt().CertFreeCertificateContext(into);
    into = nullptr;
    if (!bytes || length <= 0) return kOk;
    InlineString99 der;
    int result = decodePemBlock("CERTIFICATE", bytes, length, der);
    if (result) return result;
    into = crypt().CertCreateCertificateContext(kEncodings, reinterpret_cast<const BYTE*>(der.data()),
                                                static_cast<DWORD>(der.length()));
    if (into) return kOk;
    result = storeErrorText("The certificate could not be decoded (error ");
    return result ? result : kCertificateNotDecoded;
}

int TlsSettings::setCertEncoded(const char* bytes, int length) {
    const int result = decodeCertificate(bytes, length, clientCertificate);
    // With a store configured, the decoded certificate is replaced by the identical one from that
    // store. A miss there is recorded as the last error, but the result stays kOk.
    if (result || !clientCertificate || SSLCertStore.empty()) return result;
    findEncodedCertificateInStore();
    return kOk;
}

// Matches by identical DER bytes in the configured store, opened read-only. On a miss the decoded
// context stays and the subject is cleared.
void TlsSettings::findEncodedCertificateInStore() {
    const CertificateFunctions& f = crypt();
    HCERTSTORE store =
        openCertStore(SSLCertStore.data(), SSLCertStore.length(), SSLCertStoreType, SSLCertStorePassword.data(), true);
    PCCERT_CONTEXT found = nullptr;
    if (store) {
        for (PCCERT_CONTEXT cert = f.CertFindCertificateInStore(store, kEncodings, 0, CERT_FIND_ANY, nullptr, nullptr);
             cert; cert = f.CertFindCertificateInStore(store, kEncodings, 0, CERT_FIND_ANY, nullptr, cert)) {
            if (sameEncoding(cert, clientCertificate)) {
                found = cert;
                break;
            }
        }
    }
    if (found) {
        releaseClientCertificate();
        clientCertificate = found;
        InlineString99 text;
        if (!nameText(found->pCertInfo->Subject, kSearchSubjectLimit, text)) {
            SSLCertSubject.assign(static_cast<std::size_t>(text.length()), text.data());
        }
    } else {
        storeErrorText("The certificate could not be found (");
        SSLCertSubject.reset();
    }
    if (store && store != openedStore) f.CertCloseStore(store, 0);
}

int TlsSettings::setAcceptServerCert(const char* bytes, int length) {
    return decodeCertificate(bytes, length, SSLAcceptServerCert);
}

// Exact DER byte equality with the pinned certificate; nothing matches while none is pinned.
bool TlsSettings::isAcceptedServerCert(PCCERT_CONTEXT cert) const { return sameEncoding(cert, SSLAcceptServerCert); }

// Subject and issuer get up to 1999 characters. The chain is built with the certificate's own
// store as extra source. The host is converted with the owner's CodePage, and if that fails the
// result is a name mismatch. Returns kNoCertificateChain, kServerNameMismatch, kChainNotVerified,
// or the policy's own status, which is 0 when the chain passes.
int TlsSettings::checkServerCertificate(PCCERT_CONTEXT cert, const char* host, DWORD authType, int securityFlags,
                                        InlineString99& status, InlineString99& subject, InlineString99& issuer) {
    const CertificateFunctions& f = crypt();
    status.reset();
    subject.reset();
    issuer.reset();
    if (cert) {
        nameText(cert->pCertInfo->Subject, kCheckNameLimit, subject);
        nameText(cert->pCertInfo->Issuer, kCheckNameLimit, issuer);
    }
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!cert || !f.CertGetCertificateChain(nullptr, cert, nullptr, cert->hCertStore, &para, 0, nullptr, &chain)) {
        status.appendCString("can't get certificate chain (error ");
        appendHexStatus(status, GetLastError());
        status.appendCString(").");
        return kNoCertificateChain;
    }
    std::vector<WCHAR> name;
    if (host && *host) {
        const UINT codePage = static_cast<UINT>(owner_.CodePage);
        const int n = MultiByteToWideChar(codePage, 0, host, -1, nullptr, 0);
        if (n > 0) {
            name.resize(static_cast<std::size_t>(n));
            MultiByteToWideChar(codePage, 0, host, -1, name.data(), n);
        } else {
            f.CertFreeCertificateChain(chain);
            status.assignCString("Server name does not match server certificate.");
            return kServerNameMismatch;
        }
    }
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA extra{};
    extra.cbSize = sizeof extra;
    extra.dwAuthType = authType;
    extra.fdwChecks = static_cast<DWORD>(securityFlags);
    // The name is checked only when a host was given and kSkipServerNameCheck is clear.
    if (!(static_cast<unsigned>(securityFlags) & kSkipServerNameCheck) && !name.empty()) {
        extra.pwszServerName = name.data();
    }
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &extra;
    CERT_CHAIN_POLICY_STATUS verdict{};
    verdict.cbSize = sizeof verdict;
    int result;
    if (!f.CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &verdict)) {
        status.appendCString("Can't verify certificate chain (error ");
        appendHexStatus(status, GetLastError());
        status.appendCString(").");
        result = kChainNotVerified;
    } else {
        appendPolicyStatusText(status, verdict.dwError);
        result = static_cast<int>(verdict.dwError);
    }
    // The chain is freed on every path after it was built.
    f.CertFreeCertificateChain(chain);
    return result;
}

// Copies the flags, cipher strength, DER bytes of both certificates and provider name; stops at
// the first failed copy.
int TlsIdentity::take(const TlsSettings& tls, int enabledProtocols, int securityFlags) {
    enabledProtocols_ = enabledProtocols;
    securityFlags_ = securityFlags;
    minimumCipherStrength_ = tls.minimumCipherStrength;
    int result = encodedBytes(tls.clientCertificate, certificate_);
    if (!result) result = encodedBytes(tls.SSLAcceptServerCert, acceptedServerCert_);
    if (!result) result = provider_.assign(static_cast<std::size_t>(tls.providerName.length()), tls.providerName.data());
    return result;
}

// Every field must be equal: certificates byte for byte and the provider by length and bytes.
bool TlsIdentity::matches(const TlsSettings& tls, int enabledProtocols, int securityFlags) const {
    return enabledProtocols == enabledProtocols_ && securityFlags == securityFlags_ &&
           tls.minimumCipherStrength == minimumCipherStrength_ && holdsEncoding(certificate_, tls.clientCertificate) &&
           holdsEncoding(acceptedServerCert_, tls.SSLAcceptServerCert) &&
           provider_.equals(tls.providerName.data(), tls.providerName.length());
}

}  // namespace PAYMENT_CORE_VARIANT
}  // namespace payment_core
