/*
 * Checks the messages exchanged with the runner: an answer travels as a property list, a request
 * as a length followed by its body. Answers are encoded and decoded again to show that nothing is
 * lost, then malformed ones are decoded directly. The decoder either refuses an answer whole or
 * skips single bad entries, and the tests fix where that border lies. Requests are checked for
 * their framing and for what the encoder refuses to send.
 */
#include "platform/diagext/RunnerProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/PropertyList.h"

namespace orvo::diagext::runner {
namespace {

// Builds answer bytes without encodeAnswer, so a case can hold shapes that the encoder would not
// produce.
std::string plist(const Value& value) {
    Result<Data> bytes = PropertyList::write(value, PropertyList::Format::Binary);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "";
}

TEST(RunnerProtocolTest, ItemsAndErrorsComeBackAsSent) {
    // The two items differ in every field, one with a date and one without, so mixed-up items or a
    // default in place of a sent value would show.
    Answer sent{{{"/a/one.ips", 1'700'000'000.5, false}, {"/a/two.log", std::nullopt, true}},
                std::nullopt,
                ""};
    std::optional<Answer> items = decodeAnswer(*encodeAnswer(sent));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->items.size(), 2u);
    EXPECT_EQ(items->items[0].path, "/a/one.ips");
    EXPECT_EQ(items->items[0].modified, std::optional(1'700'000'000.5));
    EXPECT_FALSE(items->items[0].deleteOnAttach);
    EXPECT_EQ(items->items[1].modified, std::nullopt);
    EXPECT_TRUE(items->items[1].deleteOnAttach);
    EXPECT_FALSE(items->errorCode);

    // An error travels with an empty item list and must still decode as an answer, not as a
    // refusal.
    std::optional<Answer> error = decodeAnswer(*encodeAnswer({{}, 3, "no such module"}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCode, std::optional<std::int64_t>(3));
    EXPECT_EQ(error->errorDescription, "no such module");
}

TEST(RunnerProtocolTest, AnAnswerIsReadAsOutsideInput) {
    // Each entry is valid by itself, so the count, one above the limit, is the reason for refusal.
    Array tooMany(kMaxItems + 1, Value(Dictionary{{"path", Value("/x")}}));
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::vector<std::string>> paths;  // none: refused whole
    };
    // In the last case a bare string, a numeric path and an empty path are dropped. The fourth
    // entry has a usable path and stays, although its date and its flag have the wrong type.
    const std::vector<Case> cases = {
        {"not a property list", "garbage", std::nullopt},
        {"not a dictionary", plist(Value(Array{})), std::nullopt},
        {"no items", plist(Value(Dictionary{})), std::nullopt},
        {"too many items", plist(Value(Dictionary{{"items", Value(tooMany)}})), std::nullopt},
        {"too big", std::string(kMaxAnswerBytes + 1, 'x'), std::nullopt},
        {"odd entries skipped",
         plist(Value(Dictionary{
             {"items", Value(Array{Value("/text"), Value(Dictionary{{"path", Value(7)}}),
                                   Value(Dictionary{{"path", Value("")}}),
                                   Value(Dictionary{{"path", Value("/kept")},
                                                    {"modified", Value("soon")},
                                                    {"deleteOnAttach", Value("yes")}})})}})),
         std::vector<std::string>{"/kept"}},
    };
    for (const Case& c : cases) {
        std::optional<Answer> answer = decodeAnswer(c.bytes);
        ASSERT_EQ(answer.has_value(), c.paths.has_value()) << c.what;
        if (answer) {
            std::vector<std::string> paths;
            for (const WireItem& item : answer->items) {
                paths.push_back(item.path);
                // Fields of the wrong type fall back to no date and no deletion, so the text "yes"
                // cannot cause a file to be deleted.
                EXPECT_FALSE(item.modified) << c.what;
                EXPECT_FALSE(item.deleteOnAttach) << c.what;
            }
            EXPECT_EQ(paths, *c.paths) << c.what;
        }
    }
}

TEST(RunnerProtocolTest, ARequestIsFramedAndBounded) {
    Dictionary parameters{{"GXAExtensionAttachmentsParamBundleIDKey", Value(Array{Value("a.b")})}};
    std::optional<std::string> framed = encodeRequest(parameters);
    ASSERT_TRUE(framed);
    std::size_t length = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        // The length is read with the lowest byte first: bytes 44 and 1 followed by zeros give 44
        // + 256 = 300. The cast to unsigned char keeps a byte above 127 from being sign-extended
        // into the higher bits.
        length |= static_cast<std::size_t>(static_cast<unsigned char>((*framed)[i])) << (8 * i);
    }
    // The length counts the body alone, without its own eight bytes.
    ASSERT_EQ(length, framed->size() - 8);
    EXPECT_EQ(decodeRequestBody(framed->substr(8)), std::optional(parameters));
    // The string alone fills the limit, so the encoding around it pushes the request over.
    EXPECT_FALSE(encodeRequest({{"big", Value(std::string(kMaxRequestBytes, 'x'))}}));
    EXPECT_FALSE(encodeRequest({{"null", Value()}}));  // a property list has no null
}

}  // namespace
}  // namespace orvo::diagext::runner
