#include "model/import/QVKJSONFields.h"

#include <gtest/gtest.h>

#include "platform/core/Json.h"

namespace {

constexpr QVKJSONKeys<5> kKeys({"id", "is_required", "tat", "text", "text_more"});

// Each field is what a look-up of its key gives: the same entry, or null for an absent key.
TEST(JSONFields, FindsEveryKeyAsALookUpDoes) {
    const char* const objects[] = {
        R"({})",
        R"({"id": 7, "is_required": true, "tat": ":title", "text": "a", "text_more": "b"})",
        R"({"id": null, "text": null})",
        // keys before, between and after the wanted ones, and one that a wanted key begins
        R"({"a": 1, "answer_widget": "Popup", "id": 3, "is_": 0, "t": 1, "text": "x", "zz": 2})",
        R"({"text_more": "only the last"})",
        R"({"id": 1, "ids": [1, 2], "is_required_too": false, "ta": 0, "tatt": 1})",
        R"({"TEXT": "case counts", "Id": 2})",
    };
    for (const char* text : objects) {
        const auto object = orvo::Json::parse(text);
        ASSERT_TRUE(object) << text;
        const QVKJSONFields fields(*object, kKeys);
        for (std::size_t i = 0; i < kKeys.keys.size(); ++i) {
            EXPECT_EQ(fields[i], object->find(kKeys.keys[i])) << text << " key " << kKeys.keys[i];
        }
    }
}

TEST(JSONFields, AValueThatIsNoObjectHasNoFields) {
    for (const orvo::Value& value : {orvo::Value(), orvo::Value(5), orvo::Value("id"),
                                     orvo::Value(orvo::Array{orvo::Value("id")})}) {
        const QVKJSONFields fields(value, kKeys);
        for (std::size_t i = 0; i < kKeys.keys.size(); ++i) {
            EXPECT_EQ(fields[i], nullptr) << value.description();
        }
    }
}

}  // namespace
