// One engine serving several merchants over a kept connection, against nginx that demands a client
// certificate and answers each request with the certificate and connection it came on.

#include <set>
#include <string>
#include <vector>

#include "express_checkout/checkout_engine.h"
#include "express_checkout/client_certificate.h"
#include "express_checkout/tests/checkout_test.h"
#include "payment_core/tests/daemon_peer.h"
#include "testing/trusted_ca.h"

using namespace express_checkout;
using checkout_test::rsaKeyPem;
using checkout_test::str;
using fixtures::CertKind;
using fixtures::TestCertificates;

namespace {

// How a merchant's certificate reaches the engine.
struct Merchant {
    std::string name;  // the certificate's common name
    int storeType;
    std::string store;  // a PFX file's name or PEM text
};

class CheckoutMerchantIdentity : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixtures::trustTestCa());
        if (!server_.port()) GTEST_SKIP() << "nginx is not installed or did not start";
        engine.setTimeout(10);
        engine.Endpoint.assignCString(server_.url("/2.0/").c_str());
        engine.OrderTotal.assignCString("1.00");
        engine.ReturnURL.assignCString("r");
        engine.CancelURL.assignCString("c");
    }
    Merchant pfxMerchant(const std::string& name) {
        return {name, payment_core::sstPFXFile, server_.writePfx(name, name + ".pfx")};
    }

    // The fixture's client certificate with its key as PEM text: imported anew at every selection.
    static Merchant pemMerchant() {
        return {"Fixture Client", sstPEMKey,
                TestCertificates::instance().pem(CertKind::Client) + rsaKeyPem(CertKind::Client)};
    }

    // As a host does before each merchant's call: the store, then the subject.
    void select(const Merchant& merchant) {
        engine.setCertStoreType(merchant.storeType);
        ASSERT_EQ(engine.tls.setCertStorePassword(TestCertificates::kPfxPassword), 0);
        ASSERT_EQ(engine.setCertStore(merchant.store.data(), static_cast<int>(merchant.store.size())), 0)
            << str(engine.lastError);
        ASSERT_EQ(engine.setCertSubject("*"), 0) << str(engine.lastError);
        ASSERT_EQ(str(engine.tls.SSLCertSubject), "CN=" + merchant.name + ", O=Fixture Testing");
    }

    daemon_peer::SeenByServer call() {
        engine.setCheckout();
        // The SOAP layer keeps the answer where the request was; this one is no envelope.
        return daemon_peer::seenByServer(str(engine.PostData));
    }

    CheckoutEngine engine;
    daemon_peer::ClientCertificateEcho server_;
};

// Merchants in turn, by PFX file and by PEM text: every call reaches the server under its own
// merchant's certificate, a change of merchant takes a new connection and a merchant's further
// calls keep it, also when its PEM text is imported again.
TEST_F(CheckoutMerchantIdentity, EachCallCarriesItsOwnMerchantsCertificate) {
    const char* answer = nullptr;
    ASSERT_EQ(payment_core::dispatchConfig(engine, "KeepAlive=true", &answer), 0);
    const Merchant a = pfxMerchant("Merchant A");
    const Merchant b = pfxMerchant("Merchant B");
    const Merchant pem = pemMerchant();
    const std::vector<const Merchant*> order = {&a, &b, &b, &pem, &pem, &a, &pem, &b, &b, &b};
    std::set<long> connections;
    daemon_peer::SeenByServer previous;
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i) + " for " + order[i]->name);
        select(*order[i]);
        const daemon_peer::SeenByServer seen = call();
        ASSERT_NE(seen.connection, -1) << str(engine.PostData) << " " << str(engine.lastError);
        // nginx gives the subject in RFC 2253 order, last component first.
        EXPECT_EQ(seen.subject, "O=Fixture Testing,CN=" + order[i]->name);
        if (i > 0 && order[i] == order[i - 1]) {
            EXPECT_EQ(seen.connection, previous.connection);
            EXPECT_EQ(seen.request, previous.request + 1);
        } else {
            EXPECT_EQ(connections.count(seen.connection), 0u);
            EXPECT_EQ(seen.request, 1);
        }
        connections.insert(seen.connection);
        previous = seen;
    }
    EXPECT_EQ(connections.size(), 6u);
}

}  // namespace
