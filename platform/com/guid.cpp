/*
 * GUID text in the braced registry form, UTF-8 and UTF-16 conversion, task memory on top of
 * malloc, and the OLE string and GUID calls built from these. Bytes that do not decode as UTF-8
 * are escaped into lone low surrogates by toUtf16 and restored by toUtf8, so names read from the
 * registry or the file system convert both ways. CLSIDFromString and IIDFromString narrow their
 * text with toUtf8 before parsing; StringFromGUID2 and copyToTaskMem widen ASCII byte by byte.
 */
#include "com/unknwn.h"
#include "win32/codepage.h"

#include <cstdio>
#include <cstdlib>

namespace com {

std::string formatGuid(REFGUID g) {
    // 38 characters plus the terminator; digits are upper case.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

bool parseGuid(std::string_view text, GUID* out) {
    // 38 = 2 braces + 32 hex digits + 4 dashes.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
    std::uint8_t bytes[16];
    int n = 0;
    for (std::size_t i = 1; i < 37;) {
        // The dashes follow groups of 8, 4, 4 and 4 digits, counted from the brace.
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != '-') return false;
            ++i;
            continue;
        }
        int v = 0;
        for (int k = 0; k < 2; ++k) {
            char c = text[i + k];
            // Digits of either case are accepted; anything else rejects the whole text.
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return false;
            v = v * 16 + d;
        }
        bytes[n++] = static_cast<std::uint8_t>(v);
        i += 2;
    }
    GUID g;
    // The text is read high digit first; for example, "{12345678-" gives Data1 0x12345678 whatever
    // the machine's byte order.
    g.Data1 = (DWORD(bytes[0]) << 24) | (DWORD(bytes[1]) << 16) | (DWORD(bytes[2]) << 8) | bytes[3];
    g.Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
    // A null out only validates.
    if (out) *out = g;
    return true;
}

// A byte that the platform's UTF-8 decoder refuses (a file name in another encoding, an overlong
// form) crosses to UTF-16 as a lone low surrogate, and back as the same byte, so that any byte
// string survives the round trip and is never read as another character.
namespace {
constexpr char16_t kEscapeBase = 0xDC00;
// Escaped bytes are always 0x80 or more, so they land in 0xDC80 to 0xDCFF.
bool isEscapedByte(char16_t u) { return u >= 0xDC80 && u <= 0xDCFF; }
}  // namespace

std::u16string toUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            out.push_back(static_cast<char16_t>(s[i++]));
            continue;
        }
        const win32::Utf8Char next = win32::nextUtf8(s.substr(i));
        if (next.c == win32::kInvalidUtf8) {
            for (std::size_t k = 0; k < next.length; ++k)
                out.push_back(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(s[i + k])));
        } else if (next.c >= 0x10000) {
            // For example, U+1F600 leaves 0xF600 after subtracting 0x10000, and becomes the pair
            // 0xD83D, 0xDE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((next.c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((next.c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(next.c));
        }
        i += next.length;
    }
    return out;
}

std::string toUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // A high surrogate followed by a low one is joined first, before the escape check.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (isEscapedByte(s[i])) {
            out.push_back(static_cast<char>(s[i] - kEscapeBase));
            continue;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            // Any other lone surrogate becomes U+FFFD.
            cp = 0xFFFD;
        }
        win32::appendUtf8(out, cp);
    }
    return out;
}

}  // namespace com

// A zero size is raised to 1 so a successful request still returns a block that can be freed.
LPVOID CoTaskMemAlloc(SIZE_T size) { return std::malloc(size ? size : 1); }
LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size) { return std::realloc(block, size ? size : 1); }
void CoTaskMemFree(LPVOID block) { std::free(block); }

namespace {
// Counts up to the terminator; null reads as empty.
std::u16string_view terminated(LPCOLESTR text) {
    if (!text) return {};
    std::size_t n = 0;
    while (text[n]) ++n;
    return {text, n};
}

HRESULT copyToTaskMem(const std::string& text, LPOLESTR* out) {
    if (!out) return E_INVALIDARG;
    auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!p) return E_OUTOFMEMORY;
    // Widening each byte works for formatGuid's ASCII text.
    for (std::size_t i = 0; i < text.size(); ++i) p[i] = static_cast<unsigned char>(text[i]);
    p[text.size()] = 0;
    *out = p;
    return S_OK;
}
}  // namespace

int StringFromGUID2(REFGUID g, LPOLESTR buffer, int size) {
    std::string text = com::formatGuid(g);
    // Needs room for 39 OLECHARs; the result counts the terminator.
    if (!buffer || size < static_cast<int>(text.size()) + 1) return 0;
    for (std::size_t i = 0; i < text.size(); ++i) buffer[i] = static_cast<unsigned char>(text[i]);
    buffer[text.size()] = 0;
    return static_cast<int>(text.size()) + 1;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* out) { return copyToTaskMem(com::formatGuid(clsid), out); }
HRESULT StringFromIID(REFIID iid, LPOLESTR* out) { return copyToTaskMem(com::formatGuid(iid), out); }

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID out) {
    if (!out) return E_INVALIDARG;
    // Null text stands for CLSID_NULL and succeeds.
    if (!text) {
        *out = CLSID_NULL;
        return S_OK;
    }
    return com::parseGuid(com::toUtf8(terminated(text)), out) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT IIDFromString(LPCOLESTR text, IID* out) {
    HRESULT hr = CLSIDFromString(text, out);
    // Only the bad-text code is changed; other results pass through.
    return hr == CO_E_CLASSSTRING ? E_INVALIDARG : hr;
}
