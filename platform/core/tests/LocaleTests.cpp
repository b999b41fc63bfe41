/*
 * Checks where the current locale and time zone identifiers come from: the LC_ALL, LANG and TZ
 * variables, or values set by hand that win until they are reset. Both sources belong to the whole
 * process, so the fixture undoes both after each test and no test sees what another left behind.
 */
#include "platform/core/Locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "testing/support/ClearedEnvironment.h"

namespace orvo {
namespace {

// Clears the locale variables for the test and puts the process's values back afterwards.
class LocaleTest : public ::testing::Test {
protected:
    // This body runs before environment_ is destroyed, so the values set by hand are dropped first
    // and the variables come back after that.
    ~LocaleTest() override { Locale::reset(); }

private:
    orvo::testing::ClearedEnvironment environment_{"LC_ALL", "LANG", "TZ"};
};

struct EnvironmentCase {
    const char* lcAll;
    const char* lang;
    const char* expected;
};

TEST_F(LocaleTest, IdentifierComesFromEnvironment) {
    const EnvironmentCase cases[] = {
        {nullptr, nullptr, "en_US"},
        {nullptr, "fr_FR.UTF-8", "fr_FR"},
        {"de_CH.UTF-8", "fr_FR.UTF-8", "de_CH"},
        {nullptr, "C", "en_US"},
        {"POSIX", nullptr, "en_US"},
        {nullptr, "sr_RS@latin", "sr_RS"},
    };
    for (const EnvironmentCase& c : cases) {
        // A null in the table means the variable is unset; without unsetenv the value of the row
        // before would still count.
        c.lcAll ? setenv("LC_ALL", c.lcAll, 1) : unsetenv("LC_ALL");
        c.lang ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
        EXPECT_EQ(Locale::currentIdentifier(), c.expected)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST_F(LocaleTest, TimeZoneComesFromTzOrTheSystem) {
    setenv("TZ", ":Europe/Berlin", 1);
    EXPECT_EQ(Locale::currentTimeZoneIdentifier(), "Europe/Berlin");
    setenv("TZ", "America/New_York", 1);
    EXPECT_EQ(Locale::currentTimeZoneIdentifier(), "America/New_York");
    // With TZ unset the answer depends on the machine, so the test can only ask that there is one.
    unsetenv("TZ");
    EXPECT_FALSE(Locale::currentTimeZoneIdentifier().empty());
}

TEST_F(LocaleTest, SetCurrentOverridesEnvironmentUntilReset) {
    setenv("LANG", "fr_FR.UTF-8", 1);
    setenv("TZ", "Europe/Paris", 1);
    Locale::setCurrent("ja_JP", "Asia/Tokyo");
    EXPECT_EQ(Locale::currentIdentifier(), "ja_JP");
    EXPECT_EQ(Locale::currentTimeZoneIdentifier(), "Asia/Tokyo");
    Locale::reset();
    EXPECT_EQ(Locale::currentIdentifier(), "fr_FR");
    EXPECT_EQ(Locale::currentTimeZoneIdentifier(), "Europe/Paris");
}

}  // namespace
}  // namespace orvo
