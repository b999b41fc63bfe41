/*
 * Pins down how loosely typed portal values become truth values, integers, dates and a map by id.
 * The functions take a pointer to a value, where a null pointer stands for an absent key, so the
 * cases cover absent, null and wrongly typed input side by side. Most of them are tables of JSON
 * text and expected result, parsed by one helper and run in a loop.
 */
#include <gtest/gtest.h>

#include <optional>

#include "model/import/QVKJSON.h"
#include "platform/core/Json.h"

namespace {

// A parse failure is recorded with its text and a null value is returned, so the caller goes on
// and its own expectations fail too.
orvo::Value json(const char* text) {
    auto value = orvo::Json::parse(text);
    EXPECT_TRUE(value) << text;
    return value.valueOr(orvo::Value());
}

TEST(JSONValueFunctions, NullAndNothing) {
    const orvo::Value null;
    const orvo::Value five(5);
    const orvo::Value text("abc");

    EXPECT_TRUE(QVKJSONIsNull(nullptr));
    EXPECT_TRUE(QVKJSONIsNull(&null));
    EXPECT_FALSE(QVKJSONIsNull(&five));

    EXPECT_EQ(QVKJSONValueOrNil(&null), nullptr);
    EXPECT_EQ(QVKJSONValueOrNil(nullptr), nullptr);
    // The pointer passed in comes back, not one to a copy, so the result lives as long as the
    // argument.
    EXPECT_EQ(QVKJSONValueOrNil(&five), &five);

    EXPECT_EQ(QVKJSONStringOrEmpty(nullptr), orvo::Value(""));
    EXPECT_EQ(QVKJSONStringOrEmpty(&null), orvo::Value(""));
    EXPECT_EQ(QVKJSONStringOrEmpty(&five), orvo::Value(5)) << "no type check: a number stays";
    EXPECT_EQ(QVKJSONStringOrEmpty(&text), orvo::Value("abc"));
}

TEST(JSONValueFunctions, TruthValues) {
    struct Case {
        const char* json;  // nullptr: the key is absent
        bool truth;
        bool defaultYes;
    };
    // The two functions differ only for an absent key and for null, where the default applies.
    // Numbers are true unless zero, with -0.5 not cut to 0 first. Arrays and objects are false.
    const Case cases[] = {
        {nullptr, false, true},   {"null", false, true},   {"true", true, true},
        {"false", false, false},  {"0", false, false},     {"2", true, true},
        {"0.0", false, false},    {"-0.5", true, true},    {"\"yes\"", true, true},
        {"\"no\"", false, false}, {"\"Y\"", true, true},   {"\"t\"", true, true},
        {"\"1\"", true, true},    {"\"0\"", false, false}, {"\"\"", false, false},
        {"[]", false, false},     {"{}", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json ? c.json : "(absent)");
        const std::optional<orvo::Value> value =
            c.json ? std::optional(json(c.json)) : std::nullopt;
        // Points into the optional, which must stay alive through both calls below.
        const orvo::Value* v = value ? &*value : nullptr;
        EXPECT_EQ(QVKJSONTruthValue(v), c.truth);
        EXPECT_EQ(QVKJSONBoolDefaultYes(v), c.defaultYes);
    }
}

TEST(JSONValueFunctions, IntegerValues) {
    // Fractions are cut, so 3.9 gives 3. Text is read from its leading digits, so " 12ab" gives 12
    // and "abc" gives 0. The largest 64-bit value must survive exactly, which a detour through
    // double would not allow.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"42", 42},     {"-7", -7},        {"3.9", 3},
        {"\"17\"", 17}, {"\" 12ab\"", 12}, {"\"abc\"", 0},
        {"true", 1},    {"[1]", 0},        {"9223372036854775807", 9223372036854775807},
    };
    for (const auto& [text, expected] : cases) {
        const auto value = json(text);
        EXPECT_EQ(QVKJSONIntegerValue(&value), expected) << text;
    }
    EXPECT_EQ(QVKJSONIntegerValue(nullptr), 0);
}

TEST(JSONValueFunctions, PortalDates) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"2015-06-08T17:30:00Z", 1433784600.0},
        {"1970-01-01T00:00:00Z", 0.0},
        {"2015-06-08T17:30:00.250Z", std::nullopt},
        {"2015-06-08T17:30:00+00:00", std::nullopt},
        {"2015-06-08T17:30:00", std::nullopt},
        {"2015-06-08", std::nullopt},
        {"2015-06-08T17:30:00Z trailing", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, seconds] : cases) {
        SCOPED_TRACE(text);
        const orvo::Value value(text);
        const auto date = QVKJSONDateFromString(&value);
        // An assertion, because the next step reads both optionals and may do so only if they
        // agree.
        ASSERT_EQ(date.has_value(), seconds.has_value());
        if (date) {
            EXPECT_DOUBLE_EQ(date->secondsSince1970(), *seconds);
        }
    }
    // The seconds match the first row, yet a number is refused: only text is parsed as a date.
    const orvo::Value number(1433784600);
    EXPECT_FALSE(QVKJSONDateFromString(&number));
    EXPECT_FALSE(QVKJSONDateFromString(nullptr));
    // Both calls return the same object, so the formatter is shared between callers.
    EXPECT_EQ(&QVKJSONDateFormatter(), &QVKJSONDateFormatter());
}

TEST(JSONValueFunctions, DictionaryByIDKeepsTheLaterObjectAndDropsTheRest) {
    const auto array = json(R"([
        {"id": 1, "name": "first"},
        {"name": "no id"},
        7, "text", null, [1],
        {"id": "2", "name": "numeric text"},
        {"id": 1, "name": "later"},
        {"id": null, "name": "null id"}
    ])");
    const auto byID = QVKJSONDictionaryByID(*array.array());
    // The entries are 1, 2 and 0. Objects without an id key and elements that are not objects are
    // dropped, but a null id is kept and reads as 0.
    ASSERT_EQ(byID.size(), 3u);
    EXPECT_EQ(*byID.at(1)->find("name"), orvo::Value("later"));
    EXPECT_EQ(*byID.at(2)->find("name"), orvo::Value("numeric text"));
    EXPECT_EQ(*byID.at(0)->find("name"), orvo::Value("null id"));
    EXPECT_TRUE(QVKJSONDictionaryByID({}).empty());
}

}  // namespace
