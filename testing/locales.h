#pragma once
// Locales of the tests' own, so that code reading and writing text from outside is tried as users
// in other countries run it: made with localedef from the system's locale sources into a
// temporary folder of the process, and chosen through LOCPATH, so nothing of the system changes.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fixtures {

// A comma locale and a Turkish one in both encodings (in the 8-bit one tolower('I') is the dotless
// i; in both toupper('i') is not 'I').
const std::vector<std::string>& testLocales();

// Selects a locale such as "tr_TR.ISO-8859-9" for the whole process with setlocale(LC_ALL), making
// it at first use; the C locale is back when the object ends.
class ScopedLocale {
public:
    explicit ScopedLocale(const std::string& name);
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    // Empty when the locale is selected; otherwise why it could not be made or chosen.
    const std::string& failure() const { return failure_; }

private:
    std::string failure_;
};

// Runs the body once under each of testLocales() that can be made, the locale's name in the trace;
// the test is skipped when none can.
void inEachTestLocale(const std::function<void()>& body);

// A test run once under each of testLocales(); skipped with the reason when a locale cannot be made.
class LocaleTest : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<ScopedLocale> locale_;
};

// For INSTANTIATE_TEST_SUITE_P: "tr_TR_ISO_8859_9" and the like.
std::string localeTestName(const testing::TestParamInfo<std::string>& info);

}  // namespace fixtures

#define INSTANTIATE_LOCALE_TESTS(Suite) \
    INSTANTIATE_TEST_SUITE_P(Locales, Suite, testing::ValuesIn(fixtures::testLocales()), fixtures::localeTestName)
