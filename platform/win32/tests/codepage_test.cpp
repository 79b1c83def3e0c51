/*
 * Tests code-page conversion through MultiByteToWideChar, WideCharToMultiByte, IsValidCodePage and
 * GetACP, along with the win32 UTF-8 and ANSI helpers. The toWide and toBytes helpers make the
 * usual two calls, a size query with no buffer and then the conversion, and check that the counts
 * agree. Cases cover every byte of 1252, default characters, terminated lengths and buffer errors,
 * Shift JIS and UTF-8 round trips with their replacement rules, the strict UTF-8 decoder, and
 * known pairs from each page's table. setAnsiCodePage changes process-wide state, so the test that
 * sets it restores 1252 before it ends.
 */
#include "win32/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A failed size query returns 0, so input that cannot be converted yields an empty string and the
// second call is skipped.
std::u16string toWide(UINT cp, const std::string& bytes, DWORD flags = 0) {
    int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string out(static_cast<std::size_t>(n), u'\0');
    if (n > 0) {
        EXPECT_EQ(MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
    }
    return out;
}

// A null defaultChar leaves the page's own default. When usedDefault is given, it reports whether
// any character had to be replaced.
std::string toBytes(UINT cp, const std::u16string& wide, BOOL* usedDefault = nullptr, LPCSTR defaultChar = nullptr) {
    int n = WideCharToMultiByte(cp, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, defaultChar,
                                usedDefault);
    std::string out(static_cast<std::size_t>(n), '\0');
    if (n > 0) {
        EXPECT_EQ(WideCharToMultiByte(cp, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, defaultChar,
                                      usedDefault),
                  n);
    }
    return out;
}

TEST(CodePage, EveryByteRoundTripsThrough1252) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    // CP_ACP must behave exactly as 1252, the default ANSI page.
    for (UINT cp : {UINT{1252}, CP_ACP}) {
        std::u16string wide = toWide(cp, all, MB_ERR_INVALID_CHARS);
        ASSERT_EQ(wide.size(), 256u);
        EXPECT_EQ(wide[0x41], u'A');
        EXPECT_EQ(wide[0x80], u'\u20AC');
        EXPECT_EQ(wide[0x9F], u'\u0178');
        EXPECT_EQ(wide[0xE9], u'\u00E9');
        // Bytes the page leaves unassigned decode to the code point of equal value. This is what
        // lets all 256 bytes round-trip with no default used.
        for (int unassigned : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(wide[unassigned], unassigned);
        // Starting at TRUE proves that the call cleared it.
        BOOL usedDefault = TRUE;
        EXPECT_EQ(toBytes(cp, wide, &usedDefault), all);
        EXPECT_FALSE(usedDefault);
    }
}

TEST(CodePage, MissingCharactersBecomeTheDefault) {
    BOOL usedDefault = FALSE;
    // U+20AC maps to byte 0x80, so U+0080 itself has no byte left in 1252 and becomes '?', as
    // U+03A9 does.
    EXPECT_EQ(toBytes(1252, u"A\u20AC\u03A9\u0080", &usedDefault), "A\x80??");
    EXPECT_TRUE(usedDefault);
    // A caller's default character takes the place of '?'.
    EXPECT_EQ(toBytes(1252, u"\u03A9", nullptr, "*"), "*");
    EXPECT_EQ(toBytes(932, u"\u00E9"), "?");
}

TEST(CodePage, TerminatedLengthAndSizeQuery) {
    for (const UINT cp : {static_cast<UINT>(CP_ACP), static_cast<UINT>(CP_UTF8)}) {
        // A length of -1 means the input ends at its terminator, which is counted: "abc" needs 4
        // units.
        EXPECT_EQ(MultiByteToWideChar(cp, 0, "abc", -1, nullptr, 0), 4) << cp;
        WCHAR small[3];
        // A buffer one unit short fails the whole call, returning 0 with
        // ERROR_INSUFFICIENT_BUFFER, instead of giving a partial result.
        EXPECT_EQ(MultiByteToWideChar(cp, 0, "abc", -1, small, 3), 0) << cp;
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER) << cp;
        WCHAR wide[4] = {1, 1, 1, 1};
        EXPECT_EQ(MultiByteToWideChar(cp, 0, "abc", -1, wide, 4), 4) << cp;
        EXPECT_EQ(std::u16string(wide, 4), std::u16string(u"abc", 4)) << cp;
    }

    // The two UTF-8 bytes of U+00E9 plus the terminator make 3.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E9", -1, nullptr, 0, nullptr, nullptr), 3);
    char bytes[3];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E9", -1, bytes, 3, nullptr, nullptr), 3);
    EXPECT_EQ(std::string(bytes, 3), std::string("\xC3\xA9", 3));

    // A zero length is an invalid parameter rather than an empty result.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 0, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(MultiByteToWideChar(1259, 0, "abc", -1, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(CodePage, ShiftJisRoundTripsThrough932) {
    const std::string sjis =
        "\x93\xfa\x96\x7b\x8c\xea\x83\x65\x83\x4c\x83\x58\x83\x67\x81\x41\xb6\xc0\xb6\xc5\x20\x61\x62\x63\x20\x81\x60"
        "\x87\x40\x5c";
    const std::u16string text = u"日本語テキスト、ｶﾀｶﾅ abc ～①\\";
    // Decoded strictly, so any byte the table lacked would fail the call rather than be replaced.
    EXPECT_EQ(toWide(932, sjis, MB_ERR_INVALID_CHARS), text);
    EXPECT_EQ(toBytes(932, text), sjis);

    // Of two codes for one character the platform's choice is written back.
    EXPECT_EQ(toWide(932, "\xed\x40"), u"\u7E8A");
    EXPECT_EQ(toBytes(932, u"\u7E8A"), "\xfa\x5c");

    // A lead byte without its trail byte.
    EXPECT_EQ(toWide(932, "a\x93"), u"a\u30FB");
    EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "a\x93", 2, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);

    // CP_ACP follows the page that was set, so the same bytes decode as Shift JIS. Setting 0
    // restores 1252, which the tests after this one expect.
    win32::setAnsiCodePage(932);
    EXPECT_EQ(GetACP(), 932u);
    EXPECT_EQ(toWide(CP_ACP, sjis), text);
    win32::setAnsiCodePage(0);
    EXPECT_EQ(GetACP(), 1252u);
}

TEST(CodePage, Utf8RoundTripsThrough65001) {
    const std::u16string text = u"Gr\u00FC\u00DFe \u65E5\u672C \U0001F600";
    // The literal is split after \x9F because a following 'e' would otherwise be read as another
    // hex digit of the escape; the same applies to "b" and "a" below.
    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80";
    EXPECT_EQ(toWide(CP_UTF8, utf8, MB_ERR_INVALID_CHARS), text);
    EXPECT_EQ(toBytes(CP_UTF8, text), utf8);

    struct Bad {
        std::string bytes;
        std::u16string decoded;
    };
    // Lenient decoding gives one U+FFFD per refused part, matching the lengths the strict decoder
    // test checks. Overlong, surrogate and out-of-range forms are refused one byte at a time,
    // while a valid start cut short is one part. Strict decoding fails every one of these inputs.
    const Bad bad[] = {
        {"\xC3\x28", u"\uFFFD("},               // a lead byte without continuation
        {"\xC0\xAF", u"\uFFFD\uFFFD"},          // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
        {"a\xE6\x97", u"a\uFFFD"},              // cut short
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},  // overlong, three bytes
        {"\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xF5\x80", u"\uFFFD\uFFFD"},
        {"\xBF" "a", u"\uFFFD" u"a"},
    };
    for (const auto& b : bad) {
        EXPECT_EQ(toWide(CP_UTF8, b.bytes), b.decoded);
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, b.bytes.data(), static_cast<int>(b.bytes.size()),
                                      nullptr, 0),
                  0);
        EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    }

    // An unpaired high surrogate is written as the three UTF-8 bytes of U+FFFD, unless
    // WC_ERR_INVALID_CHARS asks for failure.
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    EXPECT_EQ(toBytes(CP_UTF8, std::u16string(lone, 3)), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    // For CP_UTF8, passing a usedDefault pointer is itself refused as a parameter error.
    BOOL used;
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 3, nullptr, 0, nullptr, &used), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The one decoder: each refused part is as long as what could still have begun a character, so
// that a cut-off sequence never swallows the character after it.
TEST(CodePage, StrictUtf8Decoder) {
    constexpr char32_t bad = win32::kInvalidUtf8;
    // A lead byte followed by a byte no valid character could have there, such as E0 then 80 or ED
    // then A0, is refused alone with length 1. A valid start that is cut short is refused as far
    // as it got: F0 9F 98 followed by C3 A9 refuses 3 bytes and leaves the two-byte character to
    // decode next.
    struct Case {
        std::string bytes;
        char32_t c;
        std::size_t length;
    } cases[] = {
        {"A", U'A', 1},
        {std::string(1, '\0'), 0, 1},
        {"\xC2\x80", 0x80, 2},
        {"\xDF\xBF", 0x7FF, 2},
        {"\xE0\xA0\x80", 0x800, 3},
        {"\xED\x9F\xBF", 0xD7FF, 3},
        {"\xEE\x80\x80", 0xE000, 3},
        {"\xEF\xBF\xBF", 0xFFFF, 3},
        {"\xF0\x90\x80\x80", 0x10000, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\xC0\xAF", bad, 1},
        {"\xC1\xBF", bad, 1},
        {"\xE0\x80\xAF", bad, 1},
        {"\xE0\x9F\xBF", bad, 1},
        {"\xF0\x80\x80\xAF", bad, 1},
        {"\xF0\x8F\xBF\xBF", bad, 1},
        {"\xED\xA0\x80", bad, 1},
        {"\xED\xBF\xBF", bad, 1},
        {"\xF4\x90\x80\x80", bad, 1},
        {"\xF5\x80\x80\x80", bad, 1},
        {"\xFF", bad, 1},
        {"\x80", bad, 1},
        {"\xBF\x80", bad, 1},
        {"\xC3", bad, 1},
        {"\xC3" "A", bad, 1},
        {"\xE6\x97", bad, 2},
        {"\xE6\x97" "A", bad, 2},
        {"\xF0\x9F\x98", bad, 3},
        {"\xF0\x9F\x98\xC3\xA9", bad, 3},
    };
    for (const Case& c : cases) {
        const win32::Utf8Char got = win32::nextUtf8(c.bytes);
        EXPECT_EQ(got.c, c.c) << testing::PrintToString(c.bytes);
        EXPECT_EQ(got.length, c.length) << testing::PrintToString(c.bytes);
        // Each case holds one character or one refused part, so isValidUtf8 must be true exactly
        // when that decode is good and covers every byte.
        EXPECT_EQ(win32::isValidUtf8(c.bytes), c.c != bad && c.length == c.bytes.size())
            << testing::PrintToString(c.bytes);
    }
    std::string encoded;
    // The first and last values of each encoded length, so each length's boundaries are produced.
    for (char32_t c : {U'A', char32_t{0x80}, char32_t{0x7FF}, char32_t{0x800}, char32_t{0xFFFF}, char32_t{0x10000},
                       char32_t{0x10FFFF}})
        win32::appendUtf8(encoded, c);
    EXPECT_EQ(encoded, "A\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF");
}

TEST(CodePage, AnsiAndUtf8Helpers) {
    // Without a page argument the ANSI page is used, and a character it lacks becomes '?'. A page
    // can also be named, as 932 is below.
    EXPECT_EQ(win32::ansiToUtf8("Caf\xE9 \x80"), "Caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(win32::utf8ToAnsi("Caf\xC3\xA9 \xE2\x82\xAC \xCE\xA9"), "Caf\xE9 \x80 ?");
    EXPECT_EQ(win32::ansiToUtf8("\x93\xfa", 932), "\xE6\x97\xA5");
}

// Known pairs of each code page's published table, both ways, and bytes it leaves undefined.
TEST(CodePage, EveryNamedCodePageByItsTable) {
    struct Pair {
        std::string bytes;
        char16_t c;
        bool oneWay = false;  // another code gives the character back
    };
    struct Page {
        UINT id;
        std::vector<Pair> pairs;
        std::vector<std::string> undefined;  // each one character the page lacks
    };
    // Byte strings longer than one are double-byte codes of the East Asian pages.
    const Page pages[] = {
        {874, {{"\x80", u'\u20AC'}, {"\xA1", u'\u0E01'}, {"\xDF", u'\u0E3F'}, {"\xFB", u'\u0E5B'}, {"\x81", u'\u0081'}},
         {"\xDB", "\xFC", "\xFF"}},
        {1250, {{"\x8A", u'\u0160'}, {"\xA5", u'\u0104'}, {"\xB9", u'\u0105'}, {"\xF8", u'\u0159'}, {"\x83", u'\u0083'}}, {}},
        {1251, {{"\x80", u'\u0402'}, {"\xA8", u'\u0401'}, {"\xC0", u'\u0410'}, {"\xFF", u'\u044F'}, {"\xB9", u'\u2116'},
                {"\x98", u'\u0098'}}, {}},
        {1253, {{"\xA2", u'\u0386'}, {"\xC1", u'\u0391'}, {"\xD3", u'\u03A3'}, {"\xF9", u'\u03C9'}, {"\x81", u'\u0081'}},
         {"\xAA", "\xD2", "\xFF"}},
        {1254, {{"\xD0", u'\u011E'}, {"\xDD", u'\u0130'}, {"\xDE", u'\u015E'}, {"\xF0", u'\u011F'}, {"\xFD", u'\u0131'},
                {"\xFE", u'\u015F'}, {"\x8E", u'\u008E'}}, {}},
        {1255, {{"\xA4", u'\u20AA'}, {"\xE0", u'\u05D0'}, {"\xFA", u'\u05EA'}, {"\xCA", u'\u05BA'}, {"\xFD", u'\u200E'}},
         {"\xD9", "\xFB", "\xFF"}},
        {1256, {{"\x81", u'\u067E'}, {"\x90", u'\u06AF'}, {"\xA1", u'\u060C'}, {"\xC7", u'\u0627'}, {"\xFF", u'\u06D2'}}, {}},
        {1257, {{"\xA8", u'\u00D8'}, {"\xC0", u'\u0104'}, {"\xD0", u'\u0160'}, {"\xE0", u'\u0105'}, {"\xFF", u'\u02D9'},
                {"\x81", u'\u0081'}}, {"\xA1", "\xA5"}},
        {1258, {{"\xC3", u'\u0102'}, {"\xCC", u'\u0300'}, {"\xD0", u'\u0110'}, {"\xDD", u'\u01AF'}, {"\xF5", u'\u01A1'},
                {"\xFE", u'\u20AB'}, {"\x8A", u'\u008A'}}, {}},
        {437, {{"\x01", u'\u0001'}, {"\x80", u'\u00C7'}, {"\x9B", u'\u00A2'}, {"\xB0", u'\u2591'}, {"\xE1", u'\u00DF'},
               {"\xFF", u'\u00A0'}}, {}},
        {737, {{"\x80", u'\u0391'}, {"\x97", u'\u03A9'}, {"\xE0", u'\u03C9'}}, {}},
        {775, {{"\x80", u'\u0106'}}, {}},
        {850, {{"\x80", u'\u00C7'}, {"\x9E", u'\u00D7'}, {"\xD5", u'\u0131'}, {"\xFF", u'\u00A0'}}, {}},
        {852, {{"\xA4", u'\u0104'}, {"\xA5", u'\u0105'}}, {}},
        {855, {{"\x80", u'\u0452'}}, {}},
        {857, {{"\x8D", u'\u0131'}, {"\x98", u'\u0130'}}, {"\xD5"}},
        {858, {{"\xD5", u'\u20AC'}}, {}},
        {860, {{"\x84", u'\u00E3'}}, {}},
        {861, {{"\x8B", u'\u00D0'}}, {}},
        {862, {{"\x80", u'\u05D0'}}, {}},
        {863, {{"\x84", u'\u00C2'}}, {}},
        {865, {{"\x9B", u'\u00F8'}}, {}},
        {866, {{"\x80", u'\u0410'}, {"\xF0", u'\u0401'}, {"\xFC", u'\u2116'}}, {}},
        {869, {{"\x86", u'\u0386'}}, {"\x80"}},
        {20127, {{"A", u'A'}, {"\x7F", u'\u007F'}}, {"\x80", "\xFF"}},
        {20866, {{"\xC1", u'\u0430'}, {"\xE1", u'\u0410'}, {"\xB3", u'\u0401'}, {"\x9A", u'\u00A0'}}, {}},
        {21866, {{"\xA4", u'\u0454'}, {"\xB4", u'\u0404'}}, {}},
        {28591, {{"\x80", u'\u0080'}, {"\xE9", u'\u00E9'}}, {}},
        {28592, {{"\xA1", u'\u0104'}, {"\xB1", u'\u0105'}}, {}},
        {28593, {{"\xA1", u'\u0126'}}, {"\xA5"}},
        {28594, {{"\xA2", u'\u0138'}}, {}},
        {28595, {{"\xB0", u'\u0410'}, {"\xF0", u'\u2116'}}, {}},
        {28596, {{"\xC7", u'\u0627'}}, {"\xA1"}},
        {28597, {{"\xC1", u'\u0391'}}, {"\xD2"}},
        {28598, {{"\xE0", u'\u05D0'}}, {"\xC0"}},
        {28599, {{"\xD0", u'\u011E'}, {"\xDD", u'\u0130'}, {"\xFD", u'\u0131'}}, {}},
        {28603, {{"\xA1", u'\u201D'}, {"\xC0", u'\u0104'}}, {}},
        {28605, {{"\xA4", u'\u20AC'}, {"\xBC", u'\u0152'}}, {}},
        {932, {{"\x82\xA0", u'\u3042'}, {"\x81\x40", u'\u3000'}, {"\xB1", u'\uFF71'}, {"\x5C", u'\\'}}, {"\x85\x9F"}},
        {936, {{"\x80", u'\u20AC'}, {"\xB0\xA1", u'\u554A'}, {"\xA1\xA1", u'\u3000'}, {"\x81\x40", u'\u4E02'}}, {"\xFF"}},
        {949, {{"\xB0\xA1", u'\uAC00'}, {"\x81\x41", u'\uAC02'}, {"\xA1\xA1", u'\u3000'}}, {"\xC9\xA1"}},
        {950, {{"\xA4\x40", u'\u4E00'}, {"\xA1\x40", u'\u3000'}, {"\xA3\xE1", u'\u20AC'}, {"\xF9\xF9", u'\u2550', true}},
         {"\xA3\xFE"}},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.id);
        EXPECT_TRUE(IsValidCodePage(page.id));
        // The two-way pairs are also joined into one string and converted in a single call each
        // way, which checks that neighbouring codes do not disturb one another.
        std::string bytes;
        std::u16string text;
        for (const Pair& p : page.pairs) {
            SCOPED_TRACE(p.bytes);
            EXPECT_EQ(toWide(page.id, p.bytes, MB_ERR_INVALID_CHARS), std::u16string(1, p.c));
            if (p.oneWay) continue;
            EXPECT_EQ(toBytes(page.id, std::u16string(1, p.c)), p.bytes);
            bytes += p.bytes;
            text += p.c;
        }
        BOOL usedDefault = TRUE;
        EXPECT_EQ(toWide(page.id, bytes), text);
        EXPECT_EQ(toBytes(page.id, text, &usedDefault), bytes);
        EXPECT_FALSE(usedDefault);
        // Pages 932 to 950 decode an undefined code as U+30FB; every other page decodes it as
        // U+FFFD.
        const char16_t undefined = page.id >= 932 && page.id <= 950 ? u'\u30FB' : u'\uFFFD';
        for (const std::string& b : page.undefined) {
            SCOPED_TRACE(b);
            // The leading "a" checks that the undefined code replaces only itself and leaves the
            // character before it intact.
            EXPECT_EQ(toWide(page.id, "a" + b), std::u16string(u"a") + undefined);
            EXPECT_EQ(MultiByteToWideChar(page.id, MB_ERR_INVALID_CHARS, b.data(), static_cast<int>(b.size()), nullptr, 0),
                      0);
            EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
        }
        // A character the page lacks becomes the default character.
        EXPECT_EQ(toBytes(page.id, u"\U0001F600", &usedDefault), "?");
        // The character is two UTF-16 units outside the BMP, yet it gives a single '?'.
        EXPECT_TRUE(usedDefault);
    }
    // Each unknown page fails in both directions with ERROR_INVALID_PARAMETER, and IsValidCodePage
    // agrees.
    for (UINT unknown : {1259u, 12345u, 1200u}) {
        SCOPED_TRACE(unknown);
        EXPECT_FALSE(IsValidCodePage(unknown));
        EXPECT_EQ(MultiByteToWideChar(unknown, 0, "a", 1, nullptr, 0), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(WideCharToMultiByte(unknown, 0, u"a", 1, nullptr, 0, nullptr, nullptr), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

}  // namespace
