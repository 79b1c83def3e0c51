/*
 * Manages the lifetime of VARIANT values and converts them between types. Init, Clear and Copy
 * keep ownership straight: strings, arrays and interface references are deep-copied or released,
 * while by-reference values only borrow their target. VariantChangeType first resolves references
 * into an owned copy, then changeType picks a path: same type copies, objects go through
 * QueryInterface or their value property, text targets go through textOf, and every other target
 * reads a Number from text or from the value and writes it with convertNumber. Integer values stay
 * exact in a 128-bit Int, so checking them against any integer type's bounds cannot overflow, and
 * currency travels as an integer scaled by 10000.
 */
#include "com/oleauto.h"

#include "win32/ascii_text.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

using Int = __int128;

// Copies by byte length rather than up to a terminator, so embedded nulls and odd byte lengths
// survive; a null BSTR stays null.
BSTR copyBstr(BSTR b) {
    if (!b) return nullptr;
    return SysAllocStringByteLen(reinterpret_cast<LPCSTR>(b), SysStringByteLen(b));
}

bool isWholeType(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_I8:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UI8:
        case VT_INT:
        case VT_UINT: return true;
        default: return false;
    }
}

// Gives each integer type's inclusive bounds as 128-bit values, with VT_INT and VT_UINT sharing
// the 32-bit bounds; it returns false for other types, which convertNumber never asks about
// because it checks isWholeType first.
bool rangeOf(VARTYPE vt, Int* lo, Int* hi) {
    switch (vt) {
        case VT_I1: *lo = INT8_MIN, *hi = INT8_MAX; return true;
        case VT_UI1: *lo = 0, *hi = UINT8_MAX; return true;
        case VT_I2: *lo = INT16_MIN, *hi = INT16_MAX; return true;
        case VT_UI2: *lo = 0, *hi = UINT16_MAX; return true;
        case VT_I4:
        case VT_INT: *lo = INT32_MIN, *hi = INT32_MAX; return true;
        case VT_UI4:
        case VT_UINT: *lo = 0, *hi = UINT32_MAX; return true;
        case VT_I8: *lo = INT64_MIN, *hi = INT64_MAX; return true;
        case VT_UI8: *lo = 0, *hi = UINT64_MAX; return true;
        default: return false;
    }
}

constexpr LONGLONG kCurrencyScale = 10000;

// A numeric reading of a value: whole numbers exactly, everything else as a double.
struct Number {
    // Selects the field that holds the value: integer when true, real when false.
    bool whole;
    Int integer;
    double real;
};

// Reads numeric, boolean, date and empty values as a Number and gives nullopt for every other
// type; VT_EMPTY reads as 0, true as -1, and currency is divided back by 10000, so 123456 reads as
// 12.3456.
std::optional<Number> wholeOf(const VARIANT& v) {
    switch (v.vt) {
        case VT_EMPTY: return Number{true, 0, 0};
        case VT_I1: return Number{true, v.cVal, 0};
        case VT_UI1: return Number{true, v.bVal, 0};
        case VT_I2: return Number{true, v.iVal, 0};
        case VT_UI2: return Number{true, v.uiVal, 0};
        case VT_I4: return Number{true, v.lVal, 0};
        case VT_INT: return Number{true, v.intVal, 0};
        case VT_UI4: return Number{true, v.ulVal, 0};
        case VT_UINT: return Number{true, v.uintVal, 0};
        case VT_I8: return Number{true, v.llVal, 0};
        case VT_UI8: return Number{true, v.ullVal, 0};
        case VT_BOOL: return Number{true, v.boolVal ? -1 : 0, 0};
        case VT_R4: return Number{false, 0, v.fltVal};
        case VT_R8:
        case VT_DATE: return Number{false, 0, v.dblVal};
        case VT_CY: return Number{false, 0, static_cast<double>(v.cyVal.int64) / kCurrencyScale};
        default: return std::nullopt;
    }
}

// Only spaces and tabs are stripped; all-blank text gives an empty string, which numberFromText
// refuses.
std::string trimmed(std::string s) {
    std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    std::size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// Tries an exact base-10 integer first and falls back to a double when strtoll stops early or
// overflows: "30" stays whole, while "29.6" and "99999999999999999999" become reals. The words
// true and false, in any case, are accepted only when the target is VT_BOOL.
HRESULT numberFromText(BSTR text, bool forBool, Number* out) {
    std::string s = trimmed(com::toUtf8(com::view(text)));
    if (forBool) {
        if (win32::equalsNoCase(s, "true")) return *out = Number{true, -1, 0}, S_OK;
        if (win32::equalsNoCase(s, "false")) return *out = Number{true, 0, 0}, S_OK;
    }
    if (s.empty()) return DISP_E_TYPEMISMATCH;
    const char* begin = s.c_str();
    char* end = nullptr;
    errno = 0;
    long long whole = std::strtoll(begin, &end, 10);
    if (*end == 0 && errno == 0) return *out = Number{true, whole, 0}, S_OK;
    errno = 0;
    double real = win32::parseCDouble(begin, &end);
    // Trailing characters, such as the comma in "10,5", mean a type mismatch; a value out of
    // double range means overflow.
    if (*end != 0 || std::isnan(real)) return DISP_E_TYPEMISMATCH;
    if (errno == ERANGE || std::isinf(real)) return DISP_E_OVERFLOW;
    *out = Number{false, 0, real};
    return S_OK;
}

// Numbers become text with a decimal point whatever the process locale: the text goes to peers.
std::u16string formatReal(double v, int digits) { return com::toUtf16(win32::formatC("%.*G", digits, v)); }

// Up to four decimals, trailing zeros dropped: 25.5, 10, -0.0001.
std::u16string formatCurrency(LONGLONG cy) {
    const bool negative = cy < 0;
    // The magnitude is negated as unsigned so the most negative value cannot overflow; -1 gives
    // whole 0 and fraction 1, written as "-0" then ".0001", for "-0.0001".
    const auto magnitude = negative ? 0 - static_cast<ULONGLONG>(cy) : static_cast<ULONGLONG>(cy);
    const auto whole = static_cast<unsigned long long>(magnitude / kCurrencyScale);
    std::string text = win32::formatC("%s%llu", negative ? "-" : "", whole);
    if (const auto fraction = static_cast<unsigned long long>(magnitude % kCurrencyScale)) {
        std::string digits = win32::formatC(".%04llu", fraction);
        // fraction is nonzero, so at least one digit stays after trimming: ".5000" becomes ".5".
        digits.erase(digits.find_last_not_of('0') + 1);
        text += digits;
    }
    return com::toUtf16(text);
}

HRESULT textOf(const VARIANT& v, USHORT flags, BSTR* out) {
    std::u16string text;
    switch (v.vt) {
        case VT_EMPTY: break;
        case VT_BOOL:
            text = (flags & VARIANT_ALPHABOOL) ? (v.boolVal ? u"True" : u"False") : (v.boolVal ? u"-1" : u"0");
            break;
        // 7 significant digits for float and 15 for double; %G switches to exponent form once the
        // exponent reaches the precision, so 1e21 prints as 1E+21.
        case VT_R4: text = formatReal(v.fltVal, 7); break;
        case VT_R8:
        case VT_DATE: text = formatReal(v.dblVal, 15); break;
        case VT_CY: text = formatCurrency(v.cyVal.int64); break;
        // Every remaining integer type is written digit by digit from the 128-bit value, so even
        // the 64-bit extremes print exactly; VT_EMPTY, handled above, gives an empty string.
        default: {
            auto n = wholeOf(v);
            if (!n) return DISP_E_TYPEMISMATCH;
            Int x = n->integer;
            bool negative = x < 0;
            if (negative) x = -x;
            do {
                text.insert(text.begin(), static_cast<char16_t>(u'0' + static_cast<int>(x % 10)));
                x /= 10;
            } while (x);
            if (negative) text.insert(text.begin(), u'-');
        }
    }
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Called only after the value has been checked against rangeOf, so each narrowing cast keeps the
// value unchanged.
void storeWhole(VARIANT* d, VARTYPE vt, Int x) {
    d->vt = vt;
    switch (vt) {
        case VT_I1: d->cVal = static_cast<CHAR>(x); break;
        case VT_UI1: d->bVal = static_cast<BYTE>(x); break;
        case VT_I2: d->iVal = static_cast<SHORT>(x); break;
        case VT_UI2: d->uiVal = static_cast<USHORT>(x); break;
        case VT_I4: d->lVal = static_cast<LONG>(x); break;
        case VT_INT: d->intVal = static_cast<INT>(x); break;
        case VT_UI4: d->ulVal = static_cast<ULONG>(x); break;
        case VT_UINT: d->uintVal = static_cast<UINT>(x); break;
        case VT_I8: d->llVal = static_cast<LONGLONG>(x); break;
        case VT_UI8: d->ullVal = static_cast<ULONGLONG>(x); break;
        default: break;
    }
}

HRESULT convertNumber(const Number& n, VARTYPE vt, VARIANT* d) {
    if (isWholeType(vt)) {
        Int lo = 0, hi = 0, x;
        rangeOf(vt, &lo, &hi);
        if (n.whole) {
            x = n.integer;
        } else {
            // NaN has no integer value and is reported as overflow.
            if (std::isnan(n.real)) return DISP_E_OVERFLOW;
            // The current rounding mode is to nearest, halves to even.
            double r = std::nearbyint(n.real);
            // These bounds lie just outside the signed and unsigned 64-bit ranges, so the cast to
            // Int below stays defined; the exact per-type check follows.
            if (r < -1.8e19 || r > 1.9e19) return DISP_E_OVERFLOW;
            x = static_cast<Int>(r);
        }
        // 29.6 rounds to 30 and passes the VT_I4 bounds, while 300 into VT_UI1 fails here.
        if (x < lo || x > hi) return DISP_E_OVERFLOW;
        storeWhole(d, vt, x);
        return S_OK;
    }
    double r = n.whole ? static_cast<double>(n.integer) : n.real;
    switch (vt) {
        case VT_R4:
            if (std::isfinite(r) && std::fabs(r) > FLT_MAX) return DISP_E_OVERFLOW;
            d->vt = VT_R4;
            d->fltVal = static_cast<float>(r);
            return S_OK;
        case VT_R8:
        case VT_DATE:
            d->vt = vt;
            d->dblVal = r;
            return S_OK;
        case VT_BOOL:
            d->vt = VT_BOOL;
            d->boolVal = (n.whole ? n.integer != 0 : r != 0) ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        case VT_CY: {
            if (n.whole) {
                // Whole numbers scale exactly in 128 bits: -7 becomes -70000, and only results
                // outside the signed 64-bit range fail.
                const Int scaled = n.integer * kCurrencyScale;
                if (scaled < INT64_MIN || scaled > INT64_MAX) return DISP_E_OVERFLOW;
                d->cyVal.int64 = static_cast<LONGLONG>(scaled);
            } else {
                const double scaled = std::nearbyint(r * kCurrencyScale);
                // Written as a negated in-range test so that NaN fails too; 1e15 scales to 1e19
                // and overflows, while 0.00005 scales to 0.5 and rounds to 0.
                if (!(scaled >= -9.2e18 && scaled <= 9.2e18)) return DISP_E_OVERFLOW;
                d->cyVal.int64 = static_cast<LONGLONG>(scaled);
            }
            d->vt = VT_CY;
            return S_OK;
        }
        default: return DISP_E_TYPEMISMATCH;
    }
}

HRESULT changeType(VARIANT* d, const VARIANT& s, USHORT flags, VARTYPE vt) {
    VARTYPE from = s.vt;
    if (from == vt) return VariantCopy(d, &s);
    if ((from & VT_ARRAY) || (vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
    // A VT_NULL source never converts, and no conversion produces VT_EMPTY or VT_NULL.
    if (from == VT_NULL || vt == VT_EMPTY || vt == VT_NULL) return DISP_E_TYPEMISMATCH;
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        if (from != VT_DISPATCH && from != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
        d->vt = vt;
        // The result is set to a null interface first, so a null source gives a null object of the
        // requested type.
        d->punkVal = nullptr;
        if (!s.punkVal) return S_OK;
        HRESULT hr = s.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                               reinterpret_cast<void**>(&d->punkVal));
        // On failure the result is marked VT_EMPTY, so the caller's VariantClear releases nothing.
        if (FAILED(hr)) {
            d->vt = VT_EMPTY;
            return DISP_E_TYPEMISMATCH;
        }
        return S_OK;
    }
    if (from == VT_DISPATCH || from == VT_UNKNOWN) {
        // An object stands for its value property.
        if ((flags & VARIANT_NOVALUEPROP) || from != VT_DISPATCH || !s.pdispVal) return DISP_E_TYPEMISMATCH;
        com::Variant value;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        HRESULT hr = s.pdispVal->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                                        &value, nullptr, nullptr);
        if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
        // A value that is itself an object is refused, so the recursion below goes at most one
        // level deep.
        if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
        return changeType(d, value, flags, vt);
    }
    // Text targets are handled before numbers, so every readable source, VT_EMPTY included,
    // formats through textOf.
    if (vt == VT_BSTR) {
        BSTR text = nullptr;
        HRESULT hr = textOf(s, flags, &text);
        if (FAILED(hr)) return hr;
        d->vt = VT_BSTR;
        d->bstrVal = text;
        return S_OK;
    }
    Number n;
    if (from == VT_BSTR) {
        HRESULT hr = numberFromText(s.bstrVal, vt == VT_BOOL, &n);
        if (FAILED(hr)) return hr;
    } else {
        auto w = wholeOf(s);
        if (!w) return DISP_E_TYPEMISMATCH;
        n = *w;
    }
    return convertNumber(n, vt, d);
}

}  // namespace

void VariantInit(VARIANT* v) {
    if (!v) return;
    std::memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    // By-reference values borrow their target and are never freed; only owned arrays, strings and
    // non-null interfaces are released.
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY) {
            HRESULT hr = SafeArrayDestroy(v->parray);
            // If the array cannot be destroyed, v is left unchanged and the error is returned.
            if (FAILED(hr)) return hr;
        } else if (v->vt == VT_BSTR) {
            SysFreeString(v->bstrVal);
        } else if ((v->vt == VT_DISPATCH || v->vt == VT_UNKNOWN) && v->punkVal) {
            v->punkVal->Release();
        }
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (dest == src) return S_OK;
    // The copy is built in full before dest is cleared, so any failure leaves dest untouched.
    VARIANT copy = *src;
    if (!(src->vt & VT_BYREF)) {
        if (src->vt & VT_ARRAY) {
            HRESULT hr = SafeArrayCopy(src->parray, &copy.parray);
            if (FAILED(hr)) return hr;
        } else if (src->vt == VT_BSTR) {
            copy.bstrVal = copyBstr(src->bstrVal);
            if (src->bstrVal && !copy.bstrVal) return E_OUTOFMEMORY;
        } else if ((src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) && src->punkVal) {
            src->punkVal->AddRef();
        }
    }
    VariantClear(dest);
    *dest = copy;
    return S_OK;
}

// A by-reference VT_VARIANT is followed to the variant it points at, recursively; other
// by-reference types are read by their size into a local value and then deep-copied.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (!(src->vt & VT_BYREF)) return VariantCopy(dest, src);
    VARIANT value;
    VariantInit(&value);
    VARTYPE vt = static_cast<VARTYPE>(src->vt & ~VT_BYREF);
    if (!src->byref) return E_INVALIDARG;
    if (vt == VT_VARIANT) return VariantCopyInd(dest, src->pvarVal);
    value.vt = vt;
    if (vt & VT_ARRAY) {
        value.parray = *src->pparray;
    } else {
        switch (vt) {
            case VT_I1:
            case VT_UI1: std::memcpy(&value.bVal, src->byref, 1); break;
            case VT_I2:
            case VT_UI2:
            case VT_BOOL: std::memcpy(&value.iVal, src->byref, 2); break;
            case VT_I4:
            case VT_UI4:
            case VT_INT:
            case VT_UINT:
            case VT_R4:
            case VT_ERROR: std::memcpy(&value.lVal, src->byref, 4); break;
            case VT_I8:
            case VT_UI8:
            case VT_R8:
            case VT_CY:
            case VT_DATE: std::memcpy(&value.llVal, src->byref, 8); break;
            case VT_BSTR:
            case VT_DISPATCH:
            case VT_UNKNOWN: std::memcpy(&value.byref, src->byref, sizeof(void*)); break;
            default: return DISP_E_BADVARTYPE;
        }
    }
    // value borrows what src points at; VariantCopy makes the copy owned by dest.
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = VariantCopy(&result, &value);
    if (FAILED(hr)) return hr;
    if (dest != src) VariantClear(dest);
    *dest = result;
    return S_OK;
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt) {
    if (!dest || !src) return E_INVALIDARG;
    if (vt & VT_BYREF) return DISP_E_BADVARTYPE;
    // The source is first copied with references resolved, so changeType works on its own value
    // and dest may be the very variant src points at.
    com::Variant source;
    HRESULT hr = VariantCopyInd(&source, src);
    if (FAILED(hr)) return hr;
    VARIANT result;
    VariantInit(&result);
    // The result is built in a local variant, so a failed conversion leaves dest as it was.
    hr = changeType(&result, source, flags, vt);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    VariantClear(dest);
    *dest = result;
    return S_OK;
}
