// One engine serving several merchants over a kept connection, against nginx that demands a client
// certificate and answers each request with the certificate and connection it came on.

#include "card_control/tests/engine_fixture.h"
#include "payment_core/core_component.h"
#include "payment_core/tests/daemon_peer.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>

using namespace card_control;
using namespace card_control::testing_support;
using fixtures::TestCertificates;

namespace {

class MerchantIdentity : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixtures::trustTestCa());
        if (!server_.port()) GTEST_SKIP() << "nginx is not installed or did not start";
        engine.setTimeout(10);
        ASSERT_EQ(engine.setGateway(gwAuthorizeNet), 0);
        engine.GatewayURL.assignCString(server_.url("/gateway").c_str());
        ASSERT_EQ(engine.setCardNumber("4111111111111111"), 0);
        ASSERT_EQ(engine.setCardExpMonth("7"), 0);
        ASSERT_EQ(engine.setCardExpYear("2030"), 0);
        engine.slot(RequestSlot::TransactionAmount).assignCString("10.00");
    }
    // The merchant's PFX file, issued on first use.
    std::string pfxFile(const std::string& merchant) {
        auto at = files_.find(merchant);
        if (at == files_.end()) at = files_.emplace(merchant, server_.writePfx(merchant, merchant + ".pfx")).first;
        return at->second;
    }

    // As a host does before each merchant's payment: the store, then "*" to select its certificate.
    void selectMerchant(const std::string& merchant) {
        const std::string file = pfxFile(merchant);
        engine.tls.setCertStoreType(payment_core::sstPFXFile);
        ASSERT_EQ(engine.tls.setCertStorePassword(TestCertificates::kPfxPassword), 0);
        ASSERT_EQ(engine.tls.setCertStore(file.data(), static_cast<int>(file.size())), 0);
        ASSERT_EQ(engine.tls.setCertSubject("*"), 0) << str(engine.lastError);
        ASSERT_EQ(str(engine.tls.SSLCertSubject), "CN=" + merchant + ", O=Fixture Testing");
    }

    daemon_peer::SeenByServer authorize() {
        engine.authorize();
        return daemon_peer::seenByServer(str(engine.ResponseData));
    }

    // As nginx gives it: RFC 2253, last component first.
    static std::string subjectOf(const std::string& merchant) { return "O=Fixture Testing,CN=" + merchant; }

    GatewayEngine engine;
    daemon_peer::ClientCertificateEcho server_;
    std::map<std::string, std::string> files_;
};

// The payments of three merchants in turn: each reaches the server under its own certificate, a
// change of merchant takes a new connection, and a merchant's further payments keep it.
TEST_F(MerchantIdentity, EachPaymentCarriesItsOwnMerchantsCertificate) {
    const char* dispatchAnswer = nullptr;
    ASSERT_EQ(payment_core::dispatchConfig(engine, "KeepAlive=true", &dispatchAnswer), 0);
    const std::vector<std::string> order = {"Merchant A", "Merchant B", "Merchant B", "Merchant C",
                                            "Merchant A", "Merchant A", "Merchant A", "Merchant C"};
    std::set<long> connections;
    long previousConnection = -1;
    int previousRequest = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE("payment " + std::to_string(i) + " for " + order[i]);
        selectMerchant(order[i]);
        const daemon_peer::SeenByServer seen = authorize();
        ASSERT_NE(seen.connection, -1) << str(engine.ResponseData) << " " << str(engine.lastError);
        EXPECT_EQ(seen.subject, subjectOf(order[i]));
        const bool sameMerchant = i > 0 && order[i] == order[i - 1];
        if (sameMerchant) {
            EXPECT_EQ(seen.connection, previousConnection);
            EXPECT_EQ(seen.request, previousRequest + 1);
        } else {
            EXPECT_EQ(connections.count(seen.connection), 0u);
            EXPECT_EQ(seen.request, 1);
        }
        connections.insert(seen.connection);
        previousConnection = seen.connection;
        previousRequest = seen.request;
    }
    EXPECT_EQ(connections.size(), 5u);
}

// The store's text is not the identity: the same certificate from another file keeps the
// connection, a new certificate under the same subject and file name does not.
TEST_F(MerchantIdentity, TheCertificatePresentedDecidesNotTheStoreText) {
    const char* dispatchAnswer = nullptr;
    ASSERT_EQ(payment_core::dispatchConfig(engine, "KeepAlive=true", &dispatchAnswer), 0);
    selectMerchant("Merchant A");
    const daemon_peer::SeenByServer first = authorize();
    ASSERT_NE(first.connection, -1) << str(engine.ResponseData) << " " << str(engine.lastError);

    const std::filesystem::path copy = std::filesystem::path(server_.folder()) / "copy.pfx";
    std::filesystem::copy_file(pfxFile("Merchant A"), copy);
    files_["Merchant A"] = copy.string();
    selectMerchant("Merchant A");
    const daemon_peer::SeenByServer copied = authorize();
    EXPECT_EQ(copied.connection, first.connection);
    EXPECT_EQ(copied.request, 2);

    // Reissued in place: the file's name and the subject are the same, the certificate is not.
    server_.writePfx("Merchant A", "copy.pfx");
    selectMerchant("Merchant A");
    const daemon_peer::SeenByServer reissued = authorize();
    EXPECT_NE(reissued.connection, first.connection);
    EXPECT_EQ(reissued.request, 1);
    EXPECT_EQ(reissued.subject, subjectOf("Merchant A"));
}

// Without KeepAlive every payment has its connection, whoever the merchant.
TEST_F(MerchantIdentity, WithoutKeepAliveEachPaymentConnectsAfresh) {
    std::set<long> connections;
    for (const char* merchant : {"Merchant A", "Merchant A", "Merchant B"}) {
        selectMerchant(merchant);
        const daemon_peer::SeenByServer seen = authorize();
        EXPECT_EQ(seen.subject, subjectOf(merchant));
        EXPECT_EQ(seen.request, 1);
        connections.insert(seen.connection);
    }
    EXPECT_EQ(connections.size(), 3u);
}

}  // namespace
