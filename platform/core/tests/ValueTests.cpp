#include "platform/core/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/core/tests/ValuePrinter.h"

namespace orvo {
namespace {

using Kind = Value::Kind;

constexpr std::uint64_t kUint64Max = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

TEST(ValueTest, ConstructorsPickTheKind) {
    struct Case {
        Value value;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {Value(), Kind::Null},
        {Value(nullptr), Kind::Null},
        {Value(false), Kind::Bool},
        {Value(-1), Kind::Integer},
        {Value(7u), Kind::Integer},
        {Value(static_cast<unsigned long long>(kInt64Max)), Kind::Integer},
        {Value(kUint64Max), Kind::Unsigned},
        {Value(1.0), Kind::Real},
        {Value("text"), Kind::Text},
        {Value(std::string_view("view")), Kind::Text},
        {Value(Data{1, 2}), Kind::Data},
        {Value(Date(5)), Kind::Date},
        {Value(Array{}), Kind::Array},
        {Value(Dictionary{}), Kind::Dictionary},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.kind(), c.kind) << c.value.description();
    }
}

TEST(ValueTest, NumericReadersConvertNumbersAndBooleansOnly) {
    struct Case {
        Value value;
        std::optional<bool> asBool;
        std::optional<std::int64_t> asInteger;
        std::optional<double> asReal;
        std::optional<std::uint64_t> unsignedValue;
    };
    const std::vector<Case> cases = {
        {Value(true), true, 1, 1.0, std::nullopt},
        {Value(0), false, 0, 0.0, 0},
        {Value(-3), true, -3, -3.0, std::nullopt},
        {Value(kUint64Max), true, std::nullopt, 18446744073709551615.0, kUint64Max},
        {Value(2.9), true, 2, 2.9, std::nullopt},
        {Value(-2.9), true, -2, -2.9, std::nullopt},
        {Value(1e300), true, std::nullopt, 1e300, std::nullopt},
        {Value("12"), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {Value(), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {Value(Array{Value(1)}), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.description());
        EXPECT_EQ(c.value.asBool(), c.asBool);
        EXPECT_EQ(c.value.asInteger(), c.asInteger);
        EXPECT_EQ(c.value.asReal(), c.asReal);
        EXPECT_EQ(c.value.unsignedValue(), c.unsignedValue);
    }
    EXPECT_FALSE(Value(std::nan("")).asInteger());
    EXPECT_TRUE(Value(2.5).isNumber());
    EXPECT_FALSE(Value(true).isNumber());
}

TEST(ValueTest, TextReadsAsANumberOnlyWhenAskedAndWhollyNumeric) {
    struct Case {
        Value value;
        std::optional<std::int64_t> integer;
        std::optional<double> real;
    };
    const std::vector<Case> cases = {
        {Value("42"), 42, 42.0},
        {Value("-7"), -7, -7.0},
        {Value("4.5"), std::nullopt, 4.5},
        {Value("1e3"), std::nullopt, 1000.0},
        {Value("9223372036854775808"), std::nullopt, 9223372036854775808.0},
        {Value(" 1"), std::nullopt, std::nullopt},
        {Value("1 "), std::nullopt, std::nullopt},
        {Value(""), std::nullopt, std::nullopt},
        {Value("inf"), std::nullopt, std::nullopt},
        {Value("abc"), std::nullopt, std::nullopt},
        {Value(5), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.description());
        EXPECT_EQ(c.value.textAsInteger(), c.integer);
        EXPECT_EQ(c.value.textAsReal(), c.real);
    }
}

TEST(ValueTest, FindTellsAnAbsentKeyFromAPresentNull) {
    Value dictionary(Dictionary{{"null", Value()}, {"one", Value(1)}});
    const Value* present = dictionary.find("null");
    ASSERT_NE(present, nullptr);
    EXPECT_TRUE(present->isNull());
    EXPECT_EQ(dictionary.find("absent"), nullptr);
    ASSERT_NE(dictionary.find("one"), nullptr);
    EXPECT_EQ(*dictionary.find("one"), Value(1));
    EXPECT_EQ(Value(Array{Value(1)}).find("one"), nullptr);
    EXPECT_EQ(Value().find("null"), nullptr);
}

TEST(ValueTest, DescriptionIsShortTextForLogs) {
    struct Case {
        Value value;
        std::string description;
    };
    const std::vector<Case> cases = {
        {Value("plain \"text\""), "plain \"text\""},
        {Value(), "null"},
        {Value(true), "true"},
        {Value(-12), "-12"},
        {Value(kUint64Max), "18446744073709551615"},
        {Value(1.0), "1"},
        {Value(0.1), "0.1"},
        {Value(1e21), "1e+21"},
        {Value(Data{0x0a, 0xff}), "<0aff>"},
        {Value(Date(1700000000.75)), "2023-11-14T22:13:20Z"},
        {Value(Date(-1.5)), "1969-12-31T23:59:58Z"},
        {Value(Array{}), "[]"},
        {Value(Array{Value("a\"b"), Value(1.5), Value(), Value(Array{Value(false)})}),
         "[\"a\\\"b\",1.5,null,[false]]"},
        {Value(Dictionary{{"b", Value(2)}, {"a", Value("x\n")}}), "{\"a\":\"x\\u000a\",\"b\":2}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.description(), c.description);
    }
}

TEST(ValueTest, ADeeplyNestedValueIsDestroyedWithoutRecursion) {
    Value nested("leaf");
    for (int level = 0; level < 1'000'000; ++level) {
        if (level % 2 == 0) {
            Array array{Value(level)};
            array.push_back(std::move(nested));
            nested = Value(std::move(array));
        } else {
            Dictionary dictionary{{"n", Value(level)}};
            dictionary.emplace("next", std::move(nested));
            nested = Value(std::move(dictionary));
        }
    }
    nested = Value();  // a recursive destructor would run out of stack here
    EXPECT_TRUE(nested.isNull());
}

TEST(ValueTest, EqualityComparesKindsStrictly) {
    struct Case {
        Value a;
        Value b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {Value(), Value(nullptr), true},
        {Value(1), Value(1L), true},
        {Value(1), Value(1.0), false},
        {Value(1), Value(true), false},
        {Value(0), Value(), false},
        {Value(1), Value("1"), false},
        {Value(kUint64Max), Value(kUint64Max), true},
        {Value(kUint64Max), Value(-1), false},
        {Value(Date(3)), Value(3.0), false},
        {Value(Data{1}), Value(Data{1}), true},
        {Value(Array{Value(1), Value()}), Value(Array{Value(1), Value()}), true},
        {Value(Array{Value(1)}), Value(Array{Value(1.0)}), false},
        {Value(Dictionary{{"k", Value()}}), Value(Dictionary{}), false},
        {Value(Dictionary{{"k", Value("v")}}), Value(Dictionary{{"k", Value("v")}}), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.description() << " vs " << c.b.description();
        EXPECT_EQ(c.b == c.a, c.equal) << c.b.description() << " vs " << c.a.description();
    }
}

}  // namespace
}  // namespace orvo
