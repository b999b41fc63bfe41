/*
 * Checks reading JSON text into a Value and writing a Value as text. Reading has to keep the kind
 * of a number, tell a null from an absent key, and report errors with a byte offset. Writing has
 * to give sorted, repeatable output and find a form for kinds that JSON lacks. One test joins both
 * directions, and the last checks the nesting limit from both sides.
 */
#include "platform/core/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/tests/ValuePrinter.h"
#include "testing/support/ResultMatchers.h"

namespace orvo {
namespace {

using Kind = Value::Kind;

Value parsed(std::string_view text) {
    Result<Value> value = Json::parse(text);
    // Records a failure without stopping the test, which then goes on with a null Value instead of
    // reading a result that is not there.
    EXPECT_THAT(value, testing::IsOk()) << text;
    return value.valueOr(Value());
}

TEST(JsonTest, ParseKeepsNumberKindsExactly) {
    struct Case {
        const char* text;
        Kind kind;
        Value value;
    };
    // A fraction or an exponent makes a number Real even if it is whole, as in 1.0 and 1e3.
    // Otherwise it is Integer up to 9223372036854775807, and the next number up is the first
    // Unsigned one.
    const std::vector<Case> cases = {
        {"1", Kind::Integer, Value(1)},
        {"-1", Kind::Integer, Value(-1)},
        {"0", Kind::Integer, Value(0)},
        {"1.0", Kind::Real, Value(1.0)},
        {"1e3", Kind::Real, Value(1000.0)},
        {"-0.25", Kind::Real, Value(-0.25)},
        {"9223372036854775807", Kind::Integer, Value(std::numeric_limits<std::int64_t>::max())},
        {"-9223372036854775808", Kind::Integer, Value(std::numeric_limits<std::int64_t>::min())},
        {"9223372036854775808", Kind::Unsigned, Value(9223372036854775808ull)},
        {"18446744073709551615", Kind::Unsigned, Value(18446744073709551615ull)},
        {"true", Kind::Bool, Value(true)},
        {"false", Kind::Bool, Value(false)},
        {"null", Kind::Null, Value()},
        {"\"1\"", Kind::Text, Value("1")},
        {" [ ] ", Kind::Array, Value(Array{})},
    };
    for (const Case& c : cases) {
        Value value = parsed(c.text);
        // The kind is checked on its own, so the test does not depend on whether equality tells
        // kinds apart.
        EXPECT_EQ(value.kind(), c.kind) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// A null pointer means that the key is absent; a pointer to a null Value means that it was there
// with null. Callers must check the pointer before using the Value.
TEST(JsonTest, AbsentKeyIsNotNullAtAnyDepth) {
    Value root = parsed(R"({"gone": null, "inner": {"list": [1, null, {"deep": null}]}})");
    ASSERT_NE(root.find("gone"), nullptr);
    EXPECT_TRUE(root.find("gone")->isNull());
    EXPECT_EQ(root.find("missing"), nullptr);

    const Value* inner = root.find("inner");
    ASSERT_NE(inner, nullptr);
    // The lookup stays in the one dictionary and does not fall back to the enclosing one, which
    // does have this key.
    EXPECT_EQ(inner->find("gone"), nullptr);
    const Array* list = inner->find("list")->array();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_TRUE((*list)[1].isNull());
    ASSERT_NE((*list)[2].find("deep"), nullptr);
    EXPECT_TRUE((*list)[2].find("deep")->isNull());
    EXPECT_EQ((*list)[2].find("other"), nullptr);
}

TEST(JsonTest, DuplicateKeysKeepTheLastValue) {
    EXPECT_EQ(parsed(R"({"k": 1, "k": "two"})"), Value(Dictionary{{"k", Value("two")}}));
}

TEST(JsonTest, WriteIsCompactWithSortedKeys) {
    Value value(Dictionary{
        {"zeta", Value(Array{Value(1), Value(-1), Value(1.5), Value(true), Value()})},
        {"alpha", Value("quote \" and \\ and \n")},
        {"mid", Value(Dictionary{})},
        {"big", Value(18446744073709551615ull)},
        {"one", Value(1.0)},
    });
    // The expected text is a raw string, so \n in it is a backslash and a letter, the escaped
    // form. The whole real is written as 1.0, which keeps it Real when read again.
    EXPECT_EQ(Json::write(value),
              R"({"alpha":"quote \" and \\ and \n","big":18446744073709551615,"mid":{},)"
              R"("one":1.0,"zeta":[1,-1,1.5,true,null]})");
}

TEST(JsonTest, PrettyWriteIndentsByTwoBlanks) {
    Value value(Dictionary{{"b", Value(Array{Value(1), Value(Array{})})}, {"a", Value("x")}});
    EXPECT_EQ(Json::write(value, Json::Options{.pretty = true}),
              "{\n  \"a\": \"x\",\n  \"b\": [\n    1,\n    []\n  ]\n}");
}

TEST(JsonTest, WriteGivesKindsJsonLacksAJsonForm) {
    struct Case {
        Value value;
        const char* text;
    };
    // Data becomes padded Base64: one byte past a group of three gives two equals signs, two bytes
    // give one, and a full group none. Numbers that are not finite become null. The byte 0xff is
    // not valid UTF-8 and is replaced by U+FFFD, the three bytes ef bf bd. These forms do not lead
    // back to the same Value: Data, for one, reads back as text.
    const std::vector<Case> cases = {
        {Value(Data{}), R"("")"},
        {Value(Data{'f'}), R"("Zg==")"},
        {Value(Data{'f', 'o'}), R"("Zm8=")"},
        {Value(Data{'f', 'o', 'o'}), R"("Zm9v")"},
        {Value(Data{0xfb, 0xff, 0x00, 0x10}), R"("+/8AEA==")"},
        {Value(Date(1700000000.5)), "1700000000.5"},
        {Value(std::nan("")), "null"},
        {Value(std::numeric_limits<double>::infinity()), "null"},
        {Value(Array{Value(-std::numeric_limits<double>::infinity())}), "[null]"},
        {Value(std::string("bad \xff byte")), "\"bad \xef\xbf\xbd byte\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Json::write(c.value), c.text);
    }
}

TEST(JsonTest, WriteThenParseGivesTheSameValue) {
    // Holds only kinds with a JSON form of their own. The reals include 0.1 and very small and
    // large numbers, which survive only if enough digits are written.
    Value value(Dictionary{
        {"integers",
         Value(Array{Value(0), Value(-1), Value(std::numeric_limits<std::int64_t>::min()),
                     Value(18446744073709551615ull)})},
        {"reals", Value(Array{Value(1.0), Value(0.1), Value(-2.5e-300), Value(1e300)})},
        {"text", Value("ünïcødé \u2603 and \t tab")},
        {"nested", Value(Dictionary{{"empty", Value(Array{})},
                                    {"null", Value()},
                                    {"flags", Value(Array{Value(true), Value(false)})}})},
    });
    for (bool pretty : {false, true}) {
        EXPECT_EQ(parsed(Json::write(value, Json::Options{.pretty = pretty})), value);
    }
}

TEST(JsonTest, ParseErrorNamesTheByteOffset) {
    struct Case {
        const char* text;
        std::int64_t offset;
    };
    // The offset counts bytes from 0 and names the place where reading could not go on: in "[1,]"
    // it is 3, the bracket found where a value was due. Text that ends too early gives its length,
    // as with 5 for "[1, 2". A number too large for a double is an error, not infinity.
    const std::vector<Case> cases = {
        {"", 0},      {"   ", 3},   {"[1,]", 3}, {"{\"a\" 1}", 5},  {"{\"a\":1,}", 7},
        {"[1] x", 4}, {"[1, 2", 5}, {"trux", 3}, {"[\"\xff\"]", 2}, {"1e400", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<Value> parsed = Json::parse(c.text);
        ASSERT_FALSE(parsed);
        const Error& error = parsed.error();
        EXPECT_EQ(error.domain, kJsonErrorDomain);
        EXPECT_EQ(error.code, 1);
        const Value info(error.userInfo);
        const Value* offset = info.find(kJsonErrorOffsetKey);
        ASSERT_NE(offset, nullptr);
        EXPECT_EQ(*offset, Value(c.offset));
        const Value* message = info.find(kLocalizedDescriptionKey);
        ASSERT_NE(message, nullptr);
        // The offset appears in the message too and must agree with the one in the user info.
        EXPECT_NE(message->text()->find("byte " + std::to_string(c.offset)), std::string::npos)
            << *message->text();
    }
}

TEST(JsonTest, NestingIsBoundedAndTheLimitItselfIsRead) {
    const auto nested = [](std::size_t depth, std::string_view open, std::string_view close) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i) {
            text += open;
        }
        for (std::size_t i = 0; i < depth; ++i) {
            text += close;
        }
        return text;
    };
    EXPECT_THAT(Json::parse(nested(Json::kMaxDepth, "[", "]")), testing::IsOk());
    // These open 511 levels and the array in the middle adds the 512th, exactly the limit.
    // Counting the brackets inside the text would go beyond it.
    const std::string brackets(Json::kMaxDepth - 1, '[');
    const std::string closes(Json::kMaxDepth - 1, ']');
    // Brackets in a text do not count.
    EXPECT_THAT(Json::parse(brackets + R"(["[\"{"])" + closes), testing::IsOk());
    struct Case {
        std::string text;
        std::int64_t offset;
    };
    // The first 512 brackets sit at offsets 0 to 511, so the one too many is at 512. In the last
    // case the text before the objects is 6 bytes long and its array uses one level. That leaves
    // room for 511 objects of 5 bytes each, and the next one fails at 6 + 5 * 511 = 2561. The long
    // unclosed run must fail at the limit as well, not at its end.
    const std::vector<Case> cases = {
        {std::string(300'000, '['), static_cast<std::int64_t>(Json::kMaxDepth)},
        {nested(Json::kMaxDepth + 1, "[", "]"), static_cast<std::int64_t>(Json::kMaxDepth)},
        {"[\"[[\"," + nested(Json::kMaxDepth, "{\"a\":", "}"), 6 + 5 * 511},
    };
    for (const Case& c : cases) {
        // Cut short, because one of the texts is 300,000 characters long.
        SCOPED_TRACE(c.text.substr(0, 12));
        const Result<Value> parsed = Json::parse(c.text);
        ASSERT_FALSE(parsed);
        const Error& error = parsed.error();
        EXPECT_EQ(Value(error.userInfo).find(kJsonErrorOffsetKey)->asInteger(), c.offset);
        EXPECT_NE(error.description().find("nested deeper than 512"), std::string::npos)
            << error.description();
    }
}

}  // namespace
}  // namespace orvo
