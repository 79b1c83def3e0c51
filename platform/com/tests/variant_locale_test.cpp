// Numbers, dates and currency cross between VARIANT types and text the same in every process
// locale: the text goes to peers (form posts, XML documents) and comes from hosts.

#include "com/oleauto.h"
#include "testing/locales.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Builds a VARIANT of the given type without any conversion; currency is stored as the amount
// times 10000, rounded, so 25.5 becomes 255000 and -0.0001 becomes -1.
com::Variant typed(VARTYPE vt, double value) {
    com::Variant v;
    v.vt = vt;
    switch (vt) {
        case VT_R4: v.fltVal = static_cast<float>(value); break;
        case VT_CY: v.cyVal.int64 = std::llround(value * 10000); break;
        default: v.dblVal = value; break;
    }
    return v;
}

// Converts with flags 0 through the code under test; a failed conversion is reported by the EXPECT
// and returns "<not text>", so the caller's comparison fails visibly too.
std::string asText(const com::Variant& v) {
    com::Variant out;
    EXPECT_EQ(VariantChangeType(&out, &v, 0, VT_BSTR), S_OK);
    return out.vt == VT_BSTR ? com::Bstr(out.bstrVal).utf8() : "<not text>";
}

void expectTheCLocaleConversions() {
    struct ToText {
        VARTYPE vt;
        double value;
        const char* text;
    };
    // Each row's text is the exact expected output: doubles keep up to 15 significant digits, so
    // 0.1 stays 0.1, 1e21 switches to exponent form, and currency drops trailing zeros.
    const ToText toText[] = {
        {VT_R8, 10.5, "10.5"},       {VT_R8, -1234567.25, "-1234567.25"}, {VT_R8, 0.1, "0.1"},
        {VT_R8, 1e21, "1E+21"},      {VT_R4, 25.5, "25.5"},               {VT_DATE, 45000.75, "45000.75"},
        {VT_CY, 25.5, "25.5"},       {VT_CY, -0.0001, "-0.0001"},         {VT_CY, 1000, "1000"},
    };
    for (const ToText& c : toText) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(asText(typed(c.vt, c.value)), c.text);
    }

    struct FromText {
        const char* text;
        VARTYPE vt;
        HRESULT hr;
        double value;
    };
    // Only a point is accepted as the decimal mark, so each comma row must fail with
    // DISP_E_TYPEMISMATCH in every locale; 29.6 into VT_I4 rounds to 30, and the spaces around
    // 7.25 are trimmed.
    const FromText fromText[] = {
        {"30.0", VT_I4, S_OK, 30},
        {"29.6", VT_I4, S_OK, 30},
        {"10.5", VT_R8, S_OK, 10.5},
        {" 7.25 ", VT_R4, S_OK, 7.25},
        {"1.5E3", VT_R8, S_OK, 1500},
        {"25.5", VT_CY, S_OK, 25.5},
        {"29,6", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {"10,5", VT_R8, DISP_E_TYPEMISMATCH, 0},
        {"1.000,5", VT_CY, DISP_E_TYPEMISMATCH, 0},
    };
    for (const FromText& c : fromText) {
        SCOPED_TRACE(c.text);
        com::Variant text = com::Variant::text(c.text);
        com::Variant out;
        ASSERT_EQ(VariantChangeType(&out, &text, 0, c.vt), c.hr);
        if (c.hr != S_OK) continue;
        ASSERT_EQ(out.vt, c.vt);
        switch (c.vt) {
            case VT_I4: EXPECT_EQ(out.lVal, c.value); break;
            case VT_R4: EXPECT_EQ(out.fltVal, c.value); break;
            // Currency is compared as the scaled integer, so the check is exact.
            case VT_CY: EXPECT_EQ(out.cyVal.int64, std::llround(c.value * 10000)); break;
            default: EXPECT_EQ(out.dblVal, c.value); break;
        }
    }
}

TEST(VariantText, NumbersUseADecimalPoint) { expectTheCLocaleConversions(); }

class VariantTextInLocale : public fixtures::LocaleTest {};

// Runs the same tables once for each locale that INSTANTIATE_LOCALE_TESTS supplies to the fixture.
TEST_P(VariantTextInLocale, NumbersUseADecimalPoint) { expectTheCLocaleConversions(); }

INSTANTIATE_LOCALE_TESTS(VariantTextInLocale);

// Currency is kept to the ten-thousandth and converts to and from the other number types.
TEST(VariantText, CurrencyConvertsAmongNumbers) {
    com::Variant cy = typed(VT_CY, 12.3456);
    com::Variant out;
    ASSERT_EQ(VariantChangeType(&out, &cy, 0, VT_R8), S_OK);
    EXPECT_DOUBLE_EQ(out.dblVal, 12.3456);
    ASSERT_EQ(VariantChangeType(&out, &cy, 0, VT_I4), S_OK);
    EXPECT_EQ(out.lVal, 12);
    // 0.00005 scales to 0.5 ten-thousandths, which rounds to the even neighbour 0.
    com::Variant r8 = com::Variant::r8(0.00005);
    ASSERT_EQ(VariantChangeType(&out, &r8, 0, VT_CY), S_OK);
    EXPECT_EQ(out.cyVal.int64, 0);
    // 1e15 times 10000 is 1e19, past the signed 64-bit range of the currency field.
    com::Variant huge = com::Variant::r8(1e15);
    EXPECT_EQ(VariantChangeType(&out, &huge, 0, VT_CY), DISP_E_OVERFLOW);
    com::Variant i4 = com::Variant::i4(-7);
    ASSERT_EQ(VariantChangeType(&out, &i4, 0, VT_CY), S_OK);
    EXPECT_EQ(out.cyVal.int64, -70000);
}

}  // namespace
