/*
 * Runs a table of written values through AttributeCodec::coerce, which both judges a value and
 * rewrites it in place. Each row pairs an attribute type and a value with the verdict and, if
 * accepted, the value the attribute then holds.
 */
#include "platform/store/AttributeCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace orvo::store {
namespace {

using detail::AttributeCodec;

// For a refused row the last field is a placeholder that is not compared; the test checks the
// written value instead.
struct CoerceCase {
    AttributeType type;
    Value written;
    bool accepted;
    Value stored;  // what the attribute holds when accepted
};

// Each written value is normalised in place to the attribute's kind, or refused untouched.
TEST(AttributeCodec, CoerceNormalisesOrRefusesAWrittenValue) {
    const double nan = std::nan("");
    // Accepted does not mean kept: for an integer attribute 2.9 is cut to 2, the largest unsigned
    // integer becomes -1 by its bit pattern, and NaN or 1e30, which no 64-bit integer can hold,
    // become null. A Boolean takes any number, with 0.5 counting as true. Texts are not parsed, so
    // "7" is refused for an integer, and a date refuses the plain number 10.0. Null is accepted by
    // the types tried with it.
    const CoerceCase cases[] = {
        {AttributeType::Integer64, Value(7), true, Value(7)},
        {AttributeType::Integer64, Value(2.9), true, Value(2)},
        {AttributeType::Integer64, Value(true), true, Value(1)},
        {AttributeType::Integer64, Value(std::numeric_limits<std::uint64_t>::max()), true,
         Value(std::int64_t{-1})},
        {AttributeType::Integer64, Value(nan), true, Value()},
        {AttributeType::Integer64, Value(1e30), true, Value()},
        {AttributeType::Integer64, Value("7"), false, Value()},
        {AttributeType::Boolean, Value(true), true, Value(true)},
        {AttributeType::Boolean, Value(0), true, Value(false)},
        {AttributeType::Boolean, Value(0.5), true, Value(true)},
        {AttributeType::Boolean, Value("yes"), false, Value()},
        {AttributeType::Double, Value(1.5), true, Value(1.5)},
        {AttributeType::Double, Value(3), true, Value(3.0)},
        {AttributeType::Double, Value(nan), true, Value()},
        {AttributeType::Double, Value(Array{}), false, Value()},
        {AttributeType::String, Value("text"), true, Value("text")},
        {AttributeType::String, Value(5), false, Value()},
        {AttributeType::Uri, Value("https://example.test/a"), true,
         Value("https://example.test/a")},
        {AttributeType::Date, Value(Date(10)), true, Value(Date(10))},
        {AttributeType::Date, Value(10.0), false, Value()},
        {AttributeType::Binary, Value(Data{1, 2}), true, Value(Data{1, 2})},
        {AttributeType::Binary, Value("12"), false, Value()},
        {AttributeType::Transformable, Value(Array{Value(1), Value("a")}), true,
         Value(Array{Value(1), Value("a")})},
        {AttributeType::String, Value(), true, Value()},
        {AttributeType::Integer64, Value(), true, Value()},
    };
    for (const CoerceCase& c : cases) {
        // Works on a copy, because coerce changes its argument and the original is needed for the
        // refusal check and the messages.
        Value value = c.written;
        const bool accepted = AttributeCodec::coerce(c.type, value);
        EXPECT_EQ(accepted, c.accepted) << c.written.description();
        if (accepted) {
            // The kind is checked apart from the value, so that an integer 3 written to a Double
            // attribute must come back as a real and not just as something equal to 3.
            EXPECT_EQ(value.kind(), c.stored.kind()) << c.written.description();
            EXPECT_EQ(value, c.stored) << c.written.description();
        } else {
            EXPECT_EQ(value, c.written) << "a refused value stays as written";
        }
    }
}

}  // namespace
}  // namespace orvo::store
