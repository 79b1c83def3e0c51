/*
 * Builds, sends and reads the three SOAP calls of an express checkout (set up, get details, do
 * payment). The host sets fields on CheckoutEngine, and fixed templates whose "~N~" placeholders
 * name parameter numbers pull those fields in through templateParameter and parameterField,
 * escaped as character data. Each public call runs in the same order: refuse while busy, open a
 * scope on inCall_, clear the last request and answer, check required fields, check that every
 * value to be sent is XML-representable, build the body, then hand it to callApi. callApi sets the
 * credentials header, namespaces and method, posts, keeps the answer, copies any PayerID, reports
 * Errors entries and turns a failing Ack into kProviderError. responseText and responseToken both
 * return pointers into answer_, so each call overwrites what the previous one returned.
 */
#include "express_checkout/checkout_engine.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "express_checkout/client_certificate.h"
#include "payment_core/text_utils.h"
#include "win32/codepage.h"

#ifndef EXPRESS_CHECKOUT_API_HOST
#error "EXPRESS_CHECKOUT_API_HOST names the provider's live API host"
#endif

namespace express_checkout {

using namespace payment_core;

namespace {

// The method URI of every call, set in callApi; the credentials header writes the same namespace
// out literally.
constexpr const char* kApiNamespace = "urn:ebay:api:PayPalAPI";
// Expanded ahead of every template by buildBody, so parameter 0 (Version) goes into every body.
constexpr const char* kVersionLine = "<Version xmlns=\"urn:ebay:apis:eBLBaseComponents\">~0~</Version>\n";

// Placeholder numbers are indexes into parameterField's table, except 1 (Currency) and 14 (the
// PaymentAction word), which templateParameter supplies itself; an empty field still yields an
// empty element.
constexpr const char* kSetCheckoutTemplate =
    "<SetExpressCheckoutRequestDetails xmlns=\"urn:ebay:apis:eBLBaseComponents\">\n"
    "  <OrderTotal currencyID=\"~1~\">~2~</OrderTotal>\n"
    "  <ReturnURL>~12~</ReturnURL>\n"
    "  <CancelURL>~13~</CancelURL>\n"
    "  <Token>~11~</Token>\n"
    "  <MaxAmount>~16~</MaxAmount>\n"
    "  <OrderDescription>~7~</OrderDescription>\n"
    "  <Custom>~17~</Custom>\n"
    "  <InvoiceId>~8~</InvoiceId>\n"
    "  <ReqConfirmShipping>~18~</ReqConfirmShipping>\n"
    "  <NoShipping>~19~</NoShipping>\n"
    "  <LocaleCode>~20~</LocaleCode>\n"
    "  <PageStyle>~21~</PageStyle>\n"
    "  <cpp-header-image>~22~</cpp-header-image>\n"
    "  <cpp-header-border-color>~23~</cpp-header-border-color>\n"
    "  <cpp-header-back-color>~24~</cpp-header-back-color>\n"
    "  <cpp-payflow-color>~25~</cpp-payflow-color>\n"
    "  <PaymentAction>~14~</PaymentAction>\n"
    "  <BuyerEmail>~15~</BuyerEmail>\n"
    "</SetExpressCheckoutRequestDetails>\n";

// Only the Version line and the token travel with a details request.
constexpr const char* kDetailsTemplate = "<Token>~11~</Token>\n";

// Left open inside PaymentDetails so that buildBody can append PaymentItem elements before closing
// it with kPaymentTemplateEnd; on its own this text is not well-formed.
constexpr const char* kPaymentTemplate =
    "<DoExpressCheckoutPaymentRequestDetails xmlns=\"urn:ebay:apis:eBLBaseComponents\">\n"
    "  <PaymentAction>~14~</PaymentAction>\n"
    "  <Token>~11~</Token>\n"
    "  <PayerID>~26~</PayerID>\n"
    "  <PaymentDetails>\n"
    "    <OrderTotal currencyID=\"~1~\">~2~</OrderTotal>\n"
    "    <ItemTotal currencyID=\"~1~\">~3~</ItemTotal>\n"
    "    <ShippingTotal currencyID=\"~1~\">~4~</ShippingTotal>\n"
    "    <HandlingTotal currencyID=\"~1~\">~5~</HandlingTotal>\n"
    "    <TaxTotal currencyID=\"~1~\">~6~</TaxTotal>\n"
    "    <OrderDescription>~7~</OrderDescription>\n"
    "    <InvoiceID>~8~</InvoiceID>\n"
    "    <ButtonSource>~9~</ButtonSource>\n"
    "    <NotifyURL>~10~</NotifyURL>\n";

// Appended by buildBody only when withItems is true, which checkoutPayment passes together with
// kPaymentTemplate.
constexpr const char* kPaymentTemplateEnd =
    "  </PaymentDetails>\n"
    "</DoExpressCheckoutPaymentRequestDetails>\n";

// Where an answer's token may stand, from its Body on, the first that holds one counting.
constexpr const char* kTokenPaths[] = {
    "DoExpressCheckoutPaymentResponse/DoExpressCheckoutPaymentResponseDetails/Token",
    "GetExpressCheckoutDetailsResponse/GetExpressCheckoutDetailsResponseDetails/Token",
    "SetExpressCheckoutResponse/Token",
};

// A value set by the host goes in as character data, so that its element carries exactly that
// value: the markup characters as entities, CR and TAB as character references (a reader
// would otherwise normalise them away).
int appendValue(InlineString99& out, const char* text, std::size_t length) {
    int result = kOk;
    // plain is the start of the run of bytes not yet copied, so each run goes out in one append.
    // For "a<b", i = 1 flushes "a", then "&lt;", and plain becomes 2; the tail step then adds "b",
    // giving "a&lt;b".
    std::size_t plain = 0;
    // The loop stops at the first failing append and returns that code, leaving out partly
    // written.
    for (std::size_t i = 0; i < length && !result; ++i) {
        const char* entity;
        switch (text[i]) {
        case '"': entity = "&quot;"; break;
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '\r': entity = "&#13;"; break;
        case '\t': entity = "&#9;"; break;
        // Apostrophes, line feeds and all other bytes stay in the pending run.
        default: continue;
        }
        result = out.append(text + plain, i - plain);
        if (!result) result = out.appendCString(entity);
        plain = i + 1;
    }
    // Copies the tail after the last escaped byte, or the whole text when nothing was escaped.
    if (!result) result = out.append(text + plain, length - plain);
    return result;
}

// Takes the length from the string rather than from strlen, so every stored byte is escaped and
// sent.
int appendValue(InlineString99& out, const InlineString99& text) {
    return appendValue(out, text.data(), static_cast<std::size_t>(text.length()));
}

// Item i of a list, by its stored length; callers keep i below itemCount().
int appendItem(InlineString99& out, const StringList& list, int i) {
    return appendValue(out, list.get(i), static_cast<std::size_t>(list.itemLength(i)));
}

// Replaces to's content with from's bytes, by length.
int copyText(InlineString99& to, const InlineString99& from) {
    return to.assign(static_cast<std::size_t>(from.length()), from.data());
}

}  // namespace

// The macro is joined to the literals at compile time; the #error above stops the build when it is
// not defined.
const char* defaultEndpoint() { return "https://" EXPRESS_CHECKOUT_API_HOST "/2.0/"; }

// Empties the five item lists that setItemCount keeps the same size.
CheckoutEngineBase::~CheckoutEngineBase() {
    ItemAmount.reset();
    ItemName.reset();
    ItemNumber.reset();
    ItemQuantity.reset();
    ItemSalesTax.reset();
}

// A negative count is treated as zero. The lists are resized in a fixed order, and the first
// failing resize ends the call with its code.
int CheckoutEngineBase::setItemCount(int n) {
    if (n < 0) n = 0;
    int result = ItemAmount.resize(n);
    if (!result) result = ItemName.resize(n);
    if (!result) result = ItemNumber.resize(n);
    if (!result) result = ItemQuantity.resize(n);
    if (!result) result = ItemSalesTax.resize(n);
    return result;
}

// The same three resets that the control's Reset method runs, so a new engine starts in the state
// Reset leaves.
CheckoutEngine::CheckoutEngine() {
    resetRequestFields();
    resetOrder();
    resetConnection();
}

CheckoutEngine::~CheckoutEngine() = default;

void CheckoutEngine::resetRequestFields() {
    Token.reset();
    ReturnURL.reset();
    CancelURL.reset();
    // The payment action reverts to a sale.
    PaymentAction = aSale;
    BuyerEmail.reset();
    PayerId.reset();
    // Each optional set-up field is cleared through one loop over their addresses.
    for (InlineString99* text : {&MaxAmount, &Custom, &ReqConfirmShipping, &NoShipping, &LocaleCode, &PageStyle,
                                 &HeaderImage, &HeaderBorderColor, &HeaderBackColor, &PayflowColor}) {
        text->reset();
    }
}

void CheckoutEngine::resetOrder() {
    // The currency defaults to USD rather than empty, so parameter 1 always has a value after a
    // reset.
    Currency.assignCString("USD");
    OrderTotal.reset();
    ShippingTotal.reset();
    TaxTotal.reset();
    OrderDescription.reset();
    InvoiceNumber.reset();
    // Shrinking to zero clears every item list together.
    setItemCount(0);
    ItemTotal.reset();
    HandlingTotal.reset();
    NotifyURL.reset();
    // ButtonSource goes back to the bare base, without any suffix added by setButtonSource.
    ButtonSource.assignCString(kButtonSourceBase);
}

void CheckoutEngine::resetConnection() {
    // Clears the SOAP layer's own state first, before the endpoint and version are set again.
    doAction(kSoapReset);
    Endpoint.assignCString(defaultEndpoint());
    // Version is parameter 0 and is sent in every body.
    Version.assignCString("1.0");
    ApiUsername.reset();
    ApiPassword.reset();
}

// Maps a placeholder number to the field it reads through a pointer-to-member table, where the
// table index is the number. For example, n = 11 gives name "Token" and &Token. The names also
// head checkSendable's messages. name is written only when a field is found.
const InlineString99* CheckoutEngine::parameterField(int n, const char*& name) const {
    struct Field {
        const char* name;
        const InlineString99 CheckoutEngine::*field;
    };
    // Parameters 1 and 14 are the control's own words.
    static constexpr Field kFields[kTemplateParameterCount] = {
        {"Version", &CheckoutEngine::Version},
        {nullptr, nullptr},
        {"OrderTotal", &CheckoutEngine::OrderTotal},
        {"ItemTotal", &CheckoutEngine::ItemTotal},
        {"ShippingTotal", &CheckoutEngine::ShippingTotal},
        {"HandlingTotal", &CheckoutEngine::HandlingTotal},
        {"TaxTotal", &CheckoutEngine::TaxTotal},
        {"OrderDescription", &CheckoutEngine::OrderDescription},
        {"InvoiceNumber", &CheckoutEngine::InvoiceNumber},
        {"ButtonSource", &CheckoutEngine::ButtonSource},
        {"NotifyURL", &CheckoutEngine::NotifyURL},
        {"Token", &CheckoutEngine::Token},
        {"ReturnURL", &CheckoutEngine::ReturnURL},
        {"CancelURL", &CheckoutEngine::CancelURL},
        {nullptr, nullptr},
        {"BuyerEmail", &CheckoutEngine::BuyerEmail},
        {"MaxAmount", &CheckoutEngine::MaxAmount},
        {"Custom", &CheckoutEngine::Custom},
        {"ReqConfirmShipping", &CheckoutEngine::ReqConfirmShipping},
        {"NoShipping", &CheckoutEngine::NoShipping},
        {"LocaleCode", &CheckoutEngine::LocaleCode},
        {"PageStyle", &CheckoutEngine::PageStyle},
        {"cpp-header-image", &CheckoutEngine::HeaderImage},
        {"cpp-header-border-color", &CheckoutEngine::HeaderBorderColor},
        {"cpp-header-back-color", &CheckoutEngine::HeaderBackColor},
        {"cpp-payflow-color", &CheckoutEngine::PayflowColor},
        {"PayerId", &CheckoutEngine::PayerId},
    };
    // Out-of-range numbers and the empty entries for 1 and 14 give nullptr and leave name
    // unchanged.
    if (n < 0 || n >= kTemplateParameterCount || !kFields[n].field) return nullptr;
    name = kFields[n].name;
    // Binds the member pointer to this engine, giving the address of the live field.
    return &(this->*kFields[n].field);
}

const char* CheckoutEngine::templateParameter(int n) const {
    // Currency comes from its own field, which has no table entry.
    if (n == 1) return Currency.data();
    // Any action other than aAuthorization is sent as "Sale".
    if (n == 14) return PaymentAction == aAuthorization ? "Authorization" : "Sale";
    const char* name = nullptr;
    const InlineString99* field = parameterField(n, name);
    // Numbers without a field expand to nothing, so the template keeps an empty element.
    return field ? field->data() : "";
}

namespace {
// The template text with "~N~" as what appendParameter(N) appends and "~~" as one "~"; a number
// outside 0-26 stands for nothing.
template <typename AppendParameter>
int expand(const char* text, InlineString99& out, AppendParameter&& appendParameter) {
    int result = kOk;
    // For "a~2~b" with OrderTotal "9.99" this yields "a9.99b", and "~~" yields one "~".
    const char* p = text;
    while (*p && !result) {
        if (*p != '~') {
            // Copies everything up to the next "~", or to the end, in one append.
            const char* next = std::strchr(p, '~');
            const std::size_t n = next ? static_cast<std::size_t>(next - p) : std::strlen(p);
            result = out.append(p, n);
            p += n;
            continue;
        }
        const char* close = std::strchr(p + 1, '~');
        // A "~" with no closing partner is dropped and the rest of the text is copied literally.
        if (!close) {
            result = out.appendCString(p + 1);
            break;
        }
        if (close == p + 1) {
            result = out.appendChar('~');
        } else {
            // The number ends at the closing "~" at the latest.
            const int n = parseInt(p + 1);
            // A number out of range still consumes its placeholder but appends nothing.
            if (n >= 0 && n < kTemplateParameterCount) result = appendParameter(n);
        }
        // Continues after the closing "~", which the branches above have used up.
        p = close + 1;
    }
    return result;
}
}  // namespace

// Unlike buildBody, this substitutes parameters[n] as given, with no escaping; parameters must
// hold an entry for every number the text uses.
int CheckoutEngine::expandTemplate(const char* text, const char* const* parameters, InlineString99& out) {
    return expand(text, out, [&](int n) { return out.appendCString(parameters[n]); });
}

// Host data is never template text: the template is expanded with the parameters as values,
// and the item texts follow it as values too.
int CheckoutEngine::buildBody(const char* templateText, bool withItems, InlineString99& out) {
    // Room for the texts with values of a usual size; longer ones grow it as they must.
    int result = out.reserve(std::strlen(kVersionLine) + std::strlen(templateText) + 512);
    // Each parameter value goes through appendValue, so markup characters in host fields become
    // entities.
    const auto appendParameter = [&](int n) {
        const char* value = templateParameter(n);
        return appendValue(out, value, std::strlen(value));
    };
    // The Version line comes first, so the template's elements follow it.
    if (!result) result = expand(kVersionLine, out, appendParameter);
    if (!result) result = expand(templateText, out, appendParameter);
    // Each item writes Name, Amount, Number and Quantity; ItemSalesTax is not written into the
    // body.
    for (int i = 0; withItems && !result && i < itemCount(); ++i) {
        result = out.appendCString("  <PaymentItem>    <Name>");
        if (!result) result = appendItem(out, ItemName, i);
        if (!result) result = out.appendCString("</Name>    <Amount>");
        if (!result) result = appendItem(out, ItemAmount, i);
        if (!result) result = out.appendCString("</Amount>     <Number>");
        if (!result) result = appendItem(out, ItemNumber, i);
        if (!result) result = out.appendCString("</Number>    <Quantity>");
        if (!result) result = appendItem(out, ItemQuantity, i);
        if (!result) result = out.appendCString("</Quantity>  </PaymentItem>");
    }
    // Closes PaymentDetails and the request element that kPaymentTemplate left open.
    if (!result && withItems) result = out.appendCString(kPaymentTemplateEnd);
    return result;
}

namespace {
// The first character of the bytes that XML cannot carry, as its number; -1 when there is none.
// Below 0x20 only tab, line feed and CR are characters; in UTF-8, U+FFFE and U+FFFF are none.
long firstUnsendable(const char* bytes, std::size_t n, bool utf8) {
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        // A control byte is returned as it is; for example, 0x0B is later reported as U+000B.
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return b;
        // The check applies only under UTF-8; other code pages leave bytes of 0x80 and above
        // unchecked.
        if (utf8 && b == 0xEF && i + 2 < n && static_cast<unsigned char>(bytes[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(bytes[i + 2]) & 0xFE) == 0xBE) {
            // EF BF BE gives 0xFFFE and EF BF BF gives 0xFFFF, because the low bit of the third
            // byte picks which one.
            return 0xFFFE | (static_cast<unsigned char>(bytes[i + 2]) & 1);
        }
    }
    return -1;
}
}  // namespace

// The value counts as UTF-8 only when CodePage resolves to CP_UTF8. On the first unsendable
// character it sets a message and returns kUnsendableValue.
int CheckoutEngine::checkSendable(const char* name, int index, const char* bytes, std::size_t n) {
    const long c = firstUnsendable(bytes, n, resolveCodePage(CodePage) == static_cast<int>(CP_UTF8));
    if (c < 0) return kOk;
    char text[160];
    if (index < 0) {
        // For example, "Custom holds a character that XML cannot carry (U+000B)."; snprintf
        // truncates the message to the buffer.
        std::snprintf(text, sizeof text, "%s holds a character that XML cannot carry (U+%04lX).", name, c);
    } else {
        // Item values also name their index, as in "ItemName(2) holds ...".
        std::snprintf(text, sizeof text, "%s(%d) holds a character that XML cannot carry (U+%04lX).", name, index, c);
    }
    setLastError(text);
    return kUnsendableValue;
}

// Every value the request carries, before anything is built or sent.
namespace {
// The parameters that a call's body carries, one bit each.
std::uint32_t sentParameters(const char* templateText) {
    static_assert(kTemplateParameterCount <= 32, "one bit per parameter");
    // Bit n is set when "~n~" appears in the Version line or the template. The details template
    // has "~0~" and "~11~", which gives 0x801.
    std::uint32_t sent = 0;
    // Eight bytes hold the longest placeholder, "~26~", and its NUL.
    char placeholder[8];
    for (int n = 0; n < kTemplateParameterCount; ++n) {
        std::snprintf(placeholder, sizeof placeholder, "~%d~", n);
        if (std::strstr(kVersionLine, placeholder) || std::strstr(templateText, placeholder)) sent |= 1u << n;
    }
    return sent;
}

// The templates are fixed, so what each sends is worked out once.
std::uint32_t templateParameters(const char* templateText) {
    // The templates are recognised by address, not by content. Their masks are computed once, on
    // the first call.
    static const std::uint32_t setCheckout = sentParameters(kSetCheckoutTemplate);
    static const std::uint32_t details = sentParameters(kDetailsTemplate);
    static const std::uint32_t payment = sentParameters(kPaymentTemplate);
    if (templateText == kSetCheckoutTemplate) return setCheckout;
    if (templateText == kDetailsTemplate) return details;
    if (templateText == kPaymentTemplate) return payment;
    // Any other text is scanned afresh on each call.
    return sentParameters(templateText);
}
}  // namespace

int CheckoutEngine::checkRequestValues(const char* templateText, bool withItems) {
    // The credentials go into every request header, so they are checked whatever the template.
    int result = checkSendable("Username", -1, ApiUsername.data(), static_cast<std::size_t>(ApiUsername.length()));
    if (!result) result = checkSendable("Password", -1, ApiPassword.data(), static_cast<std::size_t>(ApiPassword.length()));
    const std::uint32_t sent = templateParameters(templateText);
    // Only fields that the template sends are checked, so a getCheckoutDetails call is not refused
    // over an OrderTotal it never sends.
    for (int n = 0; !result && n < kTemplateParameterCount; ++n) {
        const char* name = nullptr;
        const InlineString99* field = parameterField(n, name);
        if (field && (sent >> n & 1u)) result = checkSendable(name, -1, field->data(), static_cast<std::size_t>(field->length()));
    }
    const struct {
        const char* name;
        const StringList& list;
    } items[] = {{"ItemName", ItemName}, {"ItemAmount", ItemAmount}, {"ItemNumber", ItemNumber}};
    // Stops at the first failure, so the message names only the first offending value.
    for (int i = 0; withItems && !result && i < itemCount(); ++i) {
        for (const auto& item : items) {
            if (!result) {
                result = checkSendable(item.name, i, item.list.get(i), static_cast<std::size_t>(item.list.itemLength(i)));
            }
        }
    }
    return result;
}

void CheckoutEngine::startCall() {
    // Clearing these here means that a call which fails before posting leaves them empty, rather
    // than showing the previous call's data.
    Request.reset();
    Response.reset();
    response.parser.reset();
}

// An empty field fails with kMissingField and the message given.
int CheckoutEngine::require(const InlineString99& field, const char* message) {
    if (!field.empty()) return kOk;
    setLastError(message);
    return kMissingField;
}

// Any one of the three flags counts; inCall_ is the flag this engine's own calls hold through
// CallScope.
bool CheckoutEngine::busy() const { return inCall_ || currentAction || winInetAction; }

int CheckoutEngine::refuseWhileBusy() {
    if (!busy()) return kOk;
    // The busy code is passed both as the error's code and as the result.
    setLastError("Busy performing current action.", kHttpBusy);
    return kHttpBusy;
}

// Required fields are checked before any value scan or body build, so the first message names a
// missing field.
int CheckoutEngine::setCheckout() {
    int result = refuseWhileBusy();
    if (result) return result;
    // The scope is built on inCall_, which busy() reads, for the rest of this call.
    const CallScope scope(inCall_);
    startCall();
    result = require(OrderTotal, "An OrderTotal is required for this transaction.");
    if (!result) result = require(ReturnURL, "A ReturnURL is required for this transaction.");
    if (!result) result = require(CancelURL, "A CancelURL is required for this transaction.");
    if (!result) result = checkRequestValues(kSetCheckoutTemplate, false);
    if (result) return result;
    InlineString99 body;
    result = buildBody(kSetCheckoutTemplate, false, body);
    if (result) return result;
    return callApi("SetExpressCheckoutReq", "SetExpressCheckoutRequest", body.data());
}

int CheckoutEngine::getCheckoutDetails(const char* token, int length) {
    int result = refuseWhileBusy();
    if (result) return result;
    const CallScope scope(inCall_);
    startCall();
    // A negative length means token is NUL-terminated. Token is stored before it is checked, so it
    // stays set even when the call then fails.
    result = length < 0 ? Token.assignCString(token) : Token.assign(static_cast<std::size_t>(length), token);
    if (!result) result = require(Token, "A Token is required for this transaction.");
    if (!result) result = checkRequestValues(kDetailsTemplate, false);
    if (result) return result;
    InlineString99 body;
    result = buildBody(kDetailsTemplate, false, body);
    if (result) return result;
    return callApi("GetExpressCheckoutDetailsReq", "GetExpressCheckoutDetailsRequest", body.data());
}

// Only this call sends items, and it needs Token, PayerId and OrderTotal.
int CheckoutEngine::checkoutPayment() {
    int result = refuseWhileBusy();
    if (result) return result;
    const CallScope scope(inCall_);
    startCall();
    result = require(Token, "A Token is required for this transaction.");
    if (!result) result = require(PayerId, "A PayerId is required for this transaction.");
    if (!result) result = require(OrderTotal, "An OrderTotal is required for this transaction.");
    if (!result) result = checkRequestValues(kPaymentTemplate, true);
    if (result) return result;
    InlineString99 body;
    result = buildBody(kPaymentTemplate, true, body);
    if (result) return result;
    return callApi("DoExpressCheckoutPaymentReq", "DoExpressCheckoutPaymentRequest", body.data());
}

int CheckoutEngine::callApi(const char* method, const char* parameter, const char* body) {
    // Clears the parameters left from the previous call before addParam adds this call's one.
    int result = setParamCount(0);
    InlineString99 header;
    if (!result) {
        result = header.appendCString("<RequesterCredentials xmlns=\"urn:ebay:api:PayPalAPI\" "
                                      "SOAP-ENV:mustUnderstand=\"1\"><Credentials "
                                      "xmlns=\"urn:ebay:apis:eBLBaseComponents\"><Username>");
    }
    // The credentials are escaped like any other value, so a password "a&b" is sent as "a&amp;b".
    if (!result) result = appendValue(header, ApiUsername);
    if (!result) result = header.appendCString("</Username><Password>");
    if (!result) result = appendValue(header, ApiPassword);
    if (!result) result = header.appendCString("</Password><Subject/></Credentials></RequesterCredentials>");
    // The declarations replace those of the previous call: a repeated one would make the
    // envelope ill-formed.
    if (!result) result = resetNamespaces();
    if (!result) result = addNamespace("xsi", "http://www.w3.org/1999/XMLSchema-instance");
    if (!result) result = addNamespace("SOAP-ENC", kSoapEncodingNamespace);
    if (!result) result = addNamespace("xsd", "http://www.w3.org/1999/XMLSchema");
    if (!result) result = MethodNamespacePrefix.assignCString("");
    if (!result) result = SOAPHeader.assign(static_cast<std::size_t>(header.length()), header.data());
    if (!result) result = setMethodURI(kApiNamespace);
    if (!result) result = setSOAPAction("");
    if (!result) result = setMethod(method);
    if (!result) result = addParam(parameter, body, true);
    // The build leaves the request text in PostData; it is copied into Request here because after
    // postBuilt PostData holds the reply.
    if (!result) result = doAction(kSoapBuild);
    if (!result) result = copyText(Request, PostData);
    if (!result) result = setUrl(Endpoint.data(), false);
    if (result) return result;
    result = postBuilt();
    // These results keep the reply text, so that Response can be read after a fault or a failed
    // status as well as after success.
    if (!result || result == kSoapFault || result == kHttpStatusFailure || (result >= 201 && result <= 210)) {
        Response.assign(static_cast<std::size_t>(PostData.length()), PostData.data());
    }
    // The message reads "SOAP Fault in <code>: <string>".
    if (result == kSoapFault) {
        InlineString99 text;
        text.appendCString("SOAP Fault in ");
        text.appendCString(faultCode());
        text.appendCString(": ");
        text.appendCString(faultString());
        setLastError(text.data());
        return kSoapFault;
    }
    if (result) return result;
    // The PayerID is copied first, so it is kept even when an Errors entry or the Ack then fails
    // the call. Errors are walked before the Ack, so a listed error gives its own message rather
    // than the general one.
    result = copyPayerId();
    if (!result) result = walkErrors();
    if (!result) result = checkAck();
    return result;
}

// An answer that says it failed fails the call, whether or not it lists an error entry.
int CheckoutEngine::checkAck() {
    InlineString99 ack;
    // [1] is the first child of Body, the response element of the method. A missing Ack reads as
    // empty and passes.
    int result = ack.assignCString(responseText("/Envelope/Body/[1]/Ack"));
    if (result || (!ack.equals("Failure") && !ack.equals("FailureWithWarning"))) return result;
    InlineString99 text;
    // For example, "The provider answered Failure."
    result = text.appendCString("The provider answered ");
    if (!result) result = text.append(ack.data(), static_cast<std::size_t>(ack.length()));
    if (!result) result = text.appendChar('.');
    if (result) return result;
    // The event carries the same text that becomes lastError.
    if (eventSink) {
        eventSink->setCodePage(CodePage);
        eventSink->Error(kProviderError, text.data());
    }
    setLastError(text.data());
    return kProviderError;
}

int CheckoutEngine::copyPayerId() {
    InlineString99 path;
    int result = path.appendCString(kDetailsPath);
    if (!result) result = path.appendCString("PayerInfo/PayerID");
    if (result) return result;
    // A non-zero selectPath result means the path is absent; PayerId then keeps its value, as it
    // also does when the element is empty.
    if (response.selectPath(path.data())) return kOk;
    const char* text = response.elementText();
    return *text ? PayerId.assignCString(text) : kOk;
}

int CheckoutEngine::walkErrors() {
    // Without a response element there is nothing to walk, and the call passes.
    if (response.selectPath("/Envelope/Body/[1]")) return kOk;
    const int method = response.selected();
    const int children = response.childCount();
    // Walks the children of the response element, each found after the previous entry, with 0
    // starting from the first; childCount bounds the walk.
    for (int i = 1, entry = 0; i <= children && !response.selectChildAfter(method, entry); ++i) {
        entry = response.selected();
        if (std::strcmp(response.localName(), "Errors") != 0) continue;
        InlineString99 text;
        int result = text.appendChar('[');
        // An entry with ErrorCode 10001 builds "[10001] Short. Long. ". A missing field drops its
        // text but keeps its separator.
        for (const char* field : {"ErrorCode", "ShortMessage", "LongMessage"}) {
            // selectPath moves the selection, so each field starts again from the entry.
            response.select(entry);
            if (!result && !response.selectPath(field)) result = text.appendCString(response.elementText());
            if (!result) result = text.appendCString(field[0] == 'E' ? "] " : ". ");
        }
        if (result) return result;
        // Drops the trailing space after the last ". ".
        text.removeLast();
        // Every Errors entry raises an event, warnings included.
        if (eventSink) {
            eventSink->setCodePage(CodePage);
            eventSink->Error(kProviderError, text.data());
        }
        response.select(entry);
        // Only an entry whose severity is "Error" fails the call; the others are reported through
        // events alone.
        if (!response.selectPath("SeverityCode") && std::strcmp(response.elementText(), "Error") == 0) {
            setLastError(text.data());
            return kProviderError;
        }
    }
    return kOk;
}

int CheckoutEngine::setCertStore(const char* bytes, int length) {
    // Once the store is set, the client certificate is looked up again against it.
    const int result = tls.setCertStore(bytes, length);
    return result ? result : selectClientCertificate(*this, tls, true);
}

int CheckoutEngine::setCertSubject(const char* text) {
    // A new subject also looks the client certificate up again.
    const int result = tls.SSLCertSubject.assignCString(text);
    return result ? result : selectClientCertificate(*this, tls, true);
}

int CheckoutEngine::setCertEncoded(const char* bytes, int length) {
    // Unlike the two setters above, this one does not run the certificate lookup again.
    return setClientCertificateEncoded(tls, bytes, length);
}

const char* CheckoutEngine::responseText(const char* path) {
    // An absent path gives an empty string.
    answer_.reset();
    if (!response.selectPath(path)) answer_.assignCString(response.elementText());
    return answer_.data();
}

// The two parts are joined without a separator, so base must end with "/".
const char* CheckoutEngine::responseText(const char* base, const char* rest) {
    InlineString99 path;
    path.appendCString(base);
    path.appendCString(rest);
    return responseText(path.data());
}

const char* CheckoutEngine::responseToken() {
    answer_.reset();
    // An answer without Body gives an empty token.
    if (response.selectPath("/Envelope/Body")) return answer_.data();
    const int body = response.selected();
    for (const char* path : kTokenPaths) {
        // Each candidate path is tried from Body again, because a failed selectPath can move the
        // selection. The first non-empty token wins.
        response.select(body);
        if (!response.selectPath(path) && *response.elementText()) {
            answer_.assignCString(response.elementText());
            break;
        }
    }
    return answer_.data();
}

int CheckoutEngine::setButtonSource(const char* value) {
    // For value "X" the result is the base, then ".X"; a null or empty value leaves the base
    // alone.
    int result = ButtonSource.assignCString(kButtonSourceBase);
    if (!result && value && *value) {
        result = ButtonSource.appendChar('.');
        if (!result) result = ButtonSource.appendCString(value);
    }
    return result;
}

int CheckoutEngine::config(ConfigRequest& request, const char** answer) {
    if (answer) *answer = "";
    const bool query = request.isQuery;
    if (request.nameIs("ButtonSource")) {
        // A query returns the whole text, suffix included.
        return query ? answerText(answer, ButtonSource.data()) : setButtonSource(request.value.data());
    }
    if (request.nameIs("Version")) {
        return query ? answerText(answer, Version.data()) : copyText(Version, request.value);
    }
    struct ReadOnlyKey {
        const char* name;
        const char* path;
    };
    static constexpr ReadOnlyKey kAnswerKeys[] = {
        {"Timestamp", "/Envelope/Body/[1]/Timestamp"},
        {"ResponseVersion", "/Envelope/Body/[1]/Version"},
        {"Build", "/Envelope/Body/[1]/Build"},
        {"CorrelationId", "/Envelope/Body/[1]/CorrelationID"},
    };
    for (const ReadOnlyKey& key : kAnswerKeys) {
        if (!request.nameIs(key.name)) continue;
        // Setting a read-only key is accepted and does nothing.
        if (!query) return kOk;
        InlineString99 text;
        const int result = text.assignCString(responseText(key.path));
        return result ? result : answerText(answer, text.data());
    }
    const bool request_ = request.nameIs("Request");
    if (request_ || request.nameIs("Response")) {
        if (!query) return kOk;
        const InlineString99& text = request_ ? Request : Response;
        // The answer is copied into lastError so that the pointer handed back outlives this call;
        // the next error replaces it.
        const int result = lastError.assign(static_cast<std::size_t>(text.length()), text.data());
        if (answer) *answer = lastError.data();
        return result;
    }
    const bool code = request.nameIs("FaultCode");
    if (code || request.nameIs("FaultString")) {
        if (!query) return kOk;
        InlineString99 text;
        const int result = text.assignCString(code ? faultCode() : faultString());
        return result ? result : answerText(answer, text.data());
    }
    // Any other name goes to the SOAP layer's own settings.
    return SoapClient::config(request, answer);
}

}  // namespace express_checkout
