/*
 * Locale-independent ASCII case folding, case-blind comparison and search, and number parsing and
 * formatting under the C locale. Case work maps each byte through asciiLower or asciiUpper, which
 * leave everything outside A–Z and a–z unchanged. The prefix, suffix and equality tests all reduce
 * to equalsNoCase. Both number functions rely on one lazily made C locale object: parseCDouble
 * hands it to strtod_l, and formatC installs it on the calling thread only while it formats.
 */
#include "win32/ascii_text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <locale.h>

namespace win32 {
namespace {

// The C locale as an object of its own: made once, never freed, shared by every thread.
locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

// Only A–Z fold, so 'Q' matches 'q', but bytes at 0x80 and above match only themselves.
bool sameFolded(char a, char b) { return asciiLower(static_cast<unsigned char>(a)) == asciiLower(static_cast<unsigned char>(b)); }

}  // namespace

std::string asciiLowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiLower(static_cast<unsigned char>(c));
    return out;
}

std::string asciiUppered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiUpper(static_cast<unsigned char>(c));
    return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    // Comparing sizes first keeps std::equal from reading past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameFolded);
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

std::size_t findNoCase(std::string_view haystack, std::string_view needle) {
    auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(), sameFolded);
    // std::search returns begin for an empty needle, so an empty needle is found at 0 even in an
    // empty haystack.
    if (it == haystack.end() && !needle.empty()) return std::string_view::npos;
    return static_cast<std::size_t>(it - haystack.begin());
}

double parseCDouble(const char* text, char** end) { return strtod_l(text, end, cLocale()); }

std::string formatC(const char* format, ...) {
    // uselocale changes only the calling thread's locale, and only until it is put back.
    const locale_t previous = uselocale(cLocale());
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // The first pass, with no buffer, only measures the output; it consumes args, which is why the
    // copy in again is needed for the second pass.
    const int n = std::vsnprintf(nullptr, 0, format, args);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    // size() + 1 lets vsnprintf write its terminator into the slot std::string keeps past the end.
    // A negative n yields an empty string.
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
    va_end(again);
    va_end(args);
    // The previous locale is restored before returning, so the caller's thread keeps its own
    // locale.
    uselocale(previous);
    return out;
}

}  // namespace win32
