#pragma once
// Code pages: conversions between 8-bit texts and UTF-16 for the system code page (1252 here,
// unless a test says otherwise), UTF-8 (65001) and every Windows ANSI, OEM and ISO-8859 code page
// a host can name: 874, 1250-1258, 932, 936, 949, 950, the OEM pages 437, 737, 775, 850, 852, 855,
// 857, 858, 860-863, 865, 866 and 869, 20127 (ASCII), 20866 and 21866 (KOI8-R, KOI8-U), and
// 28591-28599, 28603 and 28605 (ISO-8859-1 to 9, 13 and 15). Each is its published table, read
// from glibc's iconv, with the few bytes the platform maps that iconv does not.

#include "win32/base.h"

#include <string>
#include <string_view>

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x01;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x08;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;

UINT GetACP();
BOOL IsValidCodePage(UINT codePage);

// A length of -1 converts through the terminating zero, which is then counted and written; an
// output size of 0 only answers the size needed. Bytes that the code page does not define
// become U+FFFD (UTF-8 and the single-byte pages) or U+30FB (932, 936, 949, 950), unless
// MB_ERR_INVALID_CHARS asks for failure (ERROR_NO_UNICODE_TRANSLATION). In the Windows ANSI pages
// (874, 1250-1258) a byte of 0x80-0x9F that the page leaves unassigned is the C1 control of the
// same value, so that every byte survives a round trip. A code page not known fails with
// ERROR_INVALID_PARAMETER.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR out, int outSize);
// Characters the code page lacks become defaultChar ("?" when null) and set *usedDefaultChar;
// UTF-8 takes neither (ERROR_INVALID_PARAMETER) and writes U+FFFD for a lone surrogate unless
// WC_ERR_INVALID_CHARS asks for failure. No best-fit mapping is done.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR out, int outSize,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar);

namespace win32 {
// Test seam: the system code page that GetACP and CP_ACP stand for (0 restores 1252).
void setAnsiCodePage(UINT codePage);

// The platform's one UTF-8 decoder, strict as RFC 3629 has it: leads C2-F4 only, no overlong
// form, no surrogate, nothing past U+10FFFF. A sequence it refuses is its maximal ill-formed
// part (a lead and the continuation bytes that could still have followed it, or one byte), so
// that what comes after is read afresh.
constexpr char32_t kInvalidUtf8 = 0xFFFFFFFFu;
struct Utf8Char {
    char32_t c;          // kInvalidUtf8 for a refused part
    std::size_t length;  // bytes taken, at least 1
};
// The character at the start of text, which must not be empty.
Utf8Char nextUtf8(std::string_view text);
bool isValidUtf8(std::string_view text);
// A Unicode scalar value (not a surrogate, at most U+10FFFF) as UTF-8.
void appendUtf8(std::string& out, char32_t c);

// 8-bit text of a code page to and from UTF-8, for the layers that hand text to GLib and GTK.
std::string ansiToUtf8(std::string_view text, UINT codePage = CP_ACP);
std::string utf8ToAnsi(std::string_view text, UINT codePage = CP_ACP);
}  // namespace win32
