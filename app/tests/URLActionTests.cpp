// The app's own addresses: which ones validation lets in, what the parser makes of them, and the
// builder that makes them, as tables of cases, the hostile ones included.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/QVKURLAction.h"
#include "platform/core/Bundle.h"

namespace {

// Keeps the optional, so validation can be given a failed parse. Tests that dereference the result
// need an address that parses.
std::optional<orvo::Url> url(const std::string& text) {
    return orvo::Url::parse(text);
}

TEST(URLActionValidation, LetsInOnlyTheSchemeItsHostsAndTheirKeys) {
    // Scheme, host and "id" key are all acceptable here, so only the length of the 4096 padding
    // characters can make this row fail.
    const std::string oversized = "tolvanefeedback://newSurvey?id=7&pad=" + std::string(4096, 'x');
    const struct {
        std::string address;
        bool valid;
    } cases[] = {
        {"tolvanefeedback://new?projectID=12&bundleID=abc", true},
        {"tolvanefeedback://newSurvey?id=7", true},
        {"tolvanefeedback://continueSurvey?id=9", true},
        {"tolvanefeedback://continueSurvey?uuid=3", true},  // a plain substring test
        {"tolvanefeedback://new?projectid=5", false},       // case-sensitive key
        {"tolvanefeedback://new", false},                   // no query
        {"tolvanefeedback://newSurvey?survey=7", false},    // no "id" anywhere
        {"tolvanefeedback://delete?id=7", false},           // a host outside the table
        {"TolvaneFeedback://newSurvey?id=7", false},        // the scheme is exact
        {"https://newSurvey?id=7", false},                  // a foreign scheme
        {"otherapp://new?projectID=1", false},
        {oversized, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QVKURLAction::validateURL(url(c.address)), c.valid) << c.address;
    }
    // An address that failed to parse arrives as an empty optional and must be refused, not
    // dereferenced.
    EXPECT_FALSE(QVKURLAction::validateURL(std::nullopt));
}

// Fields without a usable value stay 0 or empty. "new" puts its projectID in both identifiers (12
// and 12), while "newSurvey" is reported as action "new" and told apart only by the entity name
// BugForm.
TEST(URLActionParsing, NamesTheEntityAndItsIdentifier) {
    const struct {
        std::string address;
        std::string action;
        std::string entityName;
        // The number must fill the whole value and fit 64 bits: "7x" gives 0 rather than 7, and
        // 99999999999999999999, above the largest int64 of 9223372036854775807, gives 0 rather
        // than a clamped value. A minus sign is accepted.
        std::int64_t entityID;
        std::int64_t projectID;
        std::string bundleID;
    } cases[] = {
        {"tolvanefeedback://new?projectID=12&bundleID=abc", "new", "Project", 12, 12, "abc"},
        {"tolvanefeedback://newSurvey?id=7", "new", "BugForm", 7, 0, ""},
        {"tolvanefeedback://continueSurvey?id=42", "continueSurvey", "FormResponse", 42, 0, ""},
        {"tolvanefeedback://continueSurvey?uuid=3", "continueSurvey", "FormResponse", 0, 0, ""},
        {"tolvanefeedback://newSurvey?id=7=8", "new", "BugForm", 0, 0, ""},     // skipped piece
        {"tolvanefeedback://newSurvey?id=7&id=9", "new", "BugForm", 9, 0, ""},  // later wins
        {"tolvanefeedback://newSurvey?id=seven", "new", "BugForm", 0, 0, ""},   // not a number
        {"tolvanefeedback://newSurvey?id=7x", "new", "BugForm", 0, 0, ""},
        {"tolvanefeedback://newSurvey?id=-3", "new", "BugForm", -3, 0, ""},
        {"tolvanefeedback://newSurvey?id=99999999999999999999", "new", "BugForm", 0, 0, ""},
        {"tolvanefeedback://new?bundleID=a%20b&projectID=", "new", "Project", 0, 0, "a%20b"},
        {"tolvanefeedback://delete?id=7", "delete", "", 0, 0, ""},
    };
    for (const auto& c : cases) {
        // Parsing does not depend on validation: "delete", which validateURL refuses, still yields
        // an action here, with no entity name and identifier 0.
        const auto action = QVKURLAction::actionWithURL(*url(c.address));
        EXPECT_EQ(action.action(), c.action) << c.address;
        EXPECT_EQ(action.entityName(), c.entityName) << c.address;
        EXPECT_EQ(action.entityID(), c.entityID) << c.address;
        EXPECT_EQ(action.projectID(), c.projectID) << c.address;
        EXPECT_EQ(action.bundleID(), c.bundleID) << c.address;
        EXPECT_EQ(action.currentBuild(), "") << c.address;
    }
}

TEST(URLActionParsing, QueryItemsSplitPlainlyAndRefuseOversizedQueries) {
    using Items = std::map<std::string, std::string>;
    EXPECT_EQ(QVKURLAction::queryItemsForURL(std::nullopt), Items{});
    // A piece counts only with exactly one "=": "c", "d", "e=2=3" and the empty piece between "&&"
    // are dropped. An empty value ("b=") or an empty key ("=c") is kept, and the second "a"
    // replaces 1 with 4.
    EXPECT_EQ(QVKURLAction::queryItemsForURL(url("tolvanefeedback://x?a=1&&b=&=c&d&e=2=3&a=4")),
              (Items{{"a", "4"}, {"b", ""}, {"", "c"}}));
    // The query is 3007 characters long. It is refused as a whole, so even the well-formed "id=7"
    // at its start does not come through.
    const std::string big = "tolvanefeedback://newSurvey?id=7&" + std::string(3000, 'q') + "=1";
    EXPECT_EQ(QVKURLAction::queryItemsForURL(url(big)), Items{});
}

TEST(URLActionParsing, DescriptionLeavesTheQueryOut) {
    const auto action =
        QVKURLAction::actionWithURL(*url("tolvanefeedback://new?projectID=12&secret=token123"));
    const std::string text = action.description();
    EXPECT_NE(text.find("URLAction: tolvanefeedback://new"), std::string::npos) << text;
    EXPECT_EQ(text.find("token123"), std::string::npos) << text;
    // Even the name of an expected key must be absent, so the description has to stop before the
    // query instead of hiding chosen values.
    EXPECT_EQ(text.find("projectID"), std::string::npos) << text;
}

TEST(URLActionBuilding, BuildsTheParsersAddresses) {
    const struct {
        std::string action;
        std::int64_t id;
        std::string expected;
    } cases[] = {
        {"continueSurvey", 42, "tolvanefeedback://continueSurvey?id=42"},
        {"newSurvey", 7, "tolvanefeedback://newSurvey?id=7"},
        {"new", 12, "tolvanefeedback://new?projectID=12"},
        {"delete", 1, ""},
        {"", 1, ""},
    };
    for (const auto& c : cases) {
        const std::string built = QVKURLAction::urlStringForAction(c.action, c.id);
        EXPECT_EQ(built, c.expected) << c.action;
        // An action the builder does not know gives an empty string, which has nothing to parse
        // back. The others make a round trip on the identifier only, because "newSurvey" comes
        // back as action "new".
        if (!built.empty()) {
            EXPECT_EQ(QVKURLAction::actionWithURL(*url(built)).entityID(), c.id) << built;
        }
    }
}

TEST(URLActionBuilding, MapsBundleIdentifiersThroughTheAppsResource) {
    // The main bundle is shared by the whole process and the mapping is read through it, so it
    // must be set before the look-ups below.
    orvo::Bundle::setMain(std::make_shared<orvo::Bundle>(VELMAR_APP_RESOURCES_DIR));
    EXPECT_EQ(QVKURLAction::mappingForBundleID("com.tolvane.marlowen.Velmar"), "velmar:app");
    EXPECT_EQ(QVKURLAction::mappingForBundleID("com.tolvane.unknown"), std::nullopt);
    // The text "com.tolvane." inside an identifier is not enough: this one starts with
    // "org.example" and gets the third-party mapping, whereas an unlisted one that starts with it
    // gets no value.
    EXPECT_EQ(QVKURLAction::mappingForBundleID("org.example.com.tolvane.x"), "vomex:3rdpartyapps");
    EXPECT_EQ(QVKURLAction::qvkBundleIdentifier(), "com.tolvane.marlowen.Velmar");
    EXPECT_TRUE(QVKURLAction::willOpenForApplication("org.example.any"));
    orvo::Bundle::setMain(std::make_shared<orvo::Bundle>("/nonexistent-bundle"));
    // With a bundle directory that does not exist the answer is an empty string, distinct from the
    // nullopt of an unlisted identifier.
    EXPECT_EQ(QVKURLAction::mappingForBundleID("com.tolvane.marlowen.Velmar"), "");
    // Clears the shared bundle so that later tests in this process do not inherit the nonexistent
    // one.
    orvo::Bundle::setMain(nullptr);
}

}  // namespace
