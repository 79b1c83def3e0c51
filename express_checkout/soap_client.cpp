/*
 * Builds a SOAP request envelope from the method, its URI, the declared namespaces and the
 * parameter lists, posts it over HTTP, and reads the answer back into the same lists. Requests go
 * through buildEnvelope into PostData, then post sends it, and on return PostData holds the
 * answer. parseResponse converts the answer to the control's code page, builds a DOM, and either
 * reports a Fault or copies the method element's children into the parameter lists. The three
 * parameter lists are kept in step item by item. Namespace item 0 is always the envelope prefix
 * and URI, which resetNamespaces restores.
 */
#include "express_checkout/soap_client.h"

#include <cstring>
#include <initializer_list>
#include <string_view>

#include "payment_core/text_utils.h"
#include "win32/codepage.h"

namespace express_checkout {

using namespace payment_core;

namespace {

// Selecting this path succeeds only when the answer's Body holds a Fault element, which
// parseResponse takes as a SOAP fault.
constexpr const char* kEnvelopeFaultPath = "/Envelope/Body/Fault";

template <int N>
int appendText(InlineString99& out, const InlineString<N>& text) {
    return out.append(text.data(), static_cast<std::size_t>(text.length()));
}

// Writes name="value" with value copied as is, without escaping, and stops at the first append
// that fails, returning its error.
int appendAttribute(InlineString99& out, const char* name, const char* value) {
    int result = out.appendCString(name);
    if (!result) result = out.appendCString("=\"");
    if (!result) result = out.appendCString(value);
    if (!result) result = out.appendChar('"');
    return result;
}

std::string_view view(const InlineString99& text) { return {text.data(), static_cast<std::size_t>(text.length())}; }

// Item i of a list as a view sized by the list's stored length, not by a terminating NUL.
std::string_view item(const StringList& list, int i) { return {list.get(i), static_cast<std::size_t>(list.itemLength(i))}; }

// The parts one after another; the first that cannot be added stops it.
int appendAll(InlineString99& out, std::initializer_list<std::string_view> parts) {
    for (const std::string_view part : parts) {
        if (const int result = out.append(part.data(), part.size())) return result;
    }
    return kOk;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The encoding name the document's XML declaration gives; empty without one.
std::string_view declaredEncoding(const char* text, std::size_t n) {
    const std::string_view document(text, n);
    // A leading UTF-8 byte order mark is skipped so the declaration can still be found after it.
    const std::size_t start = document.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    // "<?xml" must be followed by a blank, so a processing instruction such as "<?xml-stylesheet"
    // is not taken for the declaration.
    if (document.compare(start, 5, "<?xml") != 0 || start + 5 >= n || !isBlank(document[start + 5])) return {};
    const std::size_t end = document.find("?>", start);
    if (end == std::string_view::npos) return {};
    const std::string_view declaration = document.substr(start + 5, end - start - 5);
    // For version="1.0" encoding='ISO-8859-1' the key is found, blanks and '=' are skipped, the
    // quote is ', and the text up to the next ' gives ISO-8859-1.
    const std::size_t key = declaration.find("encoding");
    if (key == std::string_view::npos) return {};
    std::size_t at = key + 8;
    while (at < declaration.size() && isBlank(declaration[at])) ++at;
    if (at >= declaration.size() || declaration[at] != '=') return {};
    ++at;
    while (at < declaration.size() && isBlank(declaration[at])) ++at;
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return {};
    // The closing quote must match the opening one; an unterminated value gives an empty result.
    const std::size_t close = declaration.find(declaration[at], at + 1);
    if (close == std::string_view::npos) return {};
    return declaration.substr(at + 1, close - at - 1);
}

}  // namespace

SoapClient::SoapClient() {
    // Texts are UTF-8 unless the host names another code page; the envelope declares which.
    CodePage = CP_UTF8;
    initHttpsDefaults();
    MethodNamespacePrefix.assignCString("m");
    EncodingStyle.assignCString(kSoapEncodingNamespace);
    // Puts the envelope prefix and URI at namespace item 0, which buildEnvelope always uses for
    // the Envelope element.
    resetNamespaces();
    // Leaves the parameter lists with a single empty slot at index 0; buildEnvelope reads
    // parameters from index 1 on.
    setParamCount(0);
    MaxTransferredData = 0;
    formEncoding = kFormUrlEncoded;
    formBusy = 0;
    ContentType.assignCString("text/xml");
    // parseResponse, returnValues and pathText all select nodes by path, which needs the parsed
    // answer kept as a DOM.
    response.setBuildDOM(true);
    // This control's build keeps lines of up to 4000 bytes, on both queues.
    TcpClient::setMaxLineSize(4000);
    plainQueue.allocate(4000);
}

SoapClient::~SoapClient() {
    namespacePrefixes.reset();
    namespaceURIs.reset();
    paramNames.reset();
    paramValues.reset();
    paramAttributes.reset();
}

int SoapClient::resetNamespaces() {
    int result = namespacePrefixes.resize(0);
    if (!result) result = namespaceURIs.resize(0);
    // Only runs after both lists were emptied, so the pair lands at index 0 in both.
    if (!result) result = namespacePrefixes.add("SOAP-ENV");
    if (!result) result = namespaceURIs.add(kSoapEnvelopeNamespace);
    return result;
}

int SoapClient::addNamespace(const char* prefix, const char* uri) {
    // The URI is added only if the prefix was, so the two lists keep the same count unless this
    // second add fails.
    int result = namespacePrefixes.add(prefix);
    if (!result) result = namespaceURIs.add(uri);
    return result;
}

// Empties all three lists and sizes each to n + 1, index 0 being the slot buildEnvelope skips.
int SoapClient::setParamCount(int n) {
    const int items = n + 1;
    int result = paramNames.resize(0);
    if (!result) result = paramValues.resize(0);
    if (!result) result = paramAttributes.resize(0);
    if (!result) result = paramNames.resize(items);
    if (!result) result = paramValues.resize(items);
    if (!result) result = paramAttributes.resize(items);
    return result;
}

int SoapClient::addParam(const char* name, const char* value, bool raw, const char* attributes) {
    InlineString99 escaped;
    // Unless raw, value is escaped now, so buildEnvelope writes stored values verbatim. Names and
    // attributes are stored unescaped.
    int result = raw ? escaped.appendCString(value) : xmlEscape(value, escaped);
    if (!result) result = paramNames.add(name);
    if (!result) result = paramValues.add(escaped.data(), static_cast<std::size_t>(escaped.length()));
    if (!result) result = paramAttributes.add(attributes);
    return result;
}

// Keeps the text in SOAPAction and also makes it the one extra header line, replacing whatever
// OtherHeaders held.
int SoapClient::setSOAPAction(const char* text) {
    int result = SOAPAction.assignCString(text);
    if (!result) result = OtherHeaders.assignCString("SOAPAction: ");
    if (!result) result = appendText(OtherHeaders, SOAPAction);
    return result;
}

// Uses the current Method, so with MethodURI urn:x and Method Do the action header becomes
// urn:x#Do.
int SoapClient::setMethodURI(const char* text) {
    InlineString99 action;
    int result = MethodURI.assignCString(text);
    if (!result) result = appendText(action, MethodURI);
    if (!result) result = action.appendChar('#');
    if (!result) result = appendText(action, Method);
    if (!result) result = setSOAPAction(action.data());
    return result;
}

// Rebuilds SOAPAction from the current MethodURI but leaves OtherHeaders alone; post fills the
// header from SOAPAction only while OtherHeaders is empty.
int SoapClient::setMethod(const char* text) {
    int result = Method.assignCString(text);
    if (!result) result = SOAPAction.assign(static_cast<std::size_t>(MethodURI.length()), MethodURI.data());
    if (!result) result = SOAPAction.appendChar('#');
    if (!result) result = appendText(SOAPAction, Method);
    return result;
}

int SoapClient::xmlEscape(const char* text, InlineString99& out) {
    int result = kOk;
    // A null text escapes to nothing. Apostrophes are copied unchanged. The loop stops at the
    // first failed append.
    for (const char* p = text ? text : ""; *p && !result; ++p) {
        switch (*p) {
        case '"':
            result = out.appendCString("&quot;");
            break;
        case '&':
            result = out.appendCString("&amp;");
            break;
        case '<':
            result = out.appendCString("&lt;");
            break;
        case '>':
            result = out.appendCString("&gt;");
            break;
        default:
            result = out.appendChar(*p);
        }
    }
    return result;
}

int SoapClient::buildEnvelope() {
    if (Method.empty()) {
        setLastError("No method name. Please specify a valid Method.");
        return kSoapNoMethod;
    }
    if (MethodURI.empty()) {
        setLastError("No method URI. Please specify a valid MethodURI.");
        return kSoapNoMethodUri;
    }
    // An empty prefix at item 0 falls back to SOAP-ENV, so the envelope elements always carry a
    // prefix.
    const std::string_view p = namespacePrefixes.itemLength(0) ? namespacePrefixes.get(0) : "SOAP-ENV";
    const std::string_view m = view(MethodNamespacePrefix);
    const std::string_view method = view(Method);
    // The envelope's own markup fits in the fixed part; every text it carries is counted in (the
    // lists' storage holds each item with a few bytes more).
    const auto length = [](const auto& text) { return static_cast<std::size_t>(text.length()); };
    InlineString99 out;
    // Reserving once up front keeps the appends below from growing the buffer. The method name and
    // prefix appear twice, in the open and close tags, and so do the parameter names.
    int result = out.reserve(512 + length(SOAPHeader) + length(EncodingStyle) + length(MethodURI) + 2 * (m.size() + method.size()) +
                             length(namespacePrefixes.storage()) + length(namespaceURIs.storage()) +
                             2 * length(paramNames.storage()) + length(paramAttributes.storage()) + length(paramValues.storage()));
    if (!result) {
        // The declared encoding is the name of the control's code page, matching how the texts are
        // kept.
        result = appendAll(out, {"<?xml version=\"1.0\" encoding=\"", encodingOfCodePage(CodePage), "\"?><", p,
                                 ":Envelope xmlns:", p, "=\"", item(namespaceURIs, 0), "\""});
    }
    if (!result && !EncodingStyle.empty()) result = appendAll(out, {" ", p, ":encodingStyle=\"", view(EncodingStyle), "\""});
    for (int i = 1; !result && i < namespaceURIs.count(); ++i) {
        result = appendAll(out, {" xmlns:", item(namespacePrefixes, i), "=\"", item(namespaceURIs, i), "\""});
    }
    if (!result) result = appendAll(out, {">"});
    if (!result && !SOAPHeader.empty()) result = appendAll(out, {"<", p, ":Header>", view(SOAPHeader), "</", p, ":Header>"});
    // With prefix m and method Do this gives <m:Do xmlns:m="urn:x">. With an empty prefix it gives
    // <Do xmlns="urn:x">, a default namespace.
    if (!result) result = appendAll(out, {"<", p, ":Body><", m, m.empty() ? "" : ":", method, " xmlns", m.empty() ? "" : ":", m,
                                          "=\"", view(MethodURI), "\">"});
    // Each parameter becomes <name attributes>value</name>, with a space only when attributes are
    // present.
    for (int i = 1; !result && i < paramNames.count(); ++i) {
        const std::string_view attributes = item(paramAttributes, i);
        result = appendAll(out, {"<", item(paramNames, i), attributes.empty() ? "" : " ", attributes, ">", item(paramValues, i),
                                 "</", item(paramNames, i), ">"});
    }
    if (!result) {
        result = appendAll(out, {"</", m, m.empty() ? "" : ":", method, "></", p, ":Body></", p, ":Envelope>"});
    }
    // PostData changes only when the whole envelope was built; on any failure it keeps its earlier
    // content.
    if (!result) PostData = static_cast<InlineString99&&>(out);
    return result;
}

// kSoapPost builds the envelope first unless built is set. kSoapSend sends PostData as it stands
// and returns without parsing.
int SoapClient::post(int action, bool built) {
    if (action == kSoapPost && !built) {
        const int made = buildEnvelope();
        if (made) return made;
    }
    if (OtherHeaders.empty()) {
        const int result = setSOAPAction(SOAPAction.data());
        if (result) return result;
    }
    int result = performActionWinInet(kActionPost);
    // The answer's parser looks for a status line again; single-line delivery ends with it.
    stopAfterItem = 0;
    // A transport error ends here. An HTTP status failure still has a body worth reading for a
    // fault.
    if (result && result != kHttpStatusFailure) return result;
    // From here PostData holds the answer, not the request.
    PostData = static_cast<InlineString99&&>(TransferredData);
    TransferredData.reset();
    if (action != kSoapPost) return result;
    if (!result) return parseAnswer();
    // Only a fault explains a failed status better than the status does.
    InlineString99 status;
    status.assign(static_cast<std::size_t>(lastError.length()), lastError.data());
    // The status message is saved because parseResponse clears lastError. It is put back unless
    // the body was a SOAP fault.
    const int parsed = parseResponse();
    if (parsed == kSoapFault) return parsed;
    setLastError(status.data());
    return kHttpStatusFailure;
}

// An answer that holds no document at all is named for what came, not for the document
// the parser could not build.
int SoapClient::parseAnswer() {
    bool blank = true;
    // An empty answer counts as blank too.
    for (int i = 0; i < PostData.length() && blank; ++i) blank = std::strchr(" \t\r\n", PostData.data()[i]) != nullptr;
    if (blank) {
        setLastError("No answer from the server.");
        return kHttpBadResponse;
    }
    const int result = parseResponse();
    // kDomUnavailable is taken to mean the parser built no document from a non-blank answer, so it
    // is reported as a bad response.
    if (result != kDomUnavailable) return result;
    setLastError("The answer is not an XML document.");
    return kHttpBadResponse;
}

// Namespaces, Method and MethodURI are kept. Only the request body, extra headers, parsed answer
// and parameters are cleared.
int SoapClient::resetSoap() {
    PostData.reset();
    OtherHeaders.reset();
    response.parser.reset();
    int result = setParamCount(0);
    // The result of this clear is not checked, so it cannot fail the reset.
    performAction(kActionClear);
    if (!result) result = ContentType.assignCString("text/xml");
    return result;
}

// Any action not listed is accepted and does nothing.
int SoapClient::doAction(int action) {
    switch (action) {
    case kSoapPost:
    case kSoapSend:
        return post(action);
    case kSoapReset:
        return resetSoap();
    case kSoapBuild:
        return buildEnvelope();
    case kSoapParse:
        return parseResponse();
    default:
        return kOk;
    }
}

int SoapClient::returnValues() {
    // Selects the first child of Body, the method's response element, whose children become the
    // parameters.
    int result = response.selectPath("/Envelope/Body/[1]");
    if (result) return result;
    const int method = response.selected();
    const int children = response.childCount();
    result = paramNames.resize(0);
    if (!result) result = paramValues.resize(0);
    if (!result) result = paramAttributes.resize(0);
    // child starts at 0 and then holds each selected child, so the children are taken in document
    // order. Items are added after resize(0), so the answer's first child goes in at index 0.
    for (int i = 1, child = 0; !result && i <= children; ++i) {
        result = response.selectChildAfter(method, child);
        child = response.selected();
        InlineString99 name;
        InlineString99 attributes;
        if (!result) result = response.qualifiedName(name);
        // Attributes are joined as a="1" b="2", with a space before every one after the first and
        // values not escaped.
        for (int a = 1; !result && a <= response.attributeCount(); ++a) {
            const char* attributeName = "";
            const char* attributeValue = "";
            result = response.attributeName(a, &attributeName);
            if (!result) result = response.attributeValue(a, &attributeValue);
            if (!result && a > 1) result = attributes.appendChar(' ');
            if (!result) result = appendAttribute(attributes, attributeName, attributeValue);
        }
        if (!result) result = paramNames.add(name.data(), static_cast<std::size_t>(name.length()));
        if (!result) result = paramValues.add(response.elementText());
        if (!result) result = paramAttributes.add(attributes.data(), static_cast<std::size_t>(attributes.length()));
    }
    // A method element with no children still leaves the lists in the shape setParamCount(0)
    // gives.
    if (!result && children == 0) result = setParamCount(0);
    if (result) lastError.assign(static_cast<std::size_t>(response.lastError.length()), response.lastError.data());
    return result;
}

// An answer is read in the encoding its declaration names (UTF-8 without one) and kept in the
// control's code page, as every other text is.
int SoapClient::answerInCodePage() {
    const std::string_view name = declaredEncoding(PostData.data(), static_cast<std::size_t>(PostData.length()));
    // A declared name that codePageOfEncoding does not know yields 0, which is reported as
    // unreadable.
    const int from = name.empty() ? static_cast<int>(CP_UTF8) : codePageOfEncoding(name.data(), name.size());
    InlineString99 text;
    if (!from) {
        text.appendCString("The answer's encoding \"");
        text.append(name.data(), name.size());
        text.appendCString("\" cannot be read.");
        setLastError(text.data());
        return kHttpBadResponse;
    }
    // Code pages that resolve to the same one need no conversion, and the bytes, a leading mark
    // included, are kept as they came.
    if (resolveCodePage(from) == resolveCodePage(CodePage)) return kOk;
    const char* bytes = PostData.data();
    std::size_t n = static_cast<std::size_t>(PostData.length());
    // The mark that tells UTF-8 is no character of the document.
    if (from == static_cast<int>(CP_UTF8) && n >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
        bytes += 3;
        n -= 3;
    }
    // On failure PostData is left unconverted and the parse does not go ahead.
    if (!convertCodePage(bytes, n, from, CodePage, text)) {
        setLastError("The answer could not be converted to the control's code page.");
        return kHttpBadResponse;
    }
    PostData = static_cast<InlineString99&&>(text);
    return kOk;
}

int SoapClient::parseResponse() {
    lastError.reset();
    int result = answerInCodePage();
    // No earlier answer is read in place of one that cannot be.
    if (result) response.parser.reset();
    if (result) return result;
    // The parser is told the text's code page, since PostData now holds it in CodePage.
    response.parser.CodePage = CodePage;
    result = response.parse(PostData.data());
    // What a failed parse recorded is no answer: nothing of it is read as one.
    if (result) response.parser.reset();
    if (!result) {
        const int fault = response.selectPath(kEnvelopeFaultPath);
        if (fault == kOk) {
            setLastError("SOAP Fault. See the FaultCode or FaultString property for details.");
            return kSoapFault;
        }
        // Only a missing Fault element leads on to reading return values; any other selection
        // error is returned as is.
        result = fault == kNoSuchChild ? returnValues() : fault;
    }
    // Failures that set no message of their own get the generic text for their code.
    if (result && lastError.empty()) lastError.assignCString(xmlErrorText(result));
    return result;
}

// The returned pointer belongs to pathAnswer_ and holds until the next pathText call. A path that
// cannot be selected gives "" and copies the response's error into lastError.
const char* SoapClient::pathText(const char* path) {
    pathAnswer_.reset();
    if (response.selectPath(path)) {
        lastError.assign(static_cast<std::size_t>(response.lastError.length()), response.lastError.data());
        return "";
    }
    pathAnswer_.assignCString(response.elementText());
    return pathAnswer_.data();
}

const char* SoapClient::faultCode() { return pathText("/Envelope/Body/Fault/faultcode"); }

const char* SoapClient::faultString() { return pathText("/Envelope/Body/Fault/faultstring"); }

// Without TLS the base class keeps the limit. With TLS it sizes plainQueue instead.
int SoapClient::setMaxLineSize(int size) {
    if (!tlsOn) return TcpClient::setMaxLineSize(size);
    // Returns 112 while a socket is open, leaving the size unchanged.
    if (socket != INVALID_SOCKET) {
        setLastError("You cannot change MaxLineSize at this time. A connection is in progress.");
        return 112;
    }
    // Out-of-range sizes are clamped, not refused: 0 becomes 1 and 100000 becomes 65536.
    if (size < 1) size = 1;
    if (size > 65536) size = 65536;
    return plainQueue.allocate(size);
}

// Sets handled to false only when the name is none of the four transport settings, so the caller
// can pass it on.
int SoapClient::configTransport(ConfigRequest& request, const char** answer, bool& handled) {
    handled = true;
    const bool query = request.isQuery;
    if (request.nameIs("SingleLineMode")) {
        if (query) return answerBool(answer, stopAfterItem != 0);
        stopAfterItem = parseBoolValue(request) ? 1 : 0;
        return kOk;
    }
    if (request.nameIs("SSLProvider")) {
        if (query) return answerText(answer, tls.providerName.data());
        return tls.providerName.assign(static_cast<std::size_t>(request.value.length()), request.value.data());
    }
    if (request.nameIs("SSLCipherStrength")) {
        if (query) return answerInt(answer, tls.minimumCipherStrength);
        tls.minimumCipherStrength = request.intValue();
        return kOk;
    }
    if (request.nameIs("MaxLineLength")) {
        // Reads back whichever limit setMaxLineSize would change for the current TLS state.
        if (query) return answerInt(answer, tlsOn ? plainQueue.capacity : getMaxLineSize());
        return setMaxLineSize(request.intValue());
    }
    handled = false;
    return kOk;
}

int SoapClient::config(ConfigRequest& request, const char** answer) {
    if (request.nameIs("MethodNamespacePrefix")) {
        if (request.isQuery) return answerText(answer, MethodNamespacePrefix.data());
        return MethodNamespacePrefix.assign(static_cast<std::size_t>(request.value.length()), request.value.data());
    }
    bool handled = false;
    const int result = configTransport(request, answer, handled);
    if (handled) return result;
    // Names neither this class nor the transport settings know go to the web form client's
    // configuration.
    return WebFormClient::config(request, answer);
}

}  // namespace express_checkout
