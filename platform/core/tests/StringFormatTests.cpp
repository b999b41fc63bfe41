/*
 * Checks a printf-like formatter that knows the types of its arguments and also takes strings,
 * values and errors through "%@". Each test hands check a table of labelled results and expected
 * texts. The first tests follow printf; the last covers mismatched, missing and surplus arguments,
 * which would be undefined or ignored in C but have a fixed result here.
 */
#include "platform/core/StringFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace orvo {
namespace {

// The actual text is formatted while the table is built, so the whole table is formatted before
// the first comparison.
struct Case {
    const char* what;
    std::string actual;
    std::string expected;
};

// A mismatch does not stop the loop, and the label tells which row failed.
void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.what;
    }
}

TEST(StringFormatTest, IntegersFollowPrintf) {
    // Length modifiers narrow the value: 70000 - 65536 = 4464 for "%hd" and 300 - 256 = 44 for
    // "%hhd". Without a modifier the argument's own type sets the width, and a short is promoted
    // to int first, so -1 prints as ffffffff with "%x" but as ffff with "%hx".
    check({
        {"plain", formatString("%d and %i", 42, -7), "42 and -7"},
        {"width and flags", formatString("[%5d|%-5d|%05d|%+d|% d]", 42, 42, 42, 42, 42),
         "[   42|42   |00042|+42| 42]"},
        {"precision", formatString("%.3d", 7), "007"},
        {"long long", formatString("%lld", std::numeric_limits<long long>::min()),
         "-9223372036854775808"},
        {"size_t", formatString("%zu", std::size_t{123}), "123"},
        {"quad", formatString("%qd %016qx", 5LL, 255LL), "5 00000000000000ff"},
        {"short narrows", formatString("%hd %hhd", 70000, 300), "4464 44"},
        {"unsigned of -1 int", formatString("%u %x", -1, -1), "4294967295 ffffffff"},
        {"unsigned of -1 long", formatString("%lu", -1L), "18446744073709551615"},
        {"unsigned of -1 short", formatString("%hx %x", -1, std::int16_t{-1}), "ffff ffffffff"},
        {"hex and octal", formatString("%x %X %#x %08x %o %#o", 255, 255, 255, 255, 8, 8),
         "ff FF 0xff 000000ff 10 010"},
        {"big unsigned", formatString("%llu", std::numeric_limits<std::uint64_t>::max()),
         "18446744073709551615"},
        {"bool", formatString("%d %d", true, false), "1 0"},
        {"character", formatString("%c%c%3c", 'o', 'k', '!'), "ok  !"},
    });
}

TEST(StringFormatTest, RealsFollowPrintf) {
    // "%.0f" of 2.5 gives 2 because a tie goes to the even digit. "%Lf" is given a plain double,
    // so the modifier must not change how the argument is read.
    check({
        {"f", formatString("%f", 1.5), "1.500000"},
        {"precision", formatString("%.2f|%.0f", 3.14159, 2.5), "3.14|2"},
        {"width", formatString("%10.3f|%-8.1f|", -1.25, 2.0), "    -1.250|2.0     |"},
        {"e and g", formatString("%e %g %g %G", 1.5, 0.0001, 1e20, 1e-10),
         "1.500000e+00 0.0001 1e+20 1E-10"},
        {"float promotes", formatString("%.1f", 0.5f), "0.5"},
        {"long double modifier", formatString("%Lf", 1.0), "1.000000"},
    });
}

TEST(StringFormatTest, TextsAndDescriptions) {
    std::string owned = "owned";
    Value dictionary(Dictionary{{"a", Value(1)}, {"b", Value(Array{Value("x")})}});
    Error error{"SomeDomain", 3, {}};
    // The view of "view!" is cut to four characters with no terminator after them, so its length
    // must be obeyed. A text value prints bare at the top but quoted inside a dictionary or an
    // array. An error leaves out the UserInfo part when it has none.
    check({
        {"c string", formatString("<%s>", "abc"), "<abc>"},
        {"std::string", formatString("%s %@", owned, std::string("temporary")), "owned temporary"},
        {"string_view", formatString("%@", std::string_view("view!").substr(0, 4)), "view"},
        {"width and precision", formatString("[%5s|%-5s|%.2s|%-6.3@]", "ab", "ab", "abc", "abcd"),
         "[   ab|ab   |ab|abc   ]"},
        {"null c string", formatString("%s", static_cast<const char*>(nullptr)), "(null)"},
        {"value description", formatString("%@", dictionary), "{\"a\":1,\"b\":[\"x\"]}"},
        {"value text as is", formatString("%@", Value("said \"hi\"")), "said \"hi\""},
        {"error", formatString("%@", error), "Error Domain=SomeDomain Code=3"},
        {"error with info",
         formatString("%@", Error{"D", -1, {{kLocalizedDescriptionKey, Value("Oops")}}}),
         "Error Domain=D Code=-1 UserInfo={\"LocalizedDescription\":\"Oops\"}"},
        {"log line", formatString("%s - %@", "Thing::run", "done"), "Thing::run - done"},
        {"path", formatString("forms/%@/form_responses/start.json", 12),
         "forms/12/form_responses/start.json"},
    });
}

TEST(StringFormatTest, StarPercentAndPointers) {
    int object = 0;
    // A negative star width means left alignment, as in printf: -5 gives "42" and three spaces.
    // The address of object changes from run to run, so its expected text is computed from the
    // same pointer.
    check({
        {"star width", formatString("[%*d]", 5, 42), "[   42]"},
        {"negative star width", formatString("[%*d]", -5, 42), "[42   ]"},
        {"star precision", formatString("[%.*s]", 2, "abc"), "[ab]"},
        {"left star", formatString("[%-*d]", 4, 1), "[1   ]"},
        {"percent", formatString("100%% of %d", 3), "100% of 3"},
        {"pointer", formatString("%p", reinterpret_cast<void*>(0x1234)), "0x1234"},
        {"object pointer", formatString("%p", &object),
         formatString("%#llx", reinterpret_cast<std::uintptr_t>(&object))},
    });
}

TEST(StringFormatTest, ArgumentMistakesNeverBreakTheFormat) {
    // A missing argument prints as nothing and a surplus one is dropped. Text is read as a decimal
    // number, so " 255" gives ff with "%x", and "nope" counts as 0. A real is cut to an integer
    // and held to the signed range, which turns 1e300 into 9223372036854775807. Unknown
    // conversions are copied and use up no argument, so in "%k %n %d" the 1 still reaches "%d".
    // The width is capped at 4096, which keeps a bad format from demanding a huge string.
    check({
        {"missing", formatString("a%db%sc"), "abc"},
        {"one missing", formatString("%d-%d", 1), "1-"},
        {"missing star", formatString("[%*d]"), "[]"},
        {"surplus", formatString("only %d", 1, 2, "three"), "only 1"},
        {"no conversions", formatString("plain", 5), "plain"},
        {"number for text", formatString("%s|%@|%s", 42, -1.5, 7u), "42|-1.5|7"},
        {"text for number", formatString("%d|%d|%.1f|%x", "12", "nope", "2.5", " 255"),
         "12|0|2.5|ff"},
        {"real for integer", formatString("%d|%d|%u", 2.7, 1e300, -1.0),
         "2|9223372036854775807|18446744073709551615"},
        {"integer for real", formatString("%.1f|%.1f", 3, std::uint64_t{4}), "3.0|4.0"},
        {"value for number",
         formatString("%d|%x|%.2f|%d", Value(5), Value(255), Value(true), Value("8")),
         "5|ff|1.00|8"},
        {"error for number", formatString("%d", Error{"D", 404, {}}), "404"},
        {"text for character", formatString("%c|%c", "xyz", ""), "x|"},
        {"unknown conversion", formatString("%k %n %d", 1), "%k %n 1"},
        {"unfinished", formatString("end %", 1), "end %"},
        {"unfinished with flags", formatString("end %-5", 1), "end %-5"},
        {"huge width is cut", std::to_string(formatString("%99999999999d", 1).size()), "4096"},
    });
}

}  // namespace
}  // namespace orvo
