/*
 * Checks CommaFieldReader, which reads comma-separated fields one at a time as text or as numbers,
 * and quoteFieldWhenNeeded, which writes a field so that the reader gives it back unchanged.
 * Failures come as RunError carrying a number. One suite is parameterised over desktop locales.
 */
#include "comma_fields.h"

#include <gtest/gtest.h>

#include "run_error.h"
#include "testing/locales.h"

namespace {

// Reads text fields until atEnd(); empty content gives no fields.
std::vector<std::string> allTexts(const std::string& content) {
    CommaFieldReader reader(content);
    std::vector<std::string> fields;
    while (!reader.atEnd()) fields.push_back(reader.readText());
    return fields;
}

// Fields end at a comma, a CR, an LF or a CRLF pair, and blanks around unquoted text are dropped.
// Inside quotes, commas and line ends are kept and a doubled quote gives one quote; text after the
// closing quote is skipped up to the comma.
TEST(CommaFields, TextFieldsEndAtCommasAndLineEnds) {
    struct Case {
        std::string content;
        std::vector<std::string> fields;
    } cases[] = {
        {"", {}},
        {"a,b,c", {"a", "b", "c"}},
        {"a,b\r\nc\r\n", {"a", "b", "c"}},
        {"a\nb\rc", {"a", "b", "c"}},
        {"  lead,trail  ,  both  ", {"lead", "trail", "both"}},
        {"\"x,y\",z", {"x,y", "z"}},
        {"\"say \"\"hi\"\"\",next", {"say \"hi\"", "next"}},
        {"\"two\r\nlines\",end", {"two\r\nlines", "end"}},
        {"a,,c", {"a", "", "c"}},
        {"\"q\"junk,after", {"q", "after"}},
    };
    for (const auto& c : cases) EXPECT_EQ(allTexts(c.content), c.fields) << c.content;
}

TEST(CommaFields, NumbersEndAtBlanksAndReadZeroWhenNotANumber) {
    // A blank ends a number, so "12 34" gives two; text reads 0; 2.5 gives 2 and 3.5 gives 4, ties
    // going to the even number. The last field does not fit in 32 bits and raises error 6.
    CommaFieldReader reader("12 34,abc,-7,2.5,3.5,\"44\",,99999999999");
    EXPECT_EQ(reader.readNumber(), 12);
    EXPECT_EQ(reader.readNumber(), 34);
    EXPECT_EQ(reader.readNumber(), 0);
    EXPECT_EQ(reader.readNumber(), -7);
    EXPECT_EQ(reader.readNumber(), 2);
    EXPECT_EQ(reader.readNumber(), 4);
    EXPECT_EQ(reader.readNumber(), 44);
    EXPECT_EQ(reader.readNumber(), 0);
    try {
        reader.readNumber();
        FAIL() << "no overflow";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number, 6);
    }
}

// The service's lists and the profile are read with a decimal point whatever the desktop's language.
class CommaFieldsInLocale : public fixtures::LocaleTest {};

TEST_P(CommaFieldsInLocale, NumbersReadWithADecimalPoint) {
    CommaFieldReader reader("2.5,29.6,-3.5,1.5e1,\"7.7\",29,6");
    // "29,6" is two fields: the comma never acts as a decimal separator, in any locale.
    for (std::int32_t expected : {2, 30, -4, 15, 8, 29, 6}) EXPECT_EQ(reader.readNumber(), expected);
}

INSTANTIATE_LOCALE_TESTS(CommaFieldsInLocale);

TEST(CommaFields, ReadingPastTheLastFieldIsError62) {
    CommaFieldReader reader("only\r\n");
    EXPECT_EQ(reader.readText(), "only");
    EXPECT_TRUE(reader.atEnd());
    // Reading after the last field raises error 62 with the description shown.
    try {
        reader.readText();
        FAIL() << "no error";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number, 62);
        EXPECT_EQ(error.description(), "Input past end of file");
    }
}

// Editors and frameworks that save UTF-8 often put a byte order mark first: it marks the file and
// belongs to no field. Anywhere else the same bytes are data.
TEST(CommaFields, ALeadingByteOrderMarkIsNoPartOfTheFirstField) {
    // The mark is skipped only at the very start of the content, and hadByteOrderMark() reports
    // it; the mark alone gives no fields, and its bytes elsewhere, or only two of them, are data.
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        std::string content;
        std::vector<std::string> fields;
        bool marked;
    } cases[] = {
        {mark + "http://a/?,b\r\n", {"http://a/?", "b"}, true},
        {mark + "\"M\xC3\xA9xico\",x", {"M\xC3\xA9xico", "x"}, true},
        {mark + "  lead", {"lead"}, true},
        {mark, {}, true},
        {"a," + mark + "b", {"a", mark + "b"}, false},
        {"\xEF\xBB,c", {"\xEF\xBB", "c"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(allTexts(c.content), c.fields) << c.content;
        EXPECT_EQ(CommaFieldReader(c.content).hadByteOrderMark(), c.marked) << c.content;
    }
    CommaFieldReader numbers(mark + "1,\"USA\"");
    EXPECT_EQ(numbers.readNumber(), 1);
    EXPECT_EQ(numbers.readText(), "USA");
}

TEST(CommaFields, QuotedFieldsReadBackAsWritten) {
    // Each field must read back as written: empty, with leading or trailing blanks, with a CRLF or
    // as a lone quote.
    for (std::string field : {"plain", "", "AT&T, Inc.", "say \"hi\"", " lead", "trail ", "a\r\nb", "\""}) {
        CommaFieldReader reader(quoteFieldWhenNeeded(field) + ",next");
        EXPECT_EQ(reader.readText(), field);
        EXPECT_EQ(reader.readText(), "next");
    }
    // Data that begins with the mark's bytes, first in the file, keeps them.
    const std::string marked = std::string(kUtf8ByteOrderMark) + "%%";
    // Data beginning with the mark is quoted, so the content starts with a quote: the reader keeps
    // the bytes and reports no mark.
    CommaFieldReader first(quoteFieldWhenNeeded(marked) + ",next");
    EXPECT_EQ(first.readText(), marked);
    EXPECT_FALSE(first.hadByteOrderMark());
    // A blank inside the text needs no quotes; a comma does.
    EXPECT_EQ(quoteFieldWhenNeeded("Verizon Wireless"), "Verizon Wireless");
    EXPECT_EQ(quoteFieldWhenNeeded("a,b"), "\"a,b\"");
}

}  // namespace
