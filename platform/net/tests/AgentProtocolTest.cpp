/*
 * Checks that idleTimeoutOf() makes a usable duration of whatever a stored request has as its
 * timeout: positive numbers count as seconds up to a week, and other values give 60 seconds.
 */
#include "platform/net/detail/AgentProtocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvo::net::detail {
namespace {

using std::chrono::seconds;

TEST(AgentProtocolTest, AJournalRecordsTimeoutIsReadWithinBounds) {
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        Value timeout;
        Clock::Duration expected;
    };
    // The huge values matter because converting them unchecked to a whole number of clock ticks
    // would overflow. Negative infinity counts as negative, not as huge.
    const std::vector<Case> cases = {
        {Value(30.5), std::chrono::milliseconds(30'500)},
        {Value(7), seconds(7)},
        {Value(infinity), std::chrono::hours(24 * 7)},
        {Value(1e300), std::chrono::hours(24 * 7)},
        {Value(9223372036854775807LL), std::chrono::hours(24 * 7)},
        {Value(-infinity), seconds(60)},
        {Value(std::nan("")), seconds(60)},
        {Value(-5), seconds(60)},
        {Value(0), seconds(60)},
        {Value("30"), seconds(60)},
        {Value(), seconds(60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeout.description());
        EXPECT_EQ(
            idleTimeoutOf(Dictionary{{"url", "https://upload.test/"}, {"timeout", c.timeout}}),
            c.expected);
    }
    // A missing member gets the same default as a null one.
    EXPECT_EQ(idleTimeoutOf(Dictionary{}), seconds(60));
}

}  // namespace
}  // namespace orvo::net::detail
