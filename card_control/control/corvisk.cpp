// The card control: every member is a call into its one GatewayEngine, with the engine's result
// codes turned into COM errors and its events fired to the host's sinks.

#include "card_control/control/corvisk.h"

#include "activex/control.h"
#include "card_control/gateway_engine.h"
#include "payment_core/com_bridge.h"
#include "win32/codepage.h"

#include <memory>
#include <string>

namespace corvisk {

using card_control::GatewayEngine;
using card_control::RequestSlot;
using card_control::ResponseSlot;
using payment_core::kOutOfMemory;

namespace {

// The properties saved with the control and loaded back, each as its name, dispatch id and variant
// type. A property absent here, such as CardType or ProxyAuthorization, is not saved.
std::vector<activex::PropertyEntry> persistedProperties() {
    using activex::propertyEntry;
    return {
        // A card security code is never stored; its entry stays so that saved controls keep their layout.
        activex::withheldEntry("CardCVV2Data", VT_BSTR),
        propertyEntry("CardExpMonth", kCardExpMonth, VT_BSTR),
        propertyEntry("CardExpYear", kCardExpYear, VT_BSTR),
        propertyEntry("CardNumber", kCardNumber, VT_BSTR),
        propertyEntry("CustomerAddress", kCustomerAddress, VT_BSTR),
        propertyEntry("CustomerCity", kCustomerCity, VT_BSTR),
        propertyEntry("CustomerCountry", kCustomerCountry, VT_BSTR),
        propertyEntry("CustomerEmail", kCustomerEmail, VT_BSTR),
        propertyEntry("CustomerFax", kCustomerFax, VT_BSTR),
        propertyEntry("CustomerFirstName", kCustomerFirstName, VT_BSTR),
        propertyEntry("CustomerId", kCustomerId, VT_BSTR),
        propertyEntry("CustomerLastName", kCustomerLastName, VT_BSTR),
        propertyEntry("CustomerPhone", kCustomerPhone, VT_BSTR),
        propertyEntry("CustomerState", kCustomerState, VT_BSTR),
        propertyEntry("CustomerZip", kCustomerZip, VT_BSTR),
        propertyEntry("FirewallHost", kFirewallHost, VT_BSTR),
        propertyEntry("FirewallPassword", kFirewallPassword, VT_BSTR),
        propertyEntry("FirewallPort", kFirewallPort, VT_I4),
        propertyEntry("FirewallType", kFirewallType, VT_I4),
        propertyEntry("FirewallUser", kFirewallUser, VT_BSTR),
        propertyEntry("Gateway", kGateway, VT_I4),
        propertyEntry("GatewayURL", kGatewayURL, VT_BSTR),
        propertyEntry("InvoiceNumber", kInvoiceNumber, VT_BSTR),
        propertyEntry("MerchantLogin", kMerchantLogin, VT_BSTR),
        propertyEntry("MerchantPassword", kMerchantPassword, VT_BSTR),
        propertyEntry("ProxyPassword", kProxyPassword, VT_BSTR),
        propertyEntry("ProxyPort", kProxyPort, VT_I4),
        propertyEntry("ProxyServer", kProxyServer, VT_BSTR),
        propertyEntry("ProxySSL", kProxySSL, VT_I4),
        propertyEntry("ProxyUser", kProxyUser, VT_BSTR),
        propertyEntry("SpecialFieldCount", kSpecialFieldCount, VT_I2),
        propertyEntry("SSLCertStore", kSSLCertStore, VT_BSTR),
        propertyEntry("SSLCertStorePassword", kSSLCertStorePassword, VT_BSTR),
        propertyEntry("SSLCertStoreType", kSSLCertStoreType, VT_I4),
        propertyEntry("SSLCertSubject", kSSLCertSubject, VT_BSTR),
        propertyEntry("Timeout", kTimeout, VT_I2),
        propertyEntry("TransactionAmount", kTransactionAmount, VT_BSTR),
        propertyEntry("TransactionDesc", kTransactionDesc, VT_BSTR),
        propertyEntry("TransactionId", kTransactionId, VT_BSTR),
        propertyEntry("TransactionType", kTransactionType, VT_I4),
    };
}

// One ControlClass, built on the first call and shared by every instance. It ties the class id,
// ProgID, interface, events interface, misc status and saved properties together.
const activex::ControlClass& corviskClass() {
    static const activex::ControlClass cls{corviskModule(), CLSID_Corvisk, kProgId,   kCoCorvisk,
                                           kICorvisk,   &DIID__ICorviskEvents, kMiscStatus, persistedProperties()};
    return cls;
}

// Passed to every raise helper, so the COM errors this control raises carry its ProgID and help
// file.
const payment_core::ControlIdentity kIdentity{CLSID_Corvisk, u"QuorrelPay.Corvisk.1", u"Corvisk.hlp"};

// Design-time glyph, 16 by 15: a card with its stripe. '.' is the transparent colour.
constexpr const char* kGlyph[15] = {
    "................", "................", ".##############.", ".#............#.", ".##############.",
    ".##############.", ".#............#.", ".#.####.......#.", ".#............#.", ".#.##.###.....#.",
    ".#............#.", ".##############.", "................", "................", "................",
};

// Accepts a byte array held directly or by reference and sets array to it. Only a one-dimensional
// array gives true; a by-reference variant with a null pparray, or any other type, gives false
// with array null.
bool isOneDimensionalByteArray(const VARIANT& v, SAFEARRAY*& array) {
    array = nullptr;
    if (v.vt == (VT_ARRAY | VT_UI1)) array = v.parray;
    else if (v.vt == (VT_BYREF | VT_ARRAY | VT_UI1) && v.pparray) array = *v.pparray;
    return array && SafeArrayGetDim(array) == 1;
}

}  // namespace

// Each property and method converts between COM types and the engine's own. Text is converted
// through the engine's code page, engine result codes become raised COM errors with the member's
// help context, and ranges are checked here before the engine sees a value.
class Corvisk final : public activex::Control<ICorvisk> {
public:
    static constexpr const CLSID& kClsid = CLSID_Corvisk;

    // Sets a 28 by 28 pixel extent, hooks the engine's events to the host's sinks and sets both
    // ports to 80.
    Corvisk() : Control(corviskClass()) {
        setExtentPixels(28, 28);
        IConnectionPoint* point = nullptr;
        // When the connection point is not found, events_ stays null and the engine gets no sink.
        // get_SSLServerAuthenticationCertEncodedB then hands back no bytes.
        if (SUCCEEDED(FindConnectionPoint(DIID__ICorviskEvents, &point)) && point) {
            events_ = std::make_unique<payment_core::PaymentEvents>(*static_cast<com::ConnectionPoint*>(point));
            // The reference FindConnectionPoint added is given back at once. PaymentEvents holds
            // the point as a plain reference, not a counted one.
            point->Release();
            engine_.eventSink = events_.get();
        }
        engine_.firewall.FirewallPort = 80;
        engine_.ProxyPort = 80;
    }
    // engine_ is declared before events_, so events_ is destroyed first. Clearing the sink here
    // keeps the engine from pointing at a destroyed sink during its own destruction.
    ~Corvisk() override { engine_.eventSink = nullptr; }

// A text property kept in one of the engine's request slots: the get reads the slot, the put goes
// through putSlot, and errors carry the property's own dispatch id.
#define SLOT_TEXT(Name)                                                                                    \
    HRESULT get_##Name(BSTR* value) override { return outText(engine_.slot(RequestSlot::Name), value); } \
    HRESULT put_##Name(BSTR value) override { return putSlot(RequestSlot::Name, value, k##Name); }
// A text property read from the engine's last answer. Its put always raises a read-only error.
#define RESPONSE_TEXT(Name)                                                                                    \
    HRESULT get_##Name(BSTR* value) override { return outText(engine_.answer.responseField(ResponseSlot::Name), value); } \
    HRESULT put_##Name(BSTR) override { return payment_core::raiseReadOnly(kIdentity, helpContextOf(k##Name)); }

    // The security code is an ordinary request slot while the control runs; only its saving is
    // withheld.
    SLOT_TEXT(CardCVV2Data)
    HRESULT get_CardExpMonth(BSTR* value) override { return outText(engine_.slot(RequestSlot::CardExpMonth), value); }
    // Unlike the SLOT_TEXT members, the put goes through the engine's own setter, while the get
    // still reads the request slot.
    HRESULT put_CardExpMonth(BSTR value) override {
        return withText(value, kCardExpMonth, [&](const std::string& t) { return engine_.setCardExpMonth(t.c_str()); });
    }
    HRESULT get_CardExpYear(BSTR* value) override { return outText(engine_.slot(RequestSlot::CardExpYear), value); }
    HRESULT put_CardExpYear(BSTR value) override {
        return withText(value, kCardExpYear, [&](const std::string& t) { return engine_.setCardExpYear(t.c_str()); });
    }
    HRESULT get_CardNumber(BSTR* value) override { return outText(engine_.slot(RequestSlot::CardNumber), value); }
    HRESULT put_CardNumber(BSTR value) override {
        return withText(value, kCardNumber, [&](const std::string& t) { return engine_.setCardNumber(t.c_str()); });
    }
    HRESULT get_CardType(LONG* value) override { return outValue(value, engine_.cardType()); }
    HRESULT put_CardType(LONG value) override {
        // Only values from ccUnknown through ccBankCard reach the engine; the engine's own refusal
        // is raised through result.
        if (value < card_control::ccUnknown || value > card_control::ccBankCard) return outOfRange(kCardType);
        return result(engine_.setCardType(value), kCardType);
    }
    SLOT_TEXT(CustomerAddress)
    SLOT_TEXT(CustomerCity)
    SLOT_TEXT(CustomerCountry)
    SLOT_TEXT(CustomerEmail)
    SLOT_TEXT(CustomerFax)
    SLOT_TEXT(CustomerFirstName)
    SLOT_TEXT(CustomerId)
    SLOT_TEXT(CustomerLastName)
    SLOT_TEXT(CustomerPhone)
    SLOT_TEXT(CustomerState)
    SLOT_TEXT(CustomerZip)

    HRESULT get_FirewallHost(BSTR* value) override { return outText(engine_.firewall.getFirewallHost(), value); }
    HRESULT put_FirewallHost(BSTR value) override {
        return withText(value, kFirewallHost, [&](const std::string& t) { return engine_.firewall.setFirewallHost(t.c_str()); });
    }
    HRESULT get_FirewallPassword(BSTR* value) override { return outText(engine_.firewall.FirewallPassword, value); }
    HRESULT put_FirewallPassword(BSTR value) override {
        // The password is cut to its first 255 bytes after code page conversion, before the engine
        // gets it.
        return withText(value, kFirewallPassword,
                        [&](const std::string& t) { return engine_.firewall.setFirewallPassword(t.substr(0, 255).c_str()); });
    }
    HRESULT get_FirewallPort(LONG* value) override { return outValue(value, engine_.firewall.FirewallPort); }
    HRESULT put_FirewallPort(LONG value) override {
        // The port is stored as given, with no range check.
        engine_.firewall.FirewallPort = value;
        return S_OK;
    }
    HRESULT get_FirewallType(LONG* value) override { return outValue(value, engine_.firewall.FirewallType); }
    HRESULT put_FirewallType(LONG value) override {
        // Any value from fwNone through fwSOCKS5 is accepted.
        if (value < payment_core::fwNone || value > payment_core::fwSOCKS5) return outOfRange(kFirewallType);
        engine_.firewall.FirewallType = static_cast<unsigned char>(value);
        // Setting the type puts the port back to 1080 for SOCKS4 or SOCKS5 and to 80 for the
        // others. A port set earlier is lost, so the port must be set after the type.
        engine_.firewall.FirewallPort = value == payment_core::fwSOCKS4 || value == payment_core::fwSOCKS5 ? 1080 : 80;
        return S_OK;
    }
    HRESULT get_FirewallUser(BSTR* value) override { return outText(engine_.firewall.FirewallUser, value); }
    HRESULT put_FirewallUser(BSTR value) override {
        // The user name, like the password, is cut to 255 bytes.
        return withText(value, kFirewallUser,
                        [&](const std::string& t) { return engine_.firewall.setFirewallUser(t.substr(0, 255).c_str()); });
    }

    HRESULT get_Gateway(LONG* value) override { return outValue(value, engine_.gateway); }
    HRESULT put_Gateway(LONG value) override {
        // Only 0 to 255 is passed on; the engine may still refuse a value in that range.
        if (value < 0 || value > 255) return outOfRange(kGateway);
        return result(engine_.setGateway(value), kGateway);
    }
    HRESULT get_GatewayURL(BSTR* value) override { return outText(engine_.GatewayURL, value); }
    HRESULT put_GatewayURL(BSTR value) override {
        // The URL is copied by its length, not up to a terminator.
        return withText(value, kGatewayURL, [&](const std::string& t) { return engine_.GatewayURL.assign(t.size(), t.data()); });
    }
    SLOT_TEXT(InvoiceNumber)
    SLOT_TEXT(MerchantLogin)
    SLOT_TEXT(MerchantPassword)

    HRESULT get_ProxyAuthorization(BSTR* value) override { return outText(engine_.ProxyAuthorization, value); }
    HRESULT put_ProxyAuthorization(BSTR value) override {
        return withText(value, kProxyAuthorization,
                        [&](const std::string& t) { return engine_.ProxyAuthorization.assign(t.size(), t.data()); });
    }
    HRESULT get_ProxyPassword(BSTR* value) override { return outText(engine_.ProxyPassword, value); }
    HRESULT put_ProxyPassword(BSTR value) override {
        return withText(value, kProxyPassword, [&](const std::string& t) { return engine_.setProxyPassword(t.c_str()); });
    }
    HRESULT get_ProxyPort(LONG* value) override { return outValue(value, engine_.ProxyPort); }
    HRESULT put_ProxyPort(LONG value) override {
        // Stored as given, like the firewall port.
        engine_.ProxyPort = value;
        return S_OK;
    }
    HRESULT get_ProxyServer(BSTR* value) override { return outText(engine_.ProxyServer, value); }
    HRESULT put_ProxyServer(BSTR value) override {
        return withText(value, kProxyServer, [&](const std::string& t) { return engine_.ProxyServer.assign(t.size(), t.data()); });
    }
    HRESULT get_ProxySSL(LONG* value) override { return outValue(value, engine_.ProxySSL); }
    HRESULT put_ProxySSL(LONG value) override {
        // psTunnel sets the firewall type to fwTunnel, and any other accepted value sets it to
        // fwNone. In both cases the firewall port goes back to 80, so this put overwrites
        // FirewallType and FirewallPort and should come before them.
        if (value < payment_core::psAutomatic || value > payment_core::psTunnel) return outOfRange(kProxySSL);
        engine_.ProxySSL = static_cast<unsigned char>(value);
        engine_.firewall.FirewallType = value == payment_core::psTunnel ? payment_core::fwTunnel : payment_core::fwNone;
        engine_.firewall.FirewallPort = 80;
        return S_OK;
    }
    HRESULT get_ProxyUser(BSTR* value) override { return outText(engine_.ProxyUser, value); }
    HRESULT put_ProxyUser(BSTR value) override {
        return withText(value, kProxyUser, [&](const std::string& t) { return engine_.setProxyUser(t.c_str()); });
    }

    RESPONSE_TEXT(ResponseApprovalCode)
    RESPONSE_TEXT(ResponseAVS)
    RESPONSE_TEXT(ResponseCode)
    RESPONSE_TEXT(ResponseCVV2)
    HRESULT get_ResponseData(BSTR* value) override { return outText(engine_.ResponseData, value); }
    // ResponseData is never set through the interface.
    HRESULT put_ResponseData(BSTR) override { return payment_core::raiseReadOnly(kIdentity, helpContextOf(kResponseData)); }
    RESPONSE_TEXT(ResponseInvoiceNumber)
    RESPONSE_TEXT(ResponseText)
    RESPONSE_TEXT(ResponseTransactionId)

    HRESULT get_SpecialFieldCount(SHORT* value) override { return outValue(value, engine_.specialFieldCount()); }
    HRESULT put_SpecialFieldCount(SHORT value) override {
        // The engine decides whether the count is accepted.
        return result(engine_.setSpecialFieldCount(value), kSpecialFieldCount);
    }
    HRESULT get_SpecialFieldNames(SHORT index, BSTR* value) override {
        // The index is 1-based; see getSpecial.
        return getSpecial(engine_.specialNames, index, value, kSpecialFieldNames);
    }
    HRESULT put_SpecialFieldNames(SHORT index, BSTR value) override {
        // The engine checks the index and stores the name in specialNames.
        return withText(value, kSpecialFieldNames,
                        [&](const std::string& t) { return engine_.setSpecialField(engine_.specialNames, index, t.c_str()); });
    }
    HRESULT get_SpecialFieldValues(SHORT index, BSTR* value) override {
        return getSpecial(engine_.specialValues, index, value, kSpecialFieldValues);
    }
    HRESULT put_SpecialFieldValues(SHORT index, BSTR value) override {
        return withText(value, kSpecialFieldValues,
                        [&](const std::string& t) { return engine_.setSpecialField(engine_.specialValues, index, t.c_str()); });
    }

    HRESULT get_SSLAcceptServerCert(BSTR* value) override {
        payment_core::InlineString99 text;
        // The engine encodes the certificate into a local buffer; a nonzero code is raised before
        // anything is handed out.
        if (int rc = engine_.tls.acceptServerCertEncoded(text)) return result(rc, kSSLAcceptServerCert);
        return outText(text, value);
    }
    HRESULT put_SSLAcceptServerCert(BSTR value) override {
        return withText(value, kSSLAcceptServerCert, [&](const std::string& t) {
            // The length goes with the bytes, so the engine gets the whole text rather than text
            // up to a terminator.
            return engine_.tls.setAcceptServerCert(t.data(), static_cast<int>(t.size()));
        });
    }
    HRESULT get_SSLCertEncoded(BSTR* value) override {
        payment_core::InlineString99 text;
        if (int rc = engine_.tls.certEncoded(text)) return result(rc, kSSLCertEncoded);
        return outText(text, value);
    }
    HRESULT put_SSLCertEncoded(BSTR value) override {
        return withText(value, kSSLCertEncoded, [&](const std::string& t) {
            return engine_.tls.setCertEncoded(t.data(), static_cast<int>(t.size()));
        });
    }
    HRESULT get_SSLCertStore(BSTR* value) override { return outText(engine_.tls.SSLCertStore, value); }
    HRESULT put_SSLCertStore(BSTR value) override {
        return withText(value, kSSLCertStore,
                        [&](const std::string& t) { return engine_.tls.setCertStore(t.data(), static_cast<int>(t.size())); });
    }
    HRESULT get_SSLCertStorePassword(BSTR* value) override { return outText(engine_.tls.SSLCertStorePassword, value); }
    HRESULT put_SSLCertStorePassword(BSTR value) override {
        return withText(value, kSSLCertStorePassword,
                        [&](const std::string& t) { return engine_.tls.setCertStorePassword(t.c_str()); });
    }
    HRESULT get_SSLCertStoreType(LONG* value) override { return outValue(value, engine_.tls.SSLCertStoreType); }
    HRESULT put_SSLCertStoreType(LONG value) override {
        // Only store types 0 to 3 are accepted. The setter's result is not checked, and the put
        // gives S_OK.
        if (value < 0 || value > 3) return outOfRange(kSSLCertStoreType);
        engine_.tls.setCertStoreType(value);
        return S_OK;
    }
    HRESULT get_SSLCertSubject(BSTR* value) override { return outText(engine_.tls.SSLCertSubject, value); }
    HRESULT put_SSLCertSubject(BSTR value) override {
        return withText(value, kSSLCertSubject, [&](const std::string& t) { return engine_.tls.setCertSubject(t.c_str()); });
    }
    HRESULT get_SSLServerCert(BSTR* value) override { return outText(engine_.tls.SSLServerCert, value); }
    HRESULT put_SSLServerCert(BSTR) override { return payment_core::raiseReadOnly(kIdentity, helpContextOf(kSSLServerCert)); }
    HRESULT get_SSLServerCertStatus(BSTR* value) override { return outText(engine_.tls.SSLServerCertStatus, value); }
    HRESULT put_SSLServerCertStatus(BSTR) override {
        return payment_core::raiseReadOnly(kIdentity, helpContextOf(kSSLServerCertStatus));
    }

    HRESULT get_Timeout(SHORT* value) override { return outValue(value, engine_.getTimeout()); }
    HRESULT put_Timeout(SHORT value) override {
        // No range check; any SHORT goes to the engine.
        engine_.setTimeout(value);
        return S_OK;
    }
    SLOT_TEXT(TransactionAmount)
    HRESULT get_TransactionApproved(VARIANT_BOOL* value) override {
        // A null out-pointer gives E_POINTER and raises nothing.
        if (!value) return E_POINTER;
        *value = engine_.transactionApproved() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_TransactionApproved(VARIANT_BOOL) override {
        return payment_core::raiseReadOnly(kIdentity, helpContextOf(kTransactionApproved));
    }
    SLOT_TEXT(TransactionDesc)
    SLOT_TEXT(TransactionId)
    HRESULT get_TransactionType(LONG* value) override { return outValue(value, engine_.transactionType()); }
    HRESULT put_TransactionType(LONG value) override {
        // Only values from ttSale through ttAVSOnly reach the engine.
        if (value < card_control::ttSale || value > card_control::ttAVSOnly) return outOfRange(kTransactionType);
        return result(engine_.setTransactionType(value), kTransactionType);
    }

    // The B members carry the same data as the text members, but as a byte array, with no code
    // page conversion.
    HRESULT get_SSLAcceptServerCertB(VARIANT* value) override {
        payment_core::InlineString99 bytes;
        if (int rc = engine_.tls.acceptServerCertEncoded(bytes)) return result(rc, kSSLAcceptServerCertB);
        return outBytes(bytes.data(), bytes.length(), value);
    }
    HRESULT put_SSLAcceptServerCertB(VARIANT value) override {
        // The array's bytes go to the same engine setter as the text form.
        return withBytes(value, kSSLAcceptServerCertB,
                         [&](const char* b, int n) { return engine_.tls.setAcceptServerCert(b, n); });
    }
    HRESULT get_SSLCertEncodedB(VARIANT* value) override {
        payment_core::InlineString99 bytes;
        if (int rc = engine_.tls.certEncoded(bytes)) return result(rc, kSSLCertEncodedB);
        return outBytes(bytes.data(), bytes.length(), value);
    }
    HRESULT put_SSLCertEncodedB(VARIANT value) override {
        return withBytes(value, kSSLCertEncodedB, [&](const char* b, int n) { return engine_.tls.setCertEncoded(b, n); });
    }
    HRESULT get_SSLCertStoreB(VARIANT* value) override {
        // The whole stored length goes out, including any bytes after an embedded null.
        return outBytes(engine_.tls.SSLCertStore.data(), engine_.tls.SSLCertStore.length(), value);
    }
    HRESULT put_SSLCertStoreB(VARIANT value) override {
        return withBytes(value, kSSLCertStoreB, [&](const char* b, int n) { return engine_.tls.setCertStore(b, n); });
    }
    HRESULT get_SSLServerCertB(VARIANT* value) override {
        return outBytes(engine_.tls.SSLServerCert.data(), engine_.tls.SSLServerCert.length(), value);
    }
    HRESULT put_SSLServerCertB(VARIANT) override {
        return payment_core::raiseReadOnly(kIdentity, helpContextOf(kSSLServerCertB));
    }
    HRESULT get_SSLServerAuthenticationCertEncodedB(VARIANT* value) override {
        // Available only while the host runs the program; in design mode a run-time-only error is
        // raised. Without an events object the array is built from no bytes.
        if (designMode()) return payment_core::raiseRuntimeOnly(kIdentity, helpContextOf(kSSLServerAuthenticationCertEncodedB));
        return outBytes(events_ ? events_->judgedCertificate() : nullptr, events_ ? events_->judgedCertificateLength() : 0,
                        value);
    }
    HRESULT put_SSLServerAuthenticationCertEncodedB(VARIANT) override {
        return payment_core::raiseReadOnly(kIdentity, helpContextOf(kSSLServerAuthenticationCertEncodedB));
    }

#undef SLOT_TEXT
#undef RESPONSE_TEXT

    HRESULT Config(BSTR configurationString, BSTR* answer) override {
        // The answer is set to null before any work, so a failure never leaves an old pointer in
        // the caller's variable.
        if (!answer) return E_POINTER;
        *answer = nullptr;
        std::string text;
        if (!toAnsi(configurationString, text)) return result(kOutOfMemory, kConfig);
        const char* reply = nullptr;
        // A nonzero code is raised; a null reply becomes an empty string.
        const int rc = payment_core::dispatchConfig(engine_, text.c_str(), &reply);
        if (rc) return result(rc, kConfig);
        return payment_core::ansiToBstr(answer, reply ? reply : "", engine_.CodePage);
    }
    HRESULT AddSpecialField(BSTR name, BSTR value) override {
        std::string n, v;
        // Both texts are converted before the engine is called; a failure with either is reported
        // as out of memory.
        if (!toAnsi(name, n) || !toAnsi(value, v)) return result(kOutOfMemory, kAddSpecialField);
        return result(engine_.addSpecialField(n.c_str(), v.c_str()), kAddSpecialField);
    }
    HRESULT Authorize() override { return result(engine_.authorize(), kAuthorize); }
    HRESULT Capture(BSTR transactionId, BSTR transactionAmount) override {
        std::string id, amount;
        if (!toAnsi(transactionId, id) || !toAnsi(transactionAmount, amount)) return result(kOutOfMemory, kCapture);
        return result(engine_.capture(id.c_str(), amount.c_str()), kCapture);
    }
    HRESULT Credit(BSTR transactionId, BSTR transactionAmount) override {
        std::string id, amount;
        if (!toAnsi(transactionId, id) || !toAnsi(transactionAmount, amount)) return result(kOutOfMemory, kCredit);
        return result(engine_.credit(id.c_str(), amount.c_str()), kCredit);
    }
    HRESULT Interrupt() override {
        engine_.Interrupt();
        // Always S_OK; the engine's outcome is not reported.
        return S_OK;
    }
    HRESULT PreAuthorize() override { return result(engine_.preAuthorize(), kPreAuthorize); }
    HRESULT ResetData() override { return result(engine_.resetData(), kResetData); }
    HRESULT ResetSpecialFields() override { return result(engine_.resetSpecialFields(), kResetSpecialFields); }
    HRESULT VoidTransaction(BSTR transactionId) override {
        std::string id;
        if (!toAnsi(transactionId, id)) return result(kOutOfMemory, kVoidTransaction);
        return result(engine_.voidTransaction(id.c_str()), kVoidTransaction);
    }

protected:
    // A raised edge with a filled middle, then a black outline drawn with the null brush so the
    // middle stays. The 16 by 15 glyph is drawn last, one pixel at a time in dark blue, from 6
    // pixels in and 7 pixels down.
    void onDraw(HDC hdc, const RECT& bounds) override {
        RECT r = bounds;
        DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE);
        HGDIOBJ oldPen = SelectObject(hdc, GetStockObject(BLACK_PEN));
        HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(NULL_BRUSH));
        Rectangle(hdc, bounds.left, bounds.top, bounds.right, bounds.bottom);
        // The pen and brush the device context had are put back before the pixels are set.
        SelectObject(hdc, oldBrush);
        SelectObject(hdc, oldPen);
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 16; ++x)
                if (kGlyph[y][x] == '#') SetPixel(hdc, bounds.left + 6 + x, bounds.top + 7 + y, RGB(0, 0, 128));
    }

private:
    // Code 0 is S_OK. Any other code is raised through the engine as a COM error with the member's
    // help context.
    HRESULT result(int code, DISPID id) {
        if (code == 0) return S_OK;
        return payment_core::raiseComError(engine_, kIdentity, code, helpContextOf(id));
    }
    HRESULT outOfRange(DISPID id) { return payment_core::raiseOutOfRange(kIdentity, helpContextOf(id)); }

    // Converts through the engine's code page; callers treat false as out of memory.
    bool toAnsi(BSTR text, std::string& out) const {
        return payment_core::textToAnsi(com::view(text), engine_.CodePage, out);
    }

    template <class F>
    HRESULT withText(BSTR value, DISPID id, F&& apply) {
        std::string text;
        // A failed conversion returns before the engine's last error is reset, so that error is
        // left as it was.
        if (!toAnsi(value, text)) return result(kOutOfMemory, id);
        // Cleared before the setter runs, so an error left by an earlier call is not carried into
        // this call's result.
        engine_.lastError.reset();
        return result(apply(text), id);
    }
    template <class F>
    HRESULT withBytes(const VARIANT& value, DISPID id, F&& apply) {
        SAFEARRAY* array = nullptr;
        if (!isOneDimensionalByteArray(value, array))
            return payment_core::raiseNotByteArray(kIdentity, helpContextOf(id));
        // If either bound cannot be read, these starting values make high below low and n 0.
        // Bounds 1 to 4 give n = 4; an empty array, whose upper bound is one below its lower,
        // gives 0.
        LONG low = 0, high = -1;
        SafeArrayGetLBound(array, 1, &low);
        SafeArrayGetUBound(array, 1, &high);
        void* data = nullptr;
        // Failing to lock the array's data is reported as out of memory.
        if (FAILED(SafeArrayAccessData(array, &data))) return result(kOutOfMemory, id);
        const int n = high >= low ? static_cast<int>(high - low + 1) : 0;
        engine_.lastError.reset();
        const int rc = apply(static_cast<const char*>(data), n);
        // The data pointer is no longer valid after the unlock, so apply must copy what it keeps
        // before returning.
        SafeArrayUnaccessData(array);
        return result(rc, id);
    }

    HRESULT putSlot(RequestSlot slot, BSTR value, DISPID id) {
        // The slot goes to the engine as its integer value.
        return withText(value, id,
                        [&](const std::string& t) { return engine_.setRequestField(static_cast<int>(slot), t.c_str()); });
    }

    template <int N>
    HRESULT outText(const payment_core::InlineString<N>& text, BSTR* value) {
        if (!value) return E_POINTER;
        // The buffer's own length is passed, so embedded nulls survive the conversion.
        return payment_core::ansiToBstr(value, text.data(), engine_.CodePage, text.length());
    }
    HRESULT outText(const char* text, BSTR* value) {
        if (!value) return E_POINTER;
        // Stops at the terminator; a null text comes out as an empty string.
        return payment_core::ansiToBstr(value, text ? text : "", engine_.CodePage);
    }
    template <class T>
    static HRESULT outValue(T* value, int v) {
        if (!value) return E_POINTER;
        *value = static_cast<T>(v);
        return S_OK;
    }
    static HRESULT outBytes(const char* bytes, int length, VARIANT* value) {
        if (!value) return E_POINTER;
        // The result of bytesToVariant is not checked; S_OK is always returned for a non-null
        // out-pointer.
        payment_core::bytesToVariant(reinterpret_cast<const BYTE*>(bytes), length, value);
        return S_OK;
    }
    HRESULT getSpecial(const payment_core::StringList& list, SHORT index, BSTR* value, DISPID id) {
        if (!value) return E_POINTER;
        const char* text = nullptr;
        // The engine checks the index first, so itemLength(index - 1) runs only for an index the
        // engine accepted. Index 1 is the list's first item.
        if (int rc = engine_.specialField(list, index, &text)) return result(rc, id);
        return payment_core::ansiToBstr(value, text, engine_.CodePage, list.itemLength(index - 1));
    }

    // Declared before events_, so it is built first and destroyed last; see the destructor.
    GatewayEngine engine_;
    std::unique_ptr<payment_core::PaymentEvents> events_;
};

// The registration entry for the class: its GUID as text, class name, both ProgIDs, insertable,
// misc status, type library and version 1.0.
activex::ClassEntry corviskClassEntry() {
    activex::ControlRegistration r;
    r.clsid = com::formatGuid(CLSID_Corvisk);
    r.className = "Corvisk Class";
    r.progId = kProgId;
    r.independentProgId = kIndependentProgId;
    r.insertable = true;
    r.miscStatus = kMiscStatus;
    r.typeLib = com::formatGuid(LIBID_CORVISKLib);
    r.version = "1.0";
    // The entry creates Corvisk objects and carries the script built from this registration.
    return activex::classEntry<Corvisk>(activex::controlScript(r));
}

}  // namespace corvisk
