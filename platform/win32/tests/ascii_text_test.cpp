/*
 * Checks ASCII-only case folding, case-insensitive comparison and search, byte classification, and
 * number parsing and formatting that keep C-locale rules. One function holds every expectation. It
 * runs once as a plain test and again as a parameterized test under each locale the locale fixture
 * supplies, so any result that changed with the process locale would fail there.
 */
#include "win32/ascii_text.h"

#include "testing/locales.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void expectTheCLocaleResults() {
    EXPECT_EQ(win32::asciiUppered("file \"t.wav\" wave, media present"), "FILE \"T.WAV\" WAVE, MEDIA PRESENT");
    EXPECT_EQ(win32::asciiLowered("WWW-AUTHENTICATE: Basic"), "www-authenticate: basic");
    // Bytes past ASCII, Turkish dotted and dotless i among them, are left as they are.
    EXPECT_EQ(win32::asciiUppered("\xC4\xB1\xFD\xDD\xE7"), "\xC4\xB1\xFD\xDD\xE7");
    EXPECT_EQ(win32::asciiLowered("\xC4\xB0\xFD\xDD\xC7"), "\xC4\xB0\xFD\xDD\xC7");
    EXPECT_TRUE(win32::equalsNoCase("Location", "LOCATION"));
    EXPECT_FALSE(win32::equalsNoCase("Location", "LOCATIONS"));
    EXPECT_FALSE(win32::equalsNoCase("\xFD", "I"));
    EXPECT_TRUE(win32::startsWithNoCase("WWW-AUTHENTICATE: Digest", "www-authenticate:"));
    EXPECT_TRUE(win32::endsWithNoCase("TRACK01.CDA", ".cda"));
    EXPECT_EQ(win32::findNoCase("CN=API CLIENT INVOICING, O=Shop", "api client invoicing"), 3u);
    EXPECT_EQ(win32::findNoCase("CN=Shop", "invoicing"), std::string::npos);
    // An empty needle is found at offset 0, while any needle in an empty text gives npos.
    EXPECT_EQ(win32::findNoCase("abc", ""), 0u);
    EXPECT_EQ(win32::findNoCase("", "a"), std::string::npos);
    for (int b = 0x80; b < 0x100; ++b) {
        const auto c = static_cast<unsigned char>(b);
        EXPECT_FALSE(win32::isAsciiAlnum(c) || win32::isAsciiSpace(c)) << b;
        EXPECT_EQ(static_cast<unsigned char>(win32::asciiUpper(c)), c);
    }
    EXPECT_TRUE(win32::isAsciiSpace('\v') && win32::isAsciiSpace(' ') && !win32::isAsciiSpace('\xA0'));

    // parseCDouble stops at the comma, so "29,6" gives 29 and end points two bytes in, at the
    // comma, even in locales whose decimal mark is a comma.
    char* end = nullptr;
    const char* text = "29,6";
    EXPECT_EQ(win32::parseCDouble(text, &end), 29);
    EXPECT_EQ(end, text + 2);
    EXPECT_EQ(win32::parseCDouble("10.5", nullptr), 10.5);
    EXPECT_EQ(win32::formatC("%.2f|%g|%.15G|%d", 10.5, 0.25, 1e21, 1234567), "10.50|0.25|1E+21|1234567");
}

TEST(AsciiText, FoldsAndNumbersInTheCLocale) { expectTheCLocaleResults(); }

class AsciiTextInLocale : public fixtures::LocaleTest {};

TEST_P(AsciiTextInLocale, FoldsAndNumbersAsInTheCLocale) { expectTheCLocaleResults(); }

INSTANTIATE_LOCALE_TESTS(AsciiTextInLocale);

}  // namespace
