/*
 * Turns the core's integer result codes and 8-bit texts into what COM hosts expect. raiseComError
 * takes a description from the engine's last error, filling it from the socket error table when it
 * is empty, and maps the code into an HRESULT; reportComError installs the error object under the
 * control's registered ProgID, and the raise helpers do the same for fixed property errors.
 * ansiToBstr, textToAnsi and bytesToVariant convert data using the component's code page.
 * PaymentEvents passes each event's arguments as by-reference VARIANTs through the connection
 * point, and Texts frees the converted BSTRs on every path out.
 */
#include "payment_core/com_bridge.h"

#include "payment_core/winsock_binding.h"
#include "win32/codepage.h"

#include <cstring>
#include <string>

namespace payment_core {
inline namespace PAYMENT_CORE_VARIANT {

namespace {

// A failed conversion yields an empty string. The BSTR is freed in both cases, which works because
// SysFreeString accepts null.
std::u16string widen(const char* text, int codePage) {
    BSTR b = nullptr;
    std::u16string out;
    if (SUCCEEDED(ansiToBstr(&b, text, codePage)) && b) out.assign(b, SysStringLen(b));
    SysFreeString(b);
    return out;
}

// Frees the texts converted so far when an event is abandoned or done.
struct Texts {
    // Each slot starts as null, so slots an event never fills free as nothing.
    // SSLServerAuthentication uses four slots, and the other events use one.
    BSTR items[5] = {};
    ~Texts() {
        for (BSTR b : items) SysFreeString(b);
    }
};

}  // namespace

// When the CLSID has no registered ProgID, the source stays control.progId. The registry's string
// is copied into source before CoTaskMemFree releases it.
HRESULT reportComError(const ControlIdentity& control, std::u16string_view description, DWORD helpContext,
                       HRESULT hr) {
    std::u16string source(control.progId);
    LPOLESTR registered = nullptr;
    if (SUCCEEDED(ProgIDFromCLSID(control.clsid, &registered)) && registered) {
        source = registered;
        CoTaskMemFree(registered);
    }
    com::setErrorInfo(GUID_NULL, source, description, helpContext ? control.helpFile : std::u16string_view(),
                      helpContext);
    return hr;
}

HRESULT raiseComError(CoreComponent& engine, const ControlIdentity& control, int code, DWORD helpContext) {
    if (code == 0) return S_OK;
    // Out of memory takes a fixed HRESULT and a fixed text and never touches lastError, so it does
    // not need any allocation to fill that text.
    if (code == kOutOfMemory) return reportComError(control, u"Out of memory.", 0, static_cast<HRESULT>(0x800A0007));
    // A text left by an earlier failure with another code would describe the wrong failure.
    if (engine.lastErrorBelongsElsewhere(code)) engine.lastError.reset();
    // A specific text left by the failing operation wins, and the code's generic text is written
    // only into an empty (or just cleared stale) last error.
    if (engine.lastError.empty()) setErrorFromCode(engine, code);
    std::u16string description = engine.lastError.empty()
                                     ? std::u16string(u"No description available.")
                                     : widen(engine.lastError.data(), engine.CodePage);
    // The offset depends on whether the code is below 10001. Code 301 becomes 0x800A0000 | 20302,
    // which is 0x800A4F4E, and socket code 10054 becomes 0x800A0000 | 25055, which is 0x800A61DF.
    DWORD offset = code < 10001 ? 20001 : 15001;
    auto hr = static_cast<HRESULT>(0x800A0000u | static_cast<DWORD>(code + static_cast<int>(offset)));
    return reportComError(control, description, helpContext, hr);
}

HRESULT raiseRuntimeOnly(const ControlIdentity& control, DWORD helpContext) {
    return reportComError(control, u"Property is runtime only (no supported in design time).", helpContext,
                          static_cast<HRESULT>(0x800A018A));
}
HRESULT raiseInvalidArrayIndex(const ControlIdentity& control, DWORD helpContext) {
    return reportComError(control, u"Invalid array index.", helpContext, static_cast<HRESULT>(0x800A017D));
}
HRESULT raiseReadOnly(const ControlIdentity& control, DWORD helpContext) {
    return reportComError(control, u"Property is read-only.", helpContext, static_cast<HRESULT>(0x800A017F));
}
HRESULT raiseNotByteArray(const ControlIdentity& control, DWORD helpContext) {
    return reportComError(control, u"Property accepts only one-dimensional byte arrays.", helpContext,
                          static_cast<HRESULT>(0x800A017C));
}
HRESULT raiseOutOfRange(const ControlIdentity& control, DWORD helpContext) {
    return reportComError(control, u"Value is out of range.", helpContext, static_cast<HRESULT>(0x800A017C));
}

// Codes 301 and out-of-memory always overwrite the last error. Any other code writes the socket
// table's text only when lastError is empty, so a more exact text stays.
int setErrorFromCode(CoreComponent& engine, int code) {
    if (code == 0) return 0;
    if (code == 301) {
        engine.lastError.assignCString("Interrupted.");
    } else if (code == kOutOfMemory) {
        engine.lastError.assignCString("Out of memory.");
    } else if (engine.lastError.empty()) {
        setWinsockErrorText(engine, code);
    }
    return code;
}

// Code 10061 becomes "[10061] " followed by the table's text. Storing the text through
// setLastError(text, code) records which code it belongs to, and that record is what lets
// lastErrorBelongsElsewhere spot it later as stale.
int setWinsockErrorText(CoreComponent& engine, int code) {
    const char* text = winsockErrorText(code);
    InlineString99 bracketed;
    bracketed.appendChar('[');
    bracketed.appendInt(code);
    bracketed.appendCString("] ");
    bracketed.appendCString(text ? text : "(no description available)");
    engine.setLastError(bracketed.data(), code);
    return text ? 0 : 1;
}

// When WideCharToMultiByte returns 0 (failure), out is left empty and the function returns false.
// An empty input succeeds with an empty output.
bool textToAnsi(std::u16string_view text, int codePage, std::string& out) {
    out.clear();
    if (text.empty()) return true;
    // A unit takes at most three bytes (UTF-8; a page's code two, its default one), so one
    // conversion into that much room does without asking for the size first.
    out.resize(text.size() * 3);
    const int n = WideCharToMultiByte(static_cast<UINT>(codePage), 0, text.data(), static_cast<int>(text.size()),
                                      out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return n > 0;
}

// A null text is treated as an empty one. A zero length still returns an allocated empty BSTR
// rather than null. Other texts are measured first and then converted into a BSTR of exactly that
// many units. A text the code page cannot convert also reports E_OUTOFMEMORY.
HRESULT ansiToBstr(BSTR* out, const char* bytes, int codePage, int length) {
    if (!out) return E_OUTOFMEMORY;
    *out = nullptr;
    if (!bytes) bytes = "";
    if (length < 0) length = static_cast<int>(std::strlen(bytes));
    if (length == 0) {
        *out = SysAllocStringLen(nullptr, 0);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    auto cp = static_cast<UINT>(codePage);
    int count = MultiByteToWideChar(cp, 0, bytes, length, nullptr, 0);
    if (count <= 0) return E_OUTOFMEMORY;
    BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(count));
    if (!b) return E_OUTOFMEMORY;
    MultiByteToWideChar(cp, 0, bytes, length, b, count);
    *out = b;
    return S_OK;
}

// out stays VT_EMPTY unless the array is created and filled. After that, the array belongs to the
// VARIANT, and VariantClear destroys it.
void bytesToVariant(const BYTE* bytes, int count, VARIANT* out) {
    if (!out) return;
    VariantInit(out);
    if (!bytes || count <= 0) return;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(count));
    void* data = nullptr;
    if (!array || FAILED(SafeArrayAccessData(array, &data))) {
        if (array) SafeArrayDestroy(array);
        return;  // stays empty rather than claim an array it does not hold
    }
    std::memcpy(data, bytes, static_cast<std::size_t>(count));
    SafeArrayUnaccessData(array);
    out->vt = VT_UI1 | VT_ARRAY;
    out->parray = array;
}

// The code is narrowed to 16 bits for the VT_I2 argument. Handlers receive both arguments by
// reference, but changes they make are not read back here.
HRESULT PaymentEvents::Error(int code, const char* text) {
    Texts t;
    HRESULT hr = ansiToBstr(&t.items[0], text, codePage_);
    if (FAILED(hr)) return hr;
    SHORT errorCode = static_cast<SHORT>(code);
    // Arguments travel in reverse order.
    VARIANTARG args[2];
    args[1].vt = VT_I2 | VT_BYREF;
    args[1].piVal = &errorCode;
    args[0].vt = VT_BSTR | VT_BYREF;
    args[0].pbstrVal = &t.items[0];
    DISPPARAMS params{args, nullptr, 2, 0};
    return point_.fire(kError, &params);
}

// The certificate is converted with its given length instead of stopping at a zero byte. A null
// certificate is converted as length 0.
HRESULT PaymentEvents::SSLServerAuthentication(const char* certEncoded, int certLength, const char* subject,
                                               const char* issuer, const char* status, int* accept) {
    Texts t;
    bool ok = SUCCEEDED(ansiToBstr(&t.items[0], certEncoded, codePage_, certEncoded ? certLength : 0)) &&
              SUCCEEDED(ansiToBstr(&t.items[1], subject, codePage_)) &&
              SUCCEEDED(ansiToBstr(&t.items[2], issuer, codePage_)) &&
              SUCCEEDED(ansiToBstr(&t.items[3], status, codePage_));
    if (!ok) return Error(static_cast<int>(0x800A0007), "Out of memory while firing SSLServerAuthentication.");
    // accept works in both directions: its current value seeds the handler's by-reference flag,
    // and the flag the handler leaves is written back after the fire.
    VARIANT_BOOL decision = accept && *accept ? VARIANT_TRUE : VARIANT_FALSE;
    VARIANTARG args[5];
    // Because DISPPARAMS lists the last argument first, certificate, subject, issuer and status
    // land in args[4] down to args[1], and the decision goes in args[0].
    for (int i = 0; i < 4; ++i) {
        args[4 - i].vt = VT_BSTR | VT_BYREF;
        args[4 - i].pbstrVal = &t.items[i];
    }
    args[0].vt = VT_BOOL | VT_BYREF;
    args[0].pboolVal = &decision;
    DISPPARAMS params{args, nullptr, 5, 0};
    // Only the pointer is kept, and only while the fire runs, so that judgedCertificate can be
    // asked from inside a handler. Afterwards it reads null again.
    certBytes_ = certEncoded;
    certLength_ = certLength;
    HRESULT hr = point_.fire(kSSLServerAuthentication, &params);
    certBytes_ = nullptr;
    certLength_ = 0;
    if (accept) *accept = decision != VARIANT_FALSE ? 1 : 0;
    return hr;
}

HRESULT PaymentEvents::SSLStatus(const char* message) {
    Texts t;
    if (FAILED(ansiToBstr(&t.items[0], message, codePage_)))
        return Error(static_cast<int>(0x800A0007), "Out of memory while firing SSLStatus.");
    VARIANTARG arg;
    arg.vt = VT_BSTR | VT_BYREF;
    arg.pbstrVal = &t.items[0];
    DISPPARAMS params{&arg, nullptr, 1, 0};
    return point_.fire(kSSLStatus, &params);
}

}  // namespace PAYMENT_CORE_VARIANT
}  // namespace payment_core
