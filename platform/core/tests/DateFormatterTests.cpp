/*
 * Checks that dates are printed and read back correctly, both with fixed patterns and with
 * locale-dependent styles. A single sample instant serves as the reference, so expected texts
 * differ by pattern, zone and locale. Pattern formatters are given their locale and zone when
 * built, while style formatters depend on the current Locale, which the style fixture resets after
 * a test. The last test shares one formatter between threads and looks for results that got mixed
 * up.
 */
#include "platform/core/DateFormatter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/core/Locale.h"

namespace orvo {
namespace {

// The quotes make T and Z literal text. The Z therefore carries no zone information, and the
// formatter must be built with UTC for the text to mean what it says.
constexpr const char* kPortalPattern = "yyyy-MM-dd'T'HH:mm:ss'Z'";
constexpr double kPortalSample = 1709647629.0;  // 2024-03-05T14:07:09Z

// An empty seconds value means that the text must be rejected.
struct PortalCase {
    const char* text;
    std::optional<double> seconds;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter.
// Without it a failure would print the struct's raw bytes.
void PrintTo(const PortalCase& c, std::ostream* out) {
    *out << '"' << c.text << '"';
}

class PortalDateTest : public ::testing::TestWithParam<PortalCase> {};

TEST_P(PortalDateTest, ReadsOnlyTheExactFormat) {
    DateFormatter formatter(kPortalPattern, "en_US_POSIX", "UTC");
    std::optional<Date> date = formatter.date(GetParam().text);
    // Once this holds, a parsed date implies an expected one, so the dereference below cannot hit
    // an empty optional.
    ASSERT_EQ(date.has_value(), GetParam().seconds.has_value()) << GetParam().text;
    if (date) {
        EXPECT_EQ(date->secondsSince1970(), *GetParam().seconds);
    }
}

// The rejected texts each stray from the pattern in one way: a fraction, a numeric offset, a
// missing Z, unpadded fields, or extra text before or after. February 30 has the right shape but
// is no calendar day, so it must not roll over into March.
INSTANTIATE_TEST_SUITE_P(Texts, PortalDateTest,
                         ::testing::Values(PortalCase{"2024-03-05T14:07:09Z", kPortalSample},
                                           PortalCase{"1999-12-31T23:59:59Z", 946684799.0},
                                           PortalCase{"2024-03-05T14:07:09.123Z", std::nullopt},
                                           PortalCase{"2024-03-05T14:07:09+01:00", std::nullopt},
                                           PortalCase{"2024-03-05T14:07:09", std::nullopt},
                                           PortalCase{"2024-03-05", std::nullopt},
                                           PortalCase{"2024-3-5T14:07:09Z", std::nullopt},
                                           PortalCase{"2024-03-05T14:07:09Z trailing",
                                                      std::nullopt},
                                           PortalCase{"2024-03-05T14:07:09ZZ", std::nullopt},
                                           PortalCase{" 2024-03-05T14:07:09Z", std::nullopt},
                                           PortalCase{"2024-02-30T14:07:09Z", std::nullopt},
                                           PortalCase{"", std::nullopt}));

TEST(DateFormatterTest, PrintsPortalFormatInUtc) {
    DateFormatter formatter(kPortalPattern, "en_US_POSIX", "UTC");
    EXPECT_EQ(formatter.string(Date(kPortalSample)), "2024-03-05T14:07:09Z");
    // The pattern has no field below seconds, and the fraction is cut off: 9.75 prints as 09, not
    // 10.
    EXPECT_EQ(formatter.string(Date(kPortalSample + 0.75)), "2024-03-05T14:07:09Z");
}

TEST(DateFormatterTest, FixedPatternUsesItsOwnZone) {
    DateFormatter formatter("yyyy-MM-dd HH:mm", "en_US_POSIX", "Asia/Tokyo");
    EXPECT_EQ(formatter.string(Date(kPortalSample)), "2024-03-05 23:07");
    // 14:07:09 in UTC is 23:07:09 in Tokyo, nine hours ahead. The pattern drops the 9 seconds, so
    // reading gives the sample minus 9.
    EXPECT_EQ(formatter.date("2024-03-05 23:07"), Date(kPortalSample - 9));
}

TEST(DateFormatterTest, RejectedPatternPrintsAndReadsNothing) {
    DateFormatter formatter("yyyy-MM-dd T", "en_US_POSIX", "UTC");  // T is no pattern letter
    EXPECT_EQ(formatter.string(Date(kPortalSample)), "");
    EXPECT_EQ(formatter.date("2024-03-05 T"), std::nullopt);
}

struct StyleCase {
    const char* locale;
    DateFormatter::Style dateStyle;
    DateFormatter::Style timeStyle;
    const char* expected;
};

using Style = DateFormatter::Style;

void PrintTo(const StyleCase& c, std::ostream* out) {
    // Indexed by the enumerator's numeric value, so the names must stay in the order of
    // DateFormatter::Style.
    constexpr const char* kNames[] = {"none", "short", "medium", "long", "full"};
    *out << c.locale << " date " << kNames[static_cast<int>(c.dateStyle)] << " time "
         << kNames[static_cast<int>(c.timeStyle)];
}

class DateStyleTest : public ::testing::TestWithParam<StyleCase> {
protected:
    void TearDown() override { Locale::reset(); }
};

TEST_P(DateStyleTest, PrintsInCurrentLocaleAndZone) {
    // The style constructor takes no locale or zone, so both are set first. Paris is one hour
    // ahead of UTC in early March, which turns 14:07 into the expected 15:07.
    Locale::setCurrent(GetParam().locale, "Europe/Paris");
    DateFormatter formatter(GetParam().dateStyle, GetParam().timeStyle);
    std::string text = formatter.string(Date(kPortalSample));
    EXPECT_EQ(text, GetParam().expected);
    // Reading the printed date and time gives back the date to the printed precision (minutes).
    if (GetParam().dateStyle != Style::None && GetParam().timeStyle != Style::None) {
        EXPECT_EQ(formatter.date(text), Date(kPortalSample - 9));
    }
}

// U+202F is the narrow no-break space before PM; an ordinary blank would not match. The escape
// takes exactly four hex digits, so the letters after it stay plain text.
INSTANTIATE_TEST_SUITE_P(
    Styles, DateStyleTest,
    ::testing::Values(StyleCase{"en_US", Style::Short, Style::Short, "3/5/24, 3:07\u202FPM"},
                      StyleCase{"de_DE", Style::Short, Style::Short, "05.03.24, 15:07"},
                      StyleCase{"en_US", Style::Short, Style::None, "3/5/24"},
                      StyleCase{"en_GB", Style::None, Style::Short, "15:07"}));

TEST(DateFormatterTest, OneFormatterServesManyThreads) {
    DateFormatter formatter(kPortalPattern, "en_US_POSIX", "UTC");
    std::vector<std::thread> threads;
    std::vector<char> agreed(8, 0);  // not vector<bool>: each thread writes its own byte
    for (std::size_t t = 0; t < agreed.size(); ++t) {
        // The index is captured by value because the loop goes on changing it while the thread
        // runs.
        threads.emplace_back([&, t] {
            bool ok = true;
            for (int i = 0; i < 200; ++i) {
                // Every thread works on its own block of 200 days, for example days 200 to 399 for
                // t = 1, so state leaking from one thread to another shows up as a wrong date.
                Date date(kPortalSample + 86400.0 * static_cast<double>(t * 200 + i));
                ok = ok && formatter.date(formatter.string(date)) == date;
            }
            agreed[t] = ok ? 1 : 0;
        });
    }
    // Joining first makes the threads' writes visible to the check below and keeps the captured
    // locals alive until the threads are done.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(agreed, std::vector<char>(agreed.size(), 1));
}

}  // namespace
}  // namespace orvo
