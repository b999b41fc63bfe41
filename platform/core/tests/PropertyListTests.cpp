/*
 * Checks writing and reading of property lists in the XML and binary formats. Tests that hold for
 * both formats are parameterized and mostly send a value through write and parse and compare the
 * result. The others fix details of one format, such as the bytes of a date, or feed the parser
 * text and bytes built by hand. Errors are told apart by code: 2 when a value cannot be written, 1
 * when bytes cannot be read.
 */
#include "platform/core/PropertyList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "platform/core/tests/ValuePrinter.h"
#include "testing/support/ResultMatchers.h"

namespace orvo {
namespace {

using Format = PropertyList::Format;

// Failures are recorded with EXPECT because ASSERT works only in functions returning void. The
// fallbacks keep a failed step from being dereferenced: a failed write passes empty bytes on, and
// a failed parse returns a null value, which differs from every value the callers pass in.
Value roundTrip(const Value& value, Format format) {
    Result<Data> bytes = PropertyList::write(value, format);
    EXPECT_THAT(bytes, testing::IsOk());
    Result<Value> back = PropertyList::parse(bytes.valueOr(Data()));
    EXPECT_THAT(back, testing::IsOk());
    return back.valueOr(Value());
}

// Copies by length, so zero bytes in a binary list do not cut the string short.
std::string text(const Data& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Each TEST_P below runs once for every format listed in the instantiation.
class PropertyListFormatTest : public ::testing::TestWithParam<Format> {};

INSTANTIATE_TEST_SUITE_P(Formats, PropertyListFormatTest,
                         ::testing::Values(Format::Xml, Format::Binary), [](const auto& info) {
                             // The returned word becomes the end of the test's name, so a failure
                             // shows which format broke.
                             return info.param == Format::Xml ? "Xml" : "Binary";
                         });

TEST_P(PropertyListFormatTest, RoundTripKeepsEveryKind) {
    // The numbers sit at the edges: 9223372036854775808 is one more than the largest signed 64-bit
    // integer, so it needs the unsigned kind. 0.1 has no exact binary form, so the XML text must
    // carry enough digits to give the same double back. The dates lie on both sides of 2001 and of
    // 1970.
    Value value(Dictionary{
        {"bools", Value(Array{Value(true), Value(false)})},
        {"integers", Value(Array{Value(0), Value(42), Value(-1), Value(-5000000000LL),
                                 Value(std::numeric_limits<std::int64_t>::min()),
                                 Value(std::numeric_limits<std::int64_t>::max())})},
        {"unsigned", Value(Array{Value(9223372036854775808ull), Value(18446744073709551615ull)})},
        {"reals", Value(Array{Value(0.5), Value(-2.25), Value(0.1), Value(1e300), Value(3.0)})},
        {"texts", Value(Array{Value(""), Value("plain"), Value("ünïcødé <&> \u2603")})},
        {"data", Value(Array{Value(Data{}), Value(Data{0, 1, 0x7f, 0x80, 0xff})})},
        {"dates", Value(Array{Value(Date(1700000000)), Value(Date(Date::kSecondsFrom1970To2001)),
                              Value(Date(946684799)), Value(Date(-86400))})},
        {"nested", Value(Dictionary{{"empty array", Value(Array{})},
                                    {"empty dictionary", Value(Dictionary{})},
                                    {"deeper", Value(Array{Value(Dictionary{{"k", Value(1)}})})}})},
    });
    Value back = roundTrip(value, GetParam());
    EXPECT_EQ(back, value);
    // The kinds are checked as well, because -1 and 18446744073709551615 have the same 64 bits and
    // only the kind tells them apart.
    const Array* integers = back.find("integers")->array();
    ASSERT_NE(integers, nullptr);
    EXPECT_EQ((*integers)[2].kind(), Value::Kind::Integer);
    EXPECT_EQ((*integers)[2].asInteger(), -1);
    EXPECT_EQ((*back.find("unsigned")->array())[1].kind(), Value::Kind::Unsigned);
}

// The top of a list need not be a dictionary or an array.
TEST_P(PropertyListFormatTest, ScalarRootsRoundTrip) {
    for (const Value& value : {Value(-7), Value(18446744073709551615ull), Value("only text"),
                               Value(Date(978307199)), Value(Data{9, 8}), Value(2.5)}) {
        EXPECT_EQ(roundTrip(value, GetParam()), value);
    }
}

TEST_P(PropertyListFormatTest, NullIsRefusedAnywhereInTheTree) {
    const std::vector<Value> cases = {
        Value(),
        Value(Array{Value(1), Value()}),
        Value(Dictionary{{"ok", Value(1)},
                         {"list", Value(Array{Value(Dictionary{{"n", Value()}})})}}),
    };
    // One null deep inside, as in the last case, must fail the whole write rather than be left
    // out.
    for (const Value& value : cases) {
        const Result<Data> written = PropertyList::write(value, GetParam());
        ASSERT_FALSE(written) << value.description();
        EXPECT_EQ(written.error().domain, kPropertyListErrorDomain);
        EXPECT_EQ(written.error().code, 2);
    }
}

TEST_P(PropertyListFormatTest, DatesFarFromTheReferenceDateAreRefused) {
    // 4102444800 less 978307200 leaves 3124137600 seconds after the reference date, and both
    // formats must refuse that.
    const Result<Data> written = PropertyList::write(Value(Date(4102444800)), GetParam());  // 2100
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().domain, kPropertyListErrorDomain);
    EXPECT_EQ(written.error().code, 2);
}

TEST(PropertyListTest, BinaryKeepsDatesToTheMicrosecond) {
    const double reference = Date::kSecondsFrom1970To2001;
    // Times before 2001 become negative counts with a fraction, where cutting toward zero and
    // rounding down differ: -1.5 is -2 plus a half, but cutting gives -1. A mix of the two would
    // be off by a whole second, far beyond the tolerance.
    for (double seconds : {reference + 0.25, reference - 0.5, reference - 1.5, reference + 0.000001,
                           1700000000.123456, -12345.75}) {
        Value back = roundTrip(Value(Date(seconds)), Format::Binary);
        ASSERT_NE(back.date(), nullptr);
        EXPECT_NEAR(back.date()->secondsSince1970(), seconds, 1e-6) << std::fixed << seconds;
    }
}

TEST(PropertyListTest, BinaryDatesCountSecondsFrom2001) {
    Result<Data> bytes = PropertyList::write(Value(Date(978307200 + 100)), Format::Binary);
    ASSERT_THAT(bytes, testing::IsOk());
    // 100 is 1.5625 times 2 to the 6th, so the exponent field is 1023 + 6 = 0x405 and the fraction
    // starts with 9, giving 0x4059 and then zeros.
    const Data date = {0x33, 0x40, 0x59, 0, 0, 0, 0, 0, 0};  // marker, then 100.0 big-endian
    EXPECT_NE(std::search(bytes->begin(), bytes->end(), date.begin(), date.end()), bytes->end());
    EXPECT_EQ(text(*bytes).substr(0, 8), "bplist00");
}

TEST(PropertyListTest, XmlWritesSignedAndUnsignedIntegersAndIsoDates) {
    // -5 and the largest unsigned value share one tag, so the sign and the full range must survive
    // in the digits alone.
    Result<Data> bytes = PropertyList::write(
        Value(Array{Value(-5), Value(18446744073709551615ull), Value(Date(946684799))}),
        Format::Xml);
    ASSERT_THAT(bytes, testing::IsOk());
    std::string xml = text(*bytes);
    EXPECT_NE(xml.find("<integer>-5</integer>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<integer>18446744073709551615</integer>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<date>1999-12-31T23:59:59Z</date>"), std::string::npos) << xml;
}

TEST(PropertyListTest, ParseReadsHandWrittenXml) {
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>Negative</key><integer>-7</integer>
	<key>Huge</key><integer>18446744073709551615</integer>
	<key>Flag</key><true/>
	<key>Ratio</key><real>2.5</real>
	<key>Name</key><string>Fish &amp; chips</string>
	<key>Bytes</key><data>AAEC/w==</data>
	<key>Epoch</key><date>1970-01-01T00:00:00Z</date>
	<key>Millennium</key><date>1999-12-31T23:59:59Z</date>
	<key>List</key><array><integer>1</integer><string>two</string></array>
</dict>
</plist>
)";
    // The expected dictionary below shows the conversions: "&amp;" becomes "&", the base64 text
    // becomes four bytes, and an integer too large for the signed kind becomes unsigned.
    Result<Value> value = PropertyList::parse(std::string_view(xml));
    ASSERT_THAT(value, testing::IsOk());
    EXPECT_EQ(*value, Value(Dictionary{
                          {"Negative", Value(-7)},
                          {"Huge", Value(18446744073709551615ull)},
                          {"Flag", Value(true)},
                          {"Ratio", Value(2.5)},
                          {"Name", Value("Fish & chips")},
                          {"Bytes", Value(Data{0, 1, 2, 0xff})},
                          {"Epoch", Value(Date(0))},
                          {"Millennium", Value(Date(946684799))},
                          {"List", Value(Array{Value(1), Value("two")})},
                      }));
}

TEST(PropertyListTest, ParseRefusesBytesThatAreNoPropertyList) {
    // "bplist00 broken" starts like a binary list, so it has to be refused for what follows the
    // header.
    for (std::string_view bytes :
         {std::string_view(""), std::string_view("garbage"), std::string_view("bplist00 broken"),
          std::string_view("<plist><integer>1</plist>")}) {
        const Result<Value> parsed = PropertyList::parse(bytes);
        ASSERT_FALSE(parsed) << bytes;
        EXPECT_EQ(parsed.error().domain, kPropertyListErrorDomain);
        EXPECT_EQ(parsed.error().code, 1);
    }
    // Empty input must also fail when it comes as Data instead of as a string view.
    EXPECT_THAT(PropertyList::parse(Data{}), ::testing::Not(testing::IsOk()));
}

// A binary property list of one dictionary {key: 1}, the key stored as ASCII (0x5N) or UTF-16
// (0x6N) text as a damaged or hostile file may hold it.
std::string binaryDictionary(std::string_view keyObject) {
    std::string bytes = "bplist00";
    bytes += "\xd1\x01\x02";  // object 0: a dictionary of one pair, key object 1, value object 2
    // Offsets are kept in one byte each, so the key object may have at most 242 bytes. With the
    // four bytes of "\x53abc" the key is at 11, the value at 15 and the offset table at 17.
    const auto keyOffset = static_cast<char>(bytes.size());
    bytes += keyObject;
    const auto valueOffset = static_cast<char>(bytes.size());
    bytes += "\x10\x01";  // the integer 1
    const auto tableOffset = static_cast<char>(bytes.size());
    // Object 0 follows the eight header bytes directly, hence the fixed 8.
    bytes += std::string{'\x08', keyOffset, valueOffset};
    // From here on comes the trailer of 32 bytes, which readers find by counting back from the
    // end, so nothing may be added after it.
    bytes += std::string(6, '\0') + "\x01\x01";                     // offset and reference sizes
    bytes += std::string(7, '\0') + "\x03" + std::string(8, '\0');  // three objects, the top is 0
    bytes += std::string(7, '\0') + std::string{tableOffset};
    return bytes;
}

TEST(PropertyListTest, KeysHoldingNulAreRefusedWithAClearError) {
    // The lengths are given because a string built from the bare literal would end at the first
    // NUL. The first literal is split since "\x53a" would be read as one longer hex escape. The
    // second key is two big-endian UTF-16 units, "a" and NUL.
    for (const std::string& key : {std::string("\x53"
                                               "a\0b",
                                               4),
                                   std::string("\x62\0a\0\0", 5)}) {
        const Result<Value> parsed = PropertyList::parse(binaryDictionary(key));
        ASSERT_FALSE(parsed);
        const Error& error = parsed.error();
        EXPECT_EQ(error.domain, kPropertyListErrorDomain);
        EXPECT_EQ(error.code, 1);
        EXPECT_NE(error.description().find("NUL"), std::string::npos) << error.description();
    }
    // The same builder with a plain key parses, which shows that the refusals above come from the
    // NUL and not from the layout.
    EXPECT_EQ(PropertyList::parse(binaryDictionary("\x53"
                                                   "abc"))
                  .valueOr(Value()),
              Value(Dictionary{{"abc", Value(1)}}));
}

}  // namespace
}  // namespace orvo
