/*
 * Provides the configuration layer shared by the components. A config text such as
 * "name[index]=value" or "name(index)" is parsed into a ConfigRequest, and dispatchConfig hands it
 * to the virtual config, whose overrides fall through to this base. The base handles CodePage and
 * CharsetMode and refuses anything else. lastError has two jobs: it is the error text, and it is
 * the buffer that text and number answers are returned from. The lastErrorOfCode_ copy remembers
 * which result code a text was set for.
 */
#include "payment_core/core_component.h"

#include "win32/codepage.h"

#include "payment_core/text_utils.h"

namespace payment_core {
inline namespace PAYMENT_CORE_VARIANT {

namespace {
constexpr const char* kTrue = "True";
constexpr const char* kFalse = "False";
}  // namespace

// The express-checkout control tells an index of 0 from no index at all.
ConfigRequest::ConfigRequest() : index(kCheckoutBuild ? -1 : 0) {}

// Bytes outside brackets build the name, and bytes inside build the index text, which is parsed
// when the bracket closes. The first '=' ends the walk. For example, "Foo[3]=bar" gives name Foo,
// index 3 and value bar as a set, while "Foo(2)" gives name Foo and index 2 as a query. Bytes
// after a closing bracket join the name again.
int ConfigRequest::parse(const char* text) {
    if (!text) return kOk;
    InlineString99 indexText;
    bool inBrackets = false;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        if (c == '=') {
            // With nothing after '=', value stays empty and isQuery stays 0, so "Foo=" sets the
            // setting to empty.
            return p[1] ? value.assignCString(p + 1) : kOk;
        }
        int result = kOk;
        if (inBrackets) {
            if (c == ']' || c == ')') {
                inBrackets = false;
                index = parseInt(indexText);
            } else {
                result = indexText.appendChar(c);
            }
        } else if (c == '[' || c == '(') {
            inBrackets = true;
            indexText.reset();
        } else {
            result = name.appendChar(c);
        }
        if (result) return result;
    }
    // Only a text without '=' reaches this line, so such a text is a query.
    isQuery = 1;
    return kOk;
}

int ConfigRequest::intValue() const { return parseInt(value); }

bool ConfigRequest::nameIs(const char* key) const { return compareTextNoCase(name.data(), key) == 0; }

// Anything other than true, yes or 1 in any case, the empty value included, is false.
bool parseBoolValue(const ConfigRequest& request) {
    const char* v = request.value.data();
    return equalsNoCase(v, "true") || equalsNoCase(v, "yes") || equalsNoCase(v, "1");
}

// "0x1F" gives 31; anything else is read as decimal.
int parseIntValue(const ConfigRequest& request) {
    const char* v = request.value.data();
    if (v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) return parseHex(v + 2);
    return parseInt(v);
}

CoreComponent::CoreComponent() = default;

CoreComponent::~CoreComponent() {
    lastError.reset();
    lastErrorOfCode_.reset();
}

void CoreComponent::reserved() {}

LRESULT CoreComponent::onWindowMessage(UINT, WPARAM, LPARAM) { return 0; }

// Names are compared without case. An unknown name sets the answer to "" and writes the
// unknown-setting text, which is what derived classes reach when they pass unknown names on.
int CoreComponent::config(ConfigRequest& request, const char** answer) {
    if (request.nameIs("CodePage")) {
        if (request.isQuery) return answerInt(answer, CodePage);
        const int codePage = request.intValue();
        // Every later conversion of the control would fail in a code page the platform does not
        // know, so such a one is refused and the one in use stays.
        if (codePage != 0 && !IsValidCodePage(static_cast<UINT>(codePage))) {
            int result = lastError.assignCString("Unknown code page: ");
            if (!result) result = lastError.appendInt(codePage);
            if (!result) result = lastError.appendChar('.');
            // An append failure's own code is returned ahead of kUnknownCodePage.
            return result ? result : kUnknownCodePage;
        }
        CodePage = codePage;
        return kOk;
    }
    if (request.nameIs("CharsetMode")) {
        if (request.isQuery) return answerInt(answer, CharsetMode);
        CharsetMode = static_cast<unsigned char>(request.intValue());
        return kOk;
    }
    if (answer) *answer = "";
    lastError.assignCString(kUnknownConfigSettingText);
    return kUnknownConfigSetting;
}

void CoreComponent::reset() {
    lastError.reset();
    // CharsetMode becomes 1 only when the system ANSI code page is 932, and 0 otherwise.
    CharsetMode = systemAnsiCodePage() == 932 ? 1 : 0;
}

int CoreComponent::setLastError(const char* text) { return lastError.assignCString(text); }

// The code is recorded only when both copies were stored. On any failure it is 0, so the text is
// never judged stale later.
int CoreComponent::setLastError(const char* text, int code) {
    int result = lastError.assignCString(text);
    if (!result) result = lastErrorOfCode_.assignCString(text);
    lastErrorCode_ = result ? 0 : code;
    return result;
}

// A text counts as stale only while lastError still holds exactly the text recorded for another
// code. For example, after the text for 10060, raising 10054 resets it, but any later change to
// lastError stops the match.
bool CoreComponent::lastErrorBelongsElsewhere(int code) const {
    return lastErrorCode_ && lastErrorCode_ != code && lastError.equals(lastErrorOfCode_.data(), lastErrorOfCode_.length());
}

// The answer points into lastError, so it stays valid only until the next change to lastError.
int CoreComponent::answerText(const char** answer, const char* text) {
    const int result = lastError.assignCString(text);
    if (answer) *answer = lastError.data();
    return result;
}

int CoreComponent::answerBool(const char** answer, bool value) {
    if (answer) *answer = value ? kTrue : kFalse;
    return kOk;
}

int CoreComponent::answerInt(const char** answer, int value) {
    lastError.reset();
    lastError.appendInt(value);
    if (answer) *answer = lastError.data();
    return kOk;
}

// A parse failure, such as a name or index too long for its buffer, returns before any config
// override sees the request.
int dispatchConfig(CoreComponent& component, const char* text, const char** answer) {
    ConfigRequest request;
    const int result = request.parse(text);
    if (result) return result;
    return component.config(request, answer);
}

// The platform's ANSI code page is Windows-1252.
int systemAnsiCodePage() { return static_cast<int>(GetACP()); }

}  // namespace PAYMENT_CORE_VARIANT
}  // namespace payment_core
