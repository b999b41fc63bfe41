/*
 * Checks the ordering of names in which digits count as numbers and letters follow the rules of
 * the current locale. The locale is state of the whole process, so the fixture pins it before each
 * test and resets it afterwards.
 */
#include "platform/core/detail/NaturalOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/Locale.h"

namespace orvo {
namespace {

class NaturalOrderTest : public ::testing::Test {
protected:
    // Without a fixed locale the expected orders would depend on the environment the tests run in.
    NaturalOrderTest() { Locale::setCurrent("en_US", "UTC"); }
    ~NaturalOrderTest() override { Locale::reset(); }
};

TEST_F(NaturalOrderTest, ComparesDigitRunsByValueAndCaseAsADifference) {
    struct Case {
        std::string a;
        std::string b;
        std::weak_ordering expected;
    };
    // The first difference in value decides: in "log-9-b" and "log-10-a" 9 is less than 10, so the
    // later letters do not matter.
    const std::vector<Case> cases = {
        {"file2", "file10", std::weak_ordering::less},
        {"File 10", "File 2", std::weak_ordering::greater},
        {"log-9-b", "log-10-a", std::weak_ordering::less},
        {"report", "report", std::weak_ordering::equivalent},
        {"file007", "file7", std::weak_ordering::equivalent},     // the same number
        {"Crash log", "crash log", std::weak_ordering::greater},  // case decides a tie
        {"apple", "Banana", std::weak_ordering::less},            // letters before case
        {"", "a", std::weak_ordering::less},
        {"\xc3\xa9t\xc3\xa9", "ete", std::weak_ordering::greater},  // "été" after "ete"
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NaturalOrder::compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(NaturalOrder::less(c.a, c.b), c.expected < 0) << c.a << " vs " << c.b;
    }
}

TEST_F(NaturalOrderTest, SortsNamesAsPeopleReadThem) {
    std::vector<std::string> names = {"File 10", "file 3", "File 2", "File 1", "Archive"};
    // "file 3" lands between "File 2" and "File 10" because case weighs less than the number.
    std::sort(names.begin(), names.end(), NaturalOrder::less);
    EXPECT_EQ(names,
              (std::vector<std::string>{"Archive", "File 1", "File 2", "file 3", "File 10"}));
}

TEST_F(NaturalOrderTest, FollowsTheCurrentLocale) {
    // Swedish sorts "ö" after "z"; English sorts it with "o".
    EXPECT_EQ(NaturalOrder::compare("\xc3\xb6l", "zebra"), std::weak_ordering::less);
    // The same pair is compared again after the switch, so an order remembered from the English
    // locale would show here.
    Locale::setCurrent("sv_SE", "UTC");
    EXPECT_EQ(NaturalOrder::compare("\xc3\xb6l", "zebra"), std::weak_ordering::greater);
}

}  // namespace
}  // namespace orvo
