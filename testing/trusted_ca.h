#pragma once
// The test CA among the user's trusted roots, as an installed root would be. Header-only, for the
// tests and benchmarks that link the certificate library.

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "crypt32/crypt32.h"
#include "testing/certificates.h"

namespace fixtures {

inline bool trustInUserRoots(const std::string& der) {
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "ROOT");
    if (!store) return false;
    const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                                        reinterpret_cast<const BYTE*>(der.data()),
                                                        static_cast<DWORD>(der.size()),
                                                        CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(store, 0);
    return added != FALSE;
}

inline bool trustTestCa() { return trustInUserRoots(TestCertificates::instance().der(CertKind::Ca)); }

// What another process does to the user's trusted roots: the test CA put in, or taken out. True
// when that process managed it.
inline bool trustTestCaInAnotherProcess(bool trusted) {
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "ROOT");
        const std::string der = TestCertificates::instance().der(CertKind::Ca);
        PCCERT_CONTEXT ca = nullptr;
        BOOL ok = root && CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                                           static_cast<DWORD>(der.size()), CERT_STORE_ADD_USE_EXISTING, &ca);
        if (ok && !trusted) {
            ok = CertDeleteCertificateFromStore(ca);
        } else if (ca) {
            CertFreeCertificateContext(ca);
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace fixtures
