/*
 * Exercises the automation layer: BSTR allocation and the byte-preserving UTF-8/UTF-16 conversion,
 * GUID text, VARIANT copying, clearing and conversion, SAFEARRAY bounds and locks, per-thread
 * error objects, late-bound calls into the sample object, and the type-information views built
 * from its descriptors. Counted is a stack-owned IDispatch whose counter lets tests check that
 * variants and arrays take and drop references. Late wraps GetIDsOfNames and Invoke the way a
 * scripting host would: it reverses arguments, names the put value and keeps the EXCEPINFO and
 * argument-error index of the last call. The DualInvoke fixture builds a fresh sample object for
 * each test and a Late around it, so property values start from their defaults every time.
 */
#include "com/errorinfo.h"
#include "com/oleauto.h"
#include "com/typeinfo.h"
#include "sample.h"
#include "win32/kernel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using com::Bstr;
using com::ComPtr;
using com::Variant;

// The byte length is twice the character count for wide text: "hello" has 5 characters and 10
// bytes, and a terminating zero follows at index 5, past the counted length.
TEST(Bstr, LengthsAndEmbeddedZeros) {
    BSTR b = SysAllocString(u"hello");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 5u);
    EXPECT_EQ(SysStringByteLen(b), 10u);
    EXPECT_EQ(b[5], 0);
    SysFreeString(b);

    // With an explicit length the embedded zero is kept, so the length is 3 and the 'b' after the
    // zero is still there.
    BSTR z = SysAllocStringLen(u"a\0b", 3);
    EXPECT_EQ(SysStringLen(z), 3u);
    EXPECT_EQ(z[2], u'b');
    SysFreeString(z);

    // An odd byte length stays exact (3), while the character length is the whole number of 16-bit
    // units it holds: 3 / 2 = 1. A zero byte still follows the data at offset 3.
    BSTR odd = SysAllocStringByteLen("abc", 3);
    EXPECT_EQ(SysStringByteLen(odd), 3u);
    EXPECT_EQ(SysStringLen(odd), 1u);
    EXPECT_EQ(reinterpret_cast<const char*>(odd)[3], 0);
    SysFreeString(odd);

    // A null source with a length allocates that many characters without copying anything, so only
    // the length is checked.
    BSTR blank = SysAllocStringLen(nullptr, 4);
    EXPECT_EQ(SysStringLen(blank), 4u);
    SysFreeString(blank);

    // Null is handled throughout: allocating from null gives null, its length reads as 0, and
    // freeing it is accepted.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(Bstr, ReallocFromItsOwnText) {
    BSTR b = SysAllocString(u"prefix-text");
    // The new source lies inside the string being replaced: b + 7 points at "text" in
    // "prefix-text", so the text has to be read before the old buffer is released.
    ASSERT_TRUE(SysReAllocString(&b, b + 7));
    EXPECT_EQ(com::view(b), u"text");
    ASSERT_TRUE(SysReAllocStringLen(&b, b, 2));
    EXPECT_EQ(com::view(b), u"te");
    // A null source leaves a string whose length reads 0.
    ASSERT_TRUE(SysReAllocString(&b, nullptr));
    EXPECT_EQ(SysStringLen(b), 0u);
    SysFreeString(b);
}

// Bytes that strict UTF-8 refuses cross a BSTR one by one as U+DC80 + byte and come back as the
// same bytes: an overlong slash must never become "/", nor a cut-off sequence swallow what follows.
TEST(Bstr, AnyBytesSurviveTheTripThroughUtf16) {
    // Each case pairs raw bytes with the UTF-16 they must map to, for checks in both directions.
    struct Case {
        std::string bytes;
        std::u16string wide;
    };
    // Well-formed sequences decode normally, and each refused byte maps to 0xDC00 + its value:
    // 0xC0 becomes U+DCC0, and 0xE9 becomes U+DCE9. The encoded-surrogate cases are refused too.
    // If "\xED\xB3\xA9" were decoded to U+DCE9, it would come back as the single byte 0xE9 and two
    // bytes would be lost.
    const Case cases[] = {
        {"a\xC0\xAF" "b.wav", u"a\xDCC0\xDCAF" u"b.wav"},              // overlong "/"
        {"\xC0\x80", u"\xDCC0\xDC80"},                              // overlong NUL
        {"\xC1\xBF", u"\xDCC1\xDCBF"},                              // overlong U+007F
        {"\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF"},                    // overlong "/", three bytes
        {"\xE0\x9F\xBF", u"\xDCE0\xDC9F\xDCBF"},                    // overlong U+07FF
        {"\xF0\x80\x80\xAF", u"\xDCF0\xDC80\xDC80\xDCAF"},          // overlong "/", four bytes
        {"\xF0\x8F\xBF\xBF", u"\xDCF0\xDC8F\xDCBF\xDCBF"},          // overlong U+FFFF
        {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},                    // high surrogate
        {"\xED\xB3\xA9", u"\xDCED\xDCB3\xDCA9"},                    // the surrogate that escapes 0xE9
        {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},          // U+110000
        {"\xF5\x80\x80\x80", u"\xDCF5\xDC80\xDC80\xDC80"},          // leads F5-FF
        {"\xF7\xBF\xBF\xBF", u"\xDCF7\xDCBF\xDCBF\xDCBF"},
        {"\xF8\x88\x80\x80\x80", u"\xDCF8\xDC88\xDC80\xDC80\xDC80"},
        {"\xFC\x84\x80\x80\x80\x80", u"\xDCFC\xDC84\xDC80\xDC80\xDC80\xDC80"},
        {"\xFE\xFF", u"\xDCFE\xDCFF"},
        {"cut \xC3", u"cut \xDCC3"},                                  // cut-off sequences
        {"\xE6\x97" "a", u"\xDCE6\xDC97" u"a"},
        {"\xF0\x9F\x98 x", u"\xDCF0\xDC9F\xDC98 x"},
        {"\xC3\x28", u"\xDCC3("},                                    // a lead whose sequence is cut by ASCII
        {"\x80\xBF" "a\xBF", u"\xDC80\xDCBF" u"a\xDCBF"},               // lone continuation bytes
        {"/home/u/Caf\xE9 M\xFCller.mp3", u"/home/u/Caf\xDCE9 M\xDCFCller.mp3"},  // Latin-1
        {"\x7F\xC2\x80\xDF\xBF", u"\x7F\x80\x7FF"},                 // the edges of each length
        {"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", u"\x800\xD7FF\xE000\xFFFF"},
        {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", u"\U00010000\U0010FFFF"},
        {"caf\xC3\xA9 \xF0\x9F\x8E\xB5", u"caf\u00E9 \U0001F3B5"},
        {std::string("nul\0in", 6), std::u16string(u"nul\0in", 6)},
    };
    for (const Case& c : cases) {
        // toUtf16 must give exactly the expected units, and a Bstr built from the bytes must give
        // back the same bytes through utf8(). PrintToString shows the failing input with its
        // escapes.
        EXPECT_EQ(com::toUtf16(c.bytes), c.wide) << testing::PrintToString(c.bytes);
        EXPECT_EQ(Bstr(c.bytes).utf8(), c.bytes) << testing::PrintToString(c.bytes);
    }
    // Surrogates that are no escaped byte are no text: they become U+FFFD.
    EXPECT_EQ(com::toUtf8(u"lone \xD800"), "lone \xEF\xBF\xBD");
    // U+DC7F lies just below the escape range (ASCII bytes are never escaped) and U+DD00 just
    // above it, so each becomes U+FFFD, three bytes EF BF BD.
    EXPECT_EQ(com::toUtf8(u"\xDC7F\xDD00"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Guid, FormatsAndParses) {
    // com::guid is constexpr, so the text is parsed at compile time. formatGuid writes upper-case
    // hex inside braces.
    constexpr GUID g = com::guid("{DA41C6B8-DB1F-493C-913D-700702AD715B}");
    EXPECT_EQ(com::formatGuid(g), "{DA41C6B8-DB1F-493C-913D-700702AD715B}");
    GUID parsed;
    // Parsing accepts lower-case hex.
    ASSERT_TRUE(com::parseGuid("{da41c6b8-db1f-493c-913d-700702ad715b}", &parsed));
    EXPECT_EQ(parsed, g);
    // Rejected: empty text, missing braces, a non-hex digit, and a wrong separator.
    for (const char* bad : {"", "DA41C6B8-DB1F-493C-913D-700702AD715B", "{DA41C6B8-DB1F-493C-913D-700702AD715X}",
                            "{DA41C6B8+DB1F-493C-913D-700702AD715B}"})
        EXPECT_FALSE(com::parseGuid(bad, &parsed)) << bad;

    OLECHAR text[39];
    // 38 characters plus the terminator need 39 units. StringFromGUID2 returns that count, and
    // with a 38-unit buffer it returns 0.
    EXPECT_EQ(StringFromGUID2(g, text, 39), 39);
    CLSID back;
    EXPECT_EQ(CLSIDFromString(text, &back), S_OK);
    EXPECT_EQ(back, g);
    EXPECT_EQ(StringFromGUID2(g, text, 38), 0);
    // Text that is not a GUID gives CO_E_CLASSSTRING.
    EXPECT_EQ(CLSIDFromString(u"{nope}", &back), CO_E_CLASSSTRING);
}

// Counts references so tests can see that variants and arrays hold and drop them.
class Counted final : public IDispatch {
public:
    // Hands out the same pointer for IUnknown and IDispatch and counts the reference. Any other
    // interface gets null and E_NOINTERFACE.
    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Release only counts down and never deletes, because each Counted lives on a test's stack.
    ULONG Release() override { return --refs; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // The value property answers 42.
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
        // Only the value property answers, whatever the flags and arguments. VariantChangeType
        // reads this value when it converts the object to a number.
        if (id != DISPID_VALUE) return DISP_E_MEMBERNOTFOUND;
        result->vt = VT_I4;
        result->lVal = 42;
        return S_OK;
    }
    // Starts at 1 for the owning stack frame, so 1 again at the end of a test means every
    // reference handed out was given back.
    ULONG refs = 1;
};

TEST(Variant, CopyAndClearOwnWhatTheyHold) {
    Counted object;
    {
        Variant a;
        a.vt = VT_DISPATCH;
        a.pdispVal = &object;
        // a's own reference makes 2, and copying a into b adds one more, giving 3.
        object.AddRef();
        Variant b = a;
        EXPECT_EQ(object.refs, 3u);
        Variant text = Variant::text("abc");
        Variant copy = text;
        // Copying a text variant allocates a new BSTR with the same content.
        EXPECT_NE(copy.bstrVal, text.bstrVal);
        EXPECT_EQ(com::view(copy.bstrVal), u"abc");
        // Clearing the source leaves it VT_EMPTY and does not touch the copy's string.
        VariantClear(&text);
        EXPECT_EQ(text.vt, VT_EMPTY);
        EXPECT_EQ(com::view(copy.bstrVal), u"abc");
    }
    // Both Variant wrappers released their references at the end of the scope, so the count is
    // back to 1.
    EXPECT_EQ(object.refs, 1u);

    Variant arr;
    arr.vt = VT_ARRAY | VT_BSTR;
    arr.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
    // Only element 0 is filled; element 1 stays null in both arrays.
    static_cast<BSTR*>(arr.parray->pvData)[0] = SysAllocString(u"x");
    // Copying an array variant copies the array and each BSTR in it, so the two never share an
    // element.
    Variant arrCopy = arr;
    ASSERT_NE(arrCopy.parray, arr.parray);
    EXPECT_EQ(com::view(static_cast<BSTR*>(arrCopy.parray->pvData)[0]), u"x");
    EXPECT_NE(static_cast<BSTR*>(arrCopy.parray->pvData)[0], static_cast<BSTR*>(arr.parray->pvData)[0]);
}

TEST(Variant, CopyIndDereferences) {
    BSTR text = SysAllocString(u"ref");
    // ref is a raw VARIANT that points at text without owning it, so text is freed by hand and ref
    // is never cleared.
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &text;
    Variant out;
    // VariantCopyInd follows the reference and makes its own copy of the string.
    ASSERT_EQ(VariantCopyInd(&out, &ref), S_OK);
    EXPECT_EQ(out.vt, VT_BSTR);
    EXPECT_NE(out.bstrVal, text);
    EXPECT_EQ(com::view(out.bstrVal), u"ref");
    SysFreeString(text);
}

struct ChangeCase {
    Variant from;
    VARTYPE to;
    HRESULT hr;
    // Compared only when the conversion succeeds. On failure the output must stay VT_EMPTY.
    double expected;  // numeric reading of the result when hr is S_OK
};

// Reads any numeric result as a double. VT_BOOL gives -1 or 0. Any other type gives NaN, which
// equals nothing, so a result of the wrong type fails the comparison.
double numberOf(const VARIANT& v) {
    switch (v.vt) {
        case VT_I2: return v.iVal;
        case VT_I4: return v.lVal;
        case VT_UI1: return v.bVal;
        case VT_UI4: return v.ulVal;
        case VT_R4: return v.fltVal;
        case VT_R8: return v.dblVal;
        case VT_BOOL: return v.boolVal;
        default: return NAN;
    }
}

TEST(Variant, ChangeTypeRoundsHalfToEvenAndChecksRange) {
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2. The range is
    // checked after rounding, so 255.5 rounds to 256 and overflows VT_UI1, while 254.5 gives 254.
    // True is -1, so it overflows VT_UI1. " 42 " is accepted with its spaces, "2.5" rounds to 2 as
    // VT_I2, and an empty variant converts to 0.
    const ChangeCase cases[] = {
        {Variant::r8(2.5), VT_I4, S_OK, 2},
        {Variant::r8(3.5), VT_I4, S_OK, 4},
        {Variant::r8(-2.5), VT_I4, S_OK, -2},
        {Variant::r8(-3.5), VT_I2, S_OK, -4},
        {Variant::r8(2.4999), VT_I4, S_OK, 2},
        {Variant::r8(255.5), VT_UI1, DISP_E_OVERFLOW, 0},
        {Variant::r8(254.5), VT_UI1, S_OK, 254},
        {Variant::r8(-1), VT_UI4, DISP_E_OVERFLOW, 0},
        {Variant::r8(1e10), VT_I4, DISP_E_OVERFLOW, 0},
        {Variant::r8(1e300), VT_R4, DISP_E_OVERFLOW, 0},
        {Variant::i4(40000), VT_I2, DISP_E_OVERFLOW, 0},
        {Variant::i4(-32768), VT_I2, S_OK, -32768},
        {Variant::i4(5), VT_BOOL, S_OK, VARIANT_TRUE},
        {Variant::i4(0), VT_BOOL, S_OK, VARIANT_FALSE},
        {Variant::boolean(true), VT_I4, S_OK, -1},
        {Variant::boolean(true), VT_UI1, DISP_E_OVERFLOW, 0},
        {Variant::text(" 42 "), VT_I4, S_OK, 42},
        {Variant::text("2.5"), VT_I2, S_OK, 2},
        {Variant::text("1e3"), VT_R8, S_OK, 1000},
        {Variant::text("abc"), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {Variant::text(""), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {Variant::text("99999999999"), VT_I4, DISP_E_OVERFLOW, 0},
        {Variant::text("true"), VT_BOOL, S_OK, VARIANT_TRUE},
        {Variant::text("False"), VT_BOOL, S_OK, VARIANT_FALSE},
        {Variant(), VT_I4, S_OK, 0},
    };
    for (const ChangeCase& c : cases) {
        Variant out;
        HRESULT hr = VariantChangeType(&out, &c.from, 0, c.to);
        EXPECT_EQ(hr, c.hr) << "from vt " << c.from.vt << " to vt " << c.to;
        // Values are compared only when both the expected and the actual result are S_OK. Any
        // failure must leave the output VT_EMPTY.
        if (hr == S_OK && c.hr == S_OK) {
            EXPECT_EQ(out.vt, c.to);
            EXPECT_EQ(numberOf(out), c.expected) << "from vt " << c.from.vt << " to vt " << c.to;
        } else {
            EXPECT_EQ(out.vt, VT_EMPTY);
        }
    }
}

TEST(Variant, ChangeTypeToTextAndObjects) {
    struct {
        Variant from;
        USHORT flags;
        const char16_t* text;
    } cases[] = {
        {Variant::i4(-123), 0, u"-123"},
        {Variant::r8(0.1), 0, u"0.1"},
        {Variant::r8(2.5e20), 0, u"2.5E+20"},
        {Variant::boolean(true), VARIANT_ALPHABOOL, u"True"},
        {Variant::boolean(false), 0, u"0"},
        {Variant(), 0, u""},
    };
    for (auto& c : cases) {
        Variant out;
        ASSERT_EQ(VariantChangeType(&out, &c.from, c.flags, VT_BSTR), S_OK);
        EXPECT_EQ(com::view(out.bstrVal), c.text);
    }

    Variant null;
    null.vt = VT_NULL;
    Variant out;
    // VT_NULL has no number to give, unlike VT_EMPTY, which converts to 0.
    EXPECT_EQ(VariantChangeType(&out, &null, 0, VT_I4), DISP_E_TYPEMISMATCH);

    Counted object;
    Variant disp;
    disp.vt = VT_DISPATCH;
    disp.pdispVal = &object;
    object.AddRef();
    // An object converts through its value property, here Counted's 42. VARIANT_NOVALUEPROP
    // forbids that, giving a type mismatch.
    ASSERT_EQ(VariantChangeType(&out, &disp, 0, VT_I2), S_OK);
    EXPECT_EQ(out.iVal, 42);
    EXPECT_EQ(VariantChangeType(&out, &disp, VARIANT_NOVALUEPROP, VT_I2), DISP_E_TYPEMISMATCH);
    // Converting to VT_UNKNOWN adds a reference, so disp's and out's give 3. Clearing both returns
    // the count to 1.
    ASSERT_EQ(VariantChangeType(&out, &disp, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(object.refs, 3u);
    VariantClear(&out);
    VariantClear(&disp);
    EXPECT_EQ(object.refs, 1u);

    // In place: the source's text is freed once, by the conversion.
    Variant inPlace = Variant::text("17");
    // Source and destination are the same variant: the text "17" is read, freed once, and replaced
    // by the long 17.
    ASSERT_EQ(VariantChangeType(&inPlace, &inPlace, 0, VT_I4), S_OK);
    EXPECT_EQ(inPlace.vt, VT_I4);
    EXPECT_EQ(inPlace.lVal, 17);
}

TEST(SafeArray, VectorBoundsLocksAndElements) {
    // Four elements starting at 0 give bounds 0..3. There is no second dimension, hence
    // DISP_E_BADINDEX.
    SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, 4);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(SafeArrayGetDim(a), 1u);
    LONG lo = -1, hi = -1;
    EXPECT_EQ(SafeArrayGetLBound(a, 1, &lo), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(a, 1, &hi), S_OK);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 3);
    EXPECT_EQ(SafeArrayGetUBound(a, 2, &hi), DISP_E_BADINDEX);
    VARTYPE vt;
    EXPECT_EQ(SafeArrayGetVartype(a, &vt), S_OK);
    EXPECT_EQ(vt, VT_UI1);
    void* data = nullptr;
    // Access locks the array. Destroying it while locked fails, and unlocking a second time gives
    // E_UNEXPECTED.
    ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
    std::memcpy(data, "\x01\x02\x03\x04", 4);
    EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(a), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(a), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);

    // Zero elements from lower bound 1 give an upper bound of lo - 1 = 0.
    SAFEARRAY* empty = SafeArrayCreateVector(VT_UI1, 1, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SafeArrayGetLBound(empty, 1, &lo), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(empty, 1, &hi), S_OK);
    EXPECT_EQ(hi, lo - 1);
    EXPECT_EQ(SafeArrayDestroy(empty), S_OK);

    Counted object;
    SAFEARRAY* objects = SafeArrayCreateVector(VT_DISPATCH, 0, 1);
    static_cast<IDispatch**>(objects->pvData)[0] = &object;
    object.AddRef();
    // Destroying an array of VT_DISPATCH releases each element, bringing the count from 2 back to
    // 1.
    EXPECT_EQ(SafeArrayDestroy(objects), S_OK);
    EXPECT_EQ(object.refs, 1u);
}

TEST(ErrorInfo, PerThreadAndHandedOverOnce) {
    EXPECT_EQ(com::setErrorInfo(GUID_NULL, u"Src", u"Broken", u"h.hlp", 9), S_OK);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    Bstr source, text, file;
    DWORD context = 0;
    info->GetSource(source.put());
    info->GetDescription(text.put());
    info->GetHelpFile(file.put());
    info->GetHelpContext(&context);
    EXPECT_EQ(source.utf8(), "Src");
    EXPECT_EQ(text.utf8(), "Broken");
    EXPECT_EQ(file.utf8(), "h.hlp");
    EXPECT_EQ(context, 9u);
    ComPtr<IErrorInfo> again;
    // GetErrorInfo hands the error object over and clears it, so a second call gets S_FALSE and
    // null.
    EXPECT_EQ(GetErrorInfo(0, again.put()), S_FALSE);
    EXPECT_FALSE(again);

    // An error object left behind by a thread is released with it.
    com::setErrorInfo(GUID_NULL, u"Src", u"left");
    // The other thread sets and leaves its own error object. The main thread must still read back
    // its own "left", so error objects are kept per thread.
    HANDLE t = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            com::setErrorInfo(GUID_NULL, u"Other", u"thread");
            return 0;
        },
        nullptr, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    info->GetDescription(text.put());
    EXPECT_EQ(text.utf8(), "left");
}

// Calls through IDispatch the way a late-binding host does.
class Late {
public:
    // Holds the pointer without a reference, so the IDispatch must outlive the Late.
    explicit Late(IDispatch* d) : d_(d) {}

    DISPID id(const char16_t* name) {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        // The HRESULT is kept in last, because the returned id alone cannot tell why a name
        // failed.
        last = d_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        return id;
    }
    // args in natural order; reversed here as IDispatch wants them.
    HRESULT call(DISPID id, WORD flags, std::vector<Variant> args, Variant* result = nullptr) {
        // args is taken by value and copied in reverse: {2, 40} becomes rgvarg = [40, 2], as
        // IDispatch expects.
        std::vector<Variant> reversed(args.rbegin(), args.rend());
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        // Puts name their single value DISPID_PROPERTYPUT. Without that name the member refuses
        // the put with DISP_E_PARAMNOTOPTIONAL.
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            params.rgdispidNamedArgs = &named;
            params.cNamedArgs = 1;
        }
        // Frees the strings from the previous call's EXCEPINFO before Invoke may fill it again.
        com::clearExcepInfo(&excep);
        // A sentinel, so a test can tell whether Invoke wrote an argument index.
        argErr = 99;
        last = d_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &excep, &argErr);
        return last;
    }
    ~Late() { com::clearExcepInfo(&excep); }

    HRESULT last = S_OK;
    EXCEPINFO excep{};
    UINT argErr = 99;

private:
    IDispatch* d_;
};

class DualInvoke : public ::testing::Test {
protected:
    // The ComPtr adopts the reference from create without adding one. object is declared before
    // late, so it is built first and late gets a live pointer.
    DualInvoke() : object(sample::create(), false), late(object.get()) {}
    ComPtr<ISample> object;
    Late late;
};

TEST_F(DualInvoke, NamesAreCaseInsensitive) {
    // Names match in any case: value is 1, Add is 5, _OnTimer is 0. An unknown name gives
    // DISPID_UNKNOWN and DISP_E_UNKNOWNNAME.
    EXPECT_EQ(late.id(u"value"), 1);
    EXPECT_EQ(late.id(u"ADD"), 5);
    EXPECT_EQ(late.id(u"_ontimer"), 0);
    EXPECT_EQ(late.id(u"Missing"), DISPID_UNKNOWN);
    EXPECT_EQ(late.last, DISP_E_UNKNOWNNAME);

    LPOLESTR names[] = {const_cast<LPOLESTR>(u"add"), const_cast<LPOLESTR>(u"b"), const_cast<LPOLESTR>(u"c")};
    DISPID ids[3];
    // The first name is the member and the rest are its parameters. "b" is parameter 1. The
    // unknown "c" makes the whole call fail, yet the known ids are still filled in.
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 3, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 5);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], DISPID_UNKNOWN);
}

TEST_F(DualInvoke, MethodsGetsAndPuts) {
    Variant sum;
    ASSERT_EQ(late.call(late.id(u"Add"), DISPATCH_METHOD, {Variant::i4(2), Variant::i4(40)}, &sum), S_OK);
    EXPECT_EQ(sum.vt, VT_I4);
    EXPECT_EQ(sum.lVal, 42);

    // A host that cannot tell a method from a property asks for both.
    ASSERT_EQ(late.call(1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &sum), S_OK);
    EXPECT_EQ(sum.lVal, 0);

    ASSERT_EQ(late.call(1, DISPATCH_PROPERTYPUT, {Variant::i4(17)}), S_OK);
    LONG v = 0;
    object->get_Value(&v);
    EXPECT_EQ(v, 17);

    // Arguments are converted to the declared types.
    ASSERT_EQ(late.call(1, DISPATCH_PROPERTYPUT, {Variant::text("23")}), S_OK);
    ASSERT_EQ(late.call(1, DISPATCH_PROPERTYGET, {}, &sum), S_OK);
    EXPECT_EQ(sum.lVal, 23);
    ASSERT_EQ(late.call(1, DISPATCH_PROPERTYPUT, {Variant::r8(30.5)}), S_OK);
    object->get_Value(&v);
    EXPECT_EQ(v, 30);

    // Member 3 stores the long 5 as true and reads back VT_BOOL.
    ASSERT_EQ(late.call(3, DISPATCH_PROPERTYPUT, {Variant::i4(5)}), S_OK);
    Variant on;
    ASSERT_EQ(late.call(3, DISPATCH_PROPERTYGET, {}, &on), S_OK);
    EXPECT_EQ(on.vt, VT_BOOL);
    EXPECT_EQ(on.boolVal, VARIANT_TRUE);

    Variant ratio;
    ASSERT_EQ(late.call(4, DISPATCH_PROPERTYGET, {}, &ratio), S_OK);
    EXPECT_EQ(ratio.vt, VT_R8);
    EXPECT_EQ(ratio.dblVal, 0.5);

    // No place for a result: it is dropped without a leak.
    EXPECT_EQ(late.call(2, DISPATCH_PROPERTYGET, {Variant::i4(1)}), S_OK);
}

TEST_F(DualInvoke, IndexedProperties) {
    Variant text;
    // Item (2) takes its index as the only argument. A text index "3" is converted to a number,
    // and index 4 fails as DISP_E_EXCEPTION with DISP_E_BADINDEX in the EXCEPINFO.
    ASSERT_EQ(late.call(2, DISPATCH_PROPERTYGET, {Variant::i4(2)}, &text), S_OK);
    EXPECT_EQ(text.vt, VT_BSTR);
    EXPECT_EQ(com::view(text.bstrVal), u"two");
    ASSERT_EQ(late.call(2, DISPATCH_PROPERTYPUT, {Variant::i4(3), Variant::text("drei")}), S_OK);
    ASSERT_EQ(late.call(2, DISPATCH_PROPERTYGET, {Variant::text("3")}, &text), S_OK);
    EXPECT_EQ(com::view(text.bstrVal), u"drei");
    EXPECT_EQ(late.call(2, DISPATCH_PROPERTYGET, {Variant::i4(4)}, &text), DISP_E_EXCEPTION);
    EXPECT_EQ(late.excep.scode, DISP_E_BADINDEX);
    EXPECT_EQ(com::view(late.excep.bstrDescription), u"Invalid index.");
}

TEST_F(DualInvoke, ByReferenceArguments) {
    LONG a = 1, b = 2;
    Variant ra, rb;
    ra.vt = rb.vt = VT_BYREF | VT_I4;
    ra.plVal = &a;
    rb.plVal = &b;
    // The copies that Late makes keep the references, so member 6 swaps a and b: 1, 2 becomes 2,
    // 1.
    ASSERT_EQ(late.call(6, DISPATCH_METHOD, {ra, rb}), S_OK);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);

    // A reference to a variant holding the right type is written through.
    Variant inner = Variant::i4(7);
    Variant rv;
    rv.vt = VT_BYREF | VT_VARIANT;
    rv.pvarVal = &inner;
    // inner holds 7 and b holds 1, and the swap leaves inner 1 and b 7.
    ASSERT_EQ(late.call(6, DISPATCH_METHOD, {rv, rb}), S_OK);
    EXPECT_EQ(inner.lVal, 1);
    EXPECT_EQ(b, 7);

    // A plain value where a reference is declared works on a copy.
    Variant plain = Variant::i4(5);
    // b takes plain's 5; the 7 written back goes to a temporary copy and is dropped.
    ASSERT_EQ(late.call(6, DISPATCH_METHOD, {plain, rb}), S_OK);
    EXPECT_EQ(b, 5);

    // A reference of another type cannot be written through.
    SHORT s = 3;
    Variant rs;
    rs.vt = VT_BYREF | VT_I2;
    rs.piVal = &s;
    // The VT_I2 reference is the second argument in natural order, so it sits at rgvarg index 0,
    // which argErr reports.
    EXPECT_EQ(late.call(6, DISPATCH_METHOD, {ra, rs}), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(late.argErr, 0u);

    BSTR text = SysAllocString(u"ab");
    Variant rt;
    rt.vt = VT_BYREF | VT_BSTR;
    rt.pbstrVal = &text;
    // Member 7 appends its second argument to the first through the reference: "ab" + "cd".
    ASSERT_EQ(late.call(7, DISPATCH_METHOD, {rt, Variant::text("cd")}), S_OK);
    EXPECT_EQ(com::view(text), u"abcd");
    SysFreeString(text);
    // With plain text values the result goes to a copy and is dropped.
    ASSERT_EQ(late.call(7, DISPATCH_METHOD, {Variant::text("x"), Variant::text("y")}), S_OK);
}

TEST_F(DualInvoke, Errors) {
    Variant r;
    // In order: no member 99, member 9 has no put, member 5 is a method, Add needs exactly two
    // arguments, and Item needs its index.
    EXPECT_EQ(late.call(99, DISPATCH_METHOD, {}, &r), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(late.call(9, DISPATCH_PROPERTYPUT, {Variant::i4(1)}), DISP_E_MEMBERNOTFOUND);  // read-only
    EXPECT_EQ(late.call(5, DISPATCH_PROPERTYGET, {}, &r), DISP_E_MEMBERNOTFOUND);             // a method
    EXPECT_EQ(late.call(5, DISPATCH_METHOD, {Variant::i4(1)}, &r), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(late.call(5, DISPATCH_METHOD, {Variant::i4(1), Variant::i4(2), Variant::i4(3)}, &r),
              DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(late.call(2, DISPATCH_PROPERTYGET, {}, &r), DISP_E_BADPARAMCOUNT);  // index missing
    // argErr counts in reversed order: the second argument, "zwei", is index 0, and the first,
    // "eins", is index 1.
    EXPECT_EQ(late.call(5, DISPATCH_METHOD, {Variant::i4(1), Variant::text("zwei")}, &r), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(late.argErr, 0u);  // the last argument sits first
    EXPECT_EQ(late.call(5, DISPATCH_METHOD, {Variant::text("eins"), Variant::i4(1)}, &r), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(late.argErr, 1u);
    // 1e12 does not fit a long. A failed call leaves the result empty.
    EXPECT_EQ(late.call(5, DISPATCH_METHOD, {Variant::r8(1e12), Variant::i4(1)}, &r), DISP_E_OVERFLOW);
    EXPECT_EQ(r.vt, VT_EMPTY);

    // A put needs its value named DISPID_PROPERTYPUT; other calls take no named arguments.
    Variant value = Variant::i4(1);
    DISPPARAMS unnamed{&value, nullptr, 1, 0};
    // A put whose value is not named DISPID_PROPERTYPUT is refused.
    EXPECT_EQ(object->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYPUT, &unnamed, nullptr, nullptr, nullptr),
              DISP_E_PARAMNOTOPTIONAL);
    DISPID named = 0;
    DISPPARAMS withName{&value, &named, 1, 1};
    // Named arguments on a get are refused, and a riid other than IID_NULL gives
    // DISP_E_UNKNOWNINTERFACE.
    EXPECT_EQ(object->Invoke(9, IID_NULL, 0, DISPATCH_PROPERTYGET, &withName, &r, nullptr, nullptr),
              DISP_E_NONAMEDARGS);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(object->Invoke(9, IID_ISample, 0, DISPATCH_PROPERTYGET, &none, &r, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
}

TEST_F(DualInvoke, ErrorInfoReachesTheCallersExcepInfo) {
    object->put_Value(12);
    // Putting 101 fails. The member's error object fills the EXCEPINFO with its source,
    // description, help file and context, and the call returns DISP_E_EXCEPTION.
    EXPECT_EQ(late.call(1, DISPATCH_PROPERTYPUT, {Variant::i4(101)}), DISP_E_EXCEPTION);
    EXPECT_EQ(late.excep.scode, DISP_E_EXCEPTION);
    EXPECT_EQ(com::view(late.excep.bstrSource), u"ComTest.Sample.1");
    EXPECT_EQ(com::view(late.excep.bstrDescription), u"Value is out of range.");
    EXPECT_EQ(com::view(late.excep.bstrHelpFile), u"sample.hlp");
    EXPECT_EQ(late.excep.dwHelpContext, 4711u);
    // The error object was handed over; the value is unchanged.
    ComPtr<IErrorInfo> left;
    // Filling the EXCEPINFO used the error object up, and the value stays 12.
    EXPECT_EQ(GetErrorInfo(0, left.put()), S_FALSE);
    LONG v = 0;
    object->get_Value(&v);
    EXPECT_EQ(v, 12);

    // Without an EXCEPINFO the member's result comes back and the error object stays for the caller.
    Variant value = Variant::i4(-1);
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    // With a null EXCEPINFO the error object is not taken, so GetErrorInfo still finds it
    // afterwards.
    EXPECT_EQ(object->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
              DISP_E_EXCEPTION);
    ASSERT_EQ(GetErrorInfo(0, left.put()), S_OK);
    Bstr text;
    left->GetDescription(text.put());
    EXPECT_EQ(text.utf8(), "Value is out of range.");

    // A failure that sets no error object does not report a stale one.
    com::setErrorInfo(GUID_NULL, u"old", u"stale");
    Variant r;
    // With no partner set, member 11 fails with E_UNEXPECTED. The stale "old" error object set
    // before the call must not appear in the EXCEPINFO.
    EXPECT_EQ(late.call(11, DISPATCH_METHOD, {Variant::i4(1), Variant::i4(2)}, &r), DISP_E_EXCEPTION);
    EXPECT_EQ(late.excep.scode, E_UNEXPECTED);
    EXPECT_EQ(late.excep.bstrDescription, nullptr);
}

TEST_F(DualInvoke, SubObjectsAndObjectArguments) {
    Variant child;
    ASSERT_EQ(late.call(late.id(u"Child"), DISPATCH_PROPERTYGET, {}, &child), S_OK);
    ASSERT_EQ(child.vt, VT_DISPATCH);
    // inner borrows child's pointer, which stays valid while child holds its reference.
    Late inner(child.pdispVal);
    Variant sum;
    ASSERT_EQ(inner.call(inner.id(u"add"), DISPATCH_METHOD, {Variant::i4(3), Variant::i4(4)}, &sum), S_OK);
    EXPECT_EQ(sum.lVal, 7);

    // After Partner (12) is set to the child by reference, member 11 succeeds: 5 + 6 = 11.
    ASSERT_EQ(late.call(12, DISPATCH_PROPERTYPUTREF, {child}), S_OK);
    ASSERT_EQ(late.call(11, DISPATCH_METHOD, {Variant::i4(5), Variant::i4(6)}, &sum), S_OK);
    EXPECT_EQ(sum.lVal, 11);
    Variant nothing;
    nothing.vt = VT_DISPATCH;
    // A VT_DISPATCH with no object is accepted, but a long is a type mismatch.
    ASSERT_EQ(late.call(12, DISPATCH_PROPERTYPUTREF, {nothing}), S_OK);
    EXPECT_EQ(late.call(12, DISPATCH_PROPERTYPUTREF, {Variant::i4(1)}), DISP_E_TYPEMISMATCH);
}

TEST_F(DualInvoke, TypeInformation) {
    UINT count = 0;
    EXPECT_EQ(object->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(object->GetTypeInfo(0, 0, info.put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    // The interface is dual, and cFuncs equals the descriptor's member count.
    EXPECT_EQ(attr->guid, IID_ISample);
    EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
    EXPECT_EQ(attr->cFuncs, sample::kISample.members.size());
    info->ReleaseTypeAttr(attr);

    Bstr name, doc;
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, name.put(), doc.put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(name.utf8(), "ISample");
    EXPECT_EQ(doc.utf8(), "ISample Interface");
    ASSERT_EQ(info->GetDocumentation(2, name.put(), doc.put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(name.utf8(), "Item");
    EXPECT_EQ(doc.utf8(), "property Item");

    BSTR names[4] = {};
    UINT got = 0;
    // Asking for 4 names of Add gives 3: the method's name and its two parameters, so names[2] is
    // "B".
    ASSERT_EQ(info->GetNames(5, names, 4, &got), S_OK);
    ASSERT_EQ(got, 3u);
    EXPECT_EQ(com::view(names[0]), u"Add");
    EXPECT_EQ(com::view(names[2]), u"B");
    for (UINT i = 0; i < got; ++i) SysFreeString(names[i]);

    FUNCDESC* f = nullptr;
    // Function indexes count descriptors, not member ids. Index 5 is memid 3's get, whose only
    // parameter is the by-reference out/retval BOOL.
    ASSERT_EQ(info->GetFuncDesc(5, &f), S_OK);  // the Enabled get
    EXPECT_EQ(f->memid, 3);
    EXPECT_EQ(f->invkind, INVOKE_PROPERTYGET);
    ASSERT_EQ(f->cParams, 1);
    EXPECT_EQ(f->lprgelemdescParam[0].tdesc.vt, VT_BYREF | VT_BOOL);
    EXPECT_EQ(f->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
    info->ReleaseFuncDesc(f);
    ASSERT_EQ(info->GetFuncDesc(0, &f), S_OK);
    EXPECT_TRUE(f->wFuncFlags & FUNCFLAG_FHIDDEN);
    info->ReleaseFuncDesc(f);

    // Invoke through the type information reaches the same members.
    Variant a = Variant::i4(9), b = Variant::i4(1);
    // Arguments go in reverse, so a (9) is the first argument; 9 + 1 gives 10.
    VARIANT args[2] = {b, a};
    DISPPARAMS params{args, nullptr, 2, 0};
    Variant sum;
    ASSERT_EQ(info->Invoke(static_cast<ISample*>(object.get()), 5, DISPATCH_METHOD, &params, &sum, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(sum.lVal, 10);
}

TEST(TypeLibrary, LibraryAndCoclassViews) {
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(com::typeLibOf(sample::kSampleLib, lib.put()), S_OK);
    // Three type infos. Index -1 documents the library itself.
    EXPECT_EQ(lib->GetTypeInfoCount(), 3u);
    Bstr name, doc;
    ASSERT_EQ(lib->GetDocumentation(-1, name.put(), doc.put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(name.utf8(), "SampleLib");
    EXPECT_EQ(doc.utf8(), "Sample 1.0 Type Library");
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, LIBID_SampleLib);
    EXPECT_EQ(attr->wMajorVerNum, 1);
    lib->ReleaseTLibAttr(attr);

    ComPtr<ITypeInfo> coclass;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(CLSID_Sample, coclass.put()), S_OK);
    INT flags = 0;
    // Implemented type 1 is the default source, the events dispinterface. It sits at index 2 of
    // the same library, and tablesOf leads back to its descriptor.
    ASSERT_EQ(coclass->GetImplTypeFlags(1, &flags), S_OK);
    EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
    HREFTYPE ref = 0;
    ASSERT_EQ(coclass->GetRefTypeOfImplType(1, &ref), S_OK);
    ComPtr<ITypeInfo> events;
    ASSERT_EQ(coclass->GetRefTypeInfo(ref, events.put()), S_OK);
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(events->GetTypeAttr(&ta), S_OK);
    EXPECT_EQ(ta->guid, DIID_ISampleEvents);
    EXPECT_EQ(ta->typekind, TKIND_DISPATCH);
    events->ReleaseTypeAttr(ta);
    ComPtr<ITypeLib> containing;
    UINT index = 99;
    ASSERT_EQ(events->GetContainingTypeLib(containing.put(), &index), S_OK);
    EXPECT_EQ(containing.get(), lib.get());
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(com::tablesOf(events.get()), &sample::kISampleEvents);
}

TEST(TypeLibrary, EnumerationConstants) {
    static const com::TypeDesc kColours = com::enumType(
        "TColour", com::guid("{6B1C2C55-0A55-4C43-9E0B-2B9C1D3E4F50}"), "colours", {{"cRed", 0}, {"cBlue", 7}});
    ComPtr<ITypeInfo> info;
    // An enumeration gives variables and no functions. Variable 1 is cBlue = 7, its documentation
    // falls back to its name, and index 2 is past the end.
    ASSERT_EQ(com::typeInfoOf(kColours, info.put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_ENUM);
    EXPECT_EQ(attr->cVars, 2);
    EXPECT_EQ(attr->cFuncs, 0);
    info->ReleaseTypeAttr(attr);
    VARDESC* var = nullptr;
    ASSERT_EQ(info->GetVarDesc(1, &var), S_OK);
    EXPECT_EQ(var->varkind, VAR_CONST);
    EXPECT_EQ(var->lpvarValue->vt, VT_I4);
    EXPECT_EQ(var->lpvarValue->lVal, 7);
    BSTR name = nullptr;
    UINT count = 0;
    ASSERT_EQ(info->GetNames(var->memid, &name, 1, &count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(com::view(name), u"cBlue");
    SysFreeString(name);
    Bstr doc;
    ASSERT_EQ(info->GetDocumentation(var->memid, doc.put(), nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(doc.utf8(), "cBlue");
    info->ReleaseVarDesc(var);
    EXPECT_EQ(info->GetVarDesc(2, &var), TYPE_E_ELEMENTNOTFOUND);
}

// A value declared with an enumeration is described as VT_USERDEFINED and leads to that type; it
// is still passed as the long it is.
TEST(TypeLibrary, ParametersOfAnEnumeratedType) {
    // This GUID differs from the enumeration test's kColours.
    static const com::TypeDesc kColours = com::enumType(
        "TColour", com::guid("{6B1C2C55-0A55-4C43-9E0B-2B9C1D3E4F51}"), "colours", {{"cRed", 0}, {"cBlue", 7}});
    static const com::TypeDesc kTyped = com::dualInterface<ISample>(
        "ITyped", "typed",
        {
            com::propget<&ISample::get_Value>("Value", 1, {{"", VT_I4, PARAMFLAG_NONE, &kColours}}),
            com::propput<&ISample::put_Value>("Value", 1, {{"Value", VT_I4, PARAMFLAG_NONE, &kColours}}),
        });
    // The descriptor keeps the long the get writes by reference; the enumeration shows only in the
    // type information.
    EXPECT_EQ(kTyped.members[0].params[0].vt, VT_BYREF | VT_I4);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(com::typeInfoOf(kTyped, info.put()), S_OK);
    for (UINT index : {0u, 1u}) {
        FUNCDESC* f = nullptr;
        ASSERT_EQ(info->GetFuncDesc(index, &f), S_OK);
        const TYPEDESC type = f->lprgelemdescParam[0].tdesc;
        // The get's out parameter is a reference to the user-defined type, and the put's is the
        // type itself. Both resolve through hreftype to TColour.
        EXPECT_EQ(type.vt, index == 0 ? VT_BYREF | VT_USERDEFINED : VT_USERDEFINED);
        info->ReleaseFuncDesc(f);
        ComPtr<ITypeInfo> named;
        ASSERT_EQ(info->GetRefTypeInfo(type.hreftype, named.put()), S_OK);
        Bstr name;
        ASSERT_EQ(named->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr), S_OK);
        EXPECT_EQ(name.utf8(), "TColour");
    }
    ComPtr<ITypeInfo> none;
    // Handle 1 is not a reference this type info knows.
    EXPECT_EQ(info->GetRefTypeInfo(1, none.put()), TYPE_E_ELEMENTNOTFOUND);
}

}  // namespace
