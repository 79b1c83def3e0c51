#pragma once
// Text from outside the process (headers, keywords, names, file contents, command strings, numbers
// in text) read and written the same in every locale: hosts and GTK call setlocale, after which
// the C library's toupper, strcasecmp, is* and strtod follow the user's language (a Turkish 'i'
// does not fold to 'I', a German decimal separator is a comma). Bytes are taken as unsigned, so
// 8-bit text is never passed to a character class with a negative value.

#include <cstddef>
#include <string>
#include <string_view>

namespace win32 {

constexpr bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool isAsciiUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isAsciiLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
constexpr bool isAsciiAlpha(unsigned char c) { return isAsciiUpper(c) || isAsciiLower(c); }
constexpr bool isAsciiAlnum(unsigned char c) { return isAsciiAlpha(c) || isAsciiDigit(c); }
constexpr bool isAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr char asciiLower(unsigned char c) { return static_cast<char>(isAsciiUpper(c) ? c + ('a' - 'A') : c); }
constexpr char asciiUpper(unsigned char c) { return static_cast<char>(isAsciiLower(c) ? c - ('a' - 'A') : c); }

std::string asciiLowered(std::string_view text);
std::string asciiUppered(std::string_view text);
bool equalsNoCase(std::string_view a, std::string_view b);
bool startsWithNoCase(std::string_view text, std::string_view prefix);
bool endsWithNoCase(std::string_view text, std::string_view suffix);
// The position of the first case-blind occurrence, or npos; an empty needle is found at 0.
std::size_t findNoCase(std::string_view haystack, std::string_view needle);

// strtod as under the C locale: a decimal point, no grouping, whatever the process locale.
double parseCDouble(const char* text, char** end);
// snprintf as under the C locale, for numbers that go out as text.
std::string formatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace win32
