/*
 * Checks how announcements are imported from portal JSON, what they show in the mailbox, and how
 * their bodies become full HTML pages. The fixture imports JSON into a store that lasts one test;
 * importing the same id again updates the object already held, so tests keep one pointer and watch
 * it change. The app's resources are the main bundle meanwhile, since the page around a body comes
 * from there. The template tests call render() and load() directly, without a store.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/entities/QVKAnnouncement.h"
#include "model/entities/QVKAnnouncementTemplate.h"
#include "model/entities/QVKManagedFeedbackObject.h"
#include "model/import/QVKJSON.h"
#include "model/tests/AppBundle.h"
#include "model/tests/FeedbackStoreFixture.h"
#include "model/tests/PortalFixture.h"
#include "platform/core/Clock.h"
#include "platform/core/StringFormat.h"

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class Announcements : public ::testing::Test {
protected:
    std::shared_ptr<QVKAnnouncement> import(const std::string& json) {
        auto announcement = QVKManagedFeedbackObject::importFromJSONObject<QVKAnnouncement>(
            PortalFixture::parse(json), store.context());
        // A fatal ASSERT can only be used in a function returning void, so a null result is
        // reported here and still returned.
        EXPECT_NE(announcement, nullptr) << json;
        return announcement;
    }

    FeedbackStore store;
    AppBundle bundle;
};

TEST_F(Announcements, UnreadIsTheOppositeOfTheAcknowledgement) {
    struct Case {
        const char* acknowledged;  // nullptr: the key is absent
        bool unread;
    };
    // The rows share id 1, so each overwrites the one before. The "0" row leaves the announcement
    // unread, and the null row after it must turn that back to read.
    const Case cases[] = {{"true", false}, {"false", true}, {"1", false},
                          {"0", true},     {"null", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.acknowledged != nullptr ? c.acknowledged : "absent");
        auto announcement =
            import(c.acknowledged != nullptr
                       ? orvo::formatString(R"({"id": 1, "acknowledged?": %s})", c.acknowledged)
                       : std::string(R"({"id": 1})"));
        EXPECT_EQ(announcement->unread(), c.unread);
    }
}

TEST_F(Announcements, CreationDate) {
    // The virtual time is 2022-04-15 05:20:00 UTC, so an import stamp can be told from the
    // portal's 05:10:00, which is 600 seconds less.
    orvo::Clock::useVirtual(orvo::Date(1'650'000'000.0));
    struct Case {
        const char* members;
        std::optional<orvo::Date> createdAt;
    };
    // An absent or null date is stamped with the import time, while a text that does not parse,
    // here one with fractional seconds, leaves no date at all.
    const Case cases[] = {
        {R"("created_at": "2022-04-15T05:10:00Z")", orvo::Date(1'649'999'400.0)},
        {R"("title": "absent")", orvo::Date(1'650'000'000.0)},
        {R"("created_at": null)", orvo::Date(1'650'000'000.0)},
        {R"("created_at": "2022-04-15T05:20:00.000Z")", std::nullopt},
    };
    std::int64_t id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        // Ids run from 21, one per row, so no row meets a stamp left by another.
        const std::string json = orvo::formatString(R"({"id": %lld, )", ++id) + c.members + "}";
        auto announcement = import(json);
        EXPECT_EQ(announcement->createdAt(), c.createdAt);
        EXPECT_EQ(announcement->mailboxSortDate(), c.createdAt);
        orvo::Clock::useVirtual(orvo::Date(1'650'003'600.0));  // the next refresh, an hour on
        EXPECT_EQ(import(json)->createdAt(), c.createdAt) << "stamped once, not at each import";
        orvo::Clock::useVirtual(orvo::Date(1'650'000'000.0));
    }
}

TEST_F(Announcements, FieldsAndMailboxValues) {
    auto announcement = import(R"({"id": 3, "title": "Seed 4 is out", "body": "<p>Hello</p>",
                                   "type": "news", "acknowledged?": false})");
    announcement->setSoftDeleted(true);
    import(R"({"id": 3, "title": "Seed 4 is out", "body": "<p>Hello</p>", "type": "news",
               "acknowledged?": false})");
    EXPECT_FALSE(announcement->softDeleted()) << "every import clears it";
    EXPECT_EQ(announcement->ID(), 3);
    EXPECT_EQ(announcement->type(), "news");
    EXPECT_EQ(announcement->mailboxKind(), "Announcement");
    EXPECT_TRUE(announcement->shouldAppearInInbox());
    EXPECT_FALSE(announcement->shouldAppearInDrafts());
    EXPECT_FALSE(announcement->shouldAppearInSent());
    EXPECT_EQ(announcement->searchText(), "");
    EXPECT_TRUE(announcement->unread());
    EXPECT_EQ(announcement->itemTitle(), "Seed 4 is out");
    EXPECT_EQ(announcement->itemSubtitle(), "Announcement");
    EXPECT_EQ(announcement->htmlToRender(), "<p>Hello</p>");
    EXPECT_EQ(announcement->detailItemBugForm(), nullptr);
    EXPECT_EQ(announcement->detailItemFormResponse(), nullptr);

    import(R"({"id": 3, "title": "", "body": null, "type": null})");
    EXPECT_EQ(announcement->itemTitle(), "Announcement") << "an empty title shows the kind";
    EXPECT_EQ(announcement->htmlToRender(), std::nullopt);
    EXPECT_EQ(announcement->type(), std::nullopt);
    import(R"({"id": 3, "title": null})");
    // A null title shows as an empty text, unlike the empty title above, which falls back to the
    // kind.
    EXPECT_EQ(announcement->itemTitle(), "");
}

TEST_F(Announcements, SearchURLIsMadeOnce) {
    auto announcement = import(R"({"id": 4})");
    const orvo::Url url = announcement->searchURL();
    const std::string uri = announcement->objectID().uriRepresentation();
    // The store chooses the object's identifier, so the expected URL is built from the last path
    // component of its URI.
    EXPECT_EQ(url.absoluteString(), "qvkobj://Announcement/" + uri.substr(uri.rfind('/') + 1));
    EXPECT_EQ(announcement->searchURL(), url);
}

TEST_F(Announcements, MailboxSortDateFollowsTheCreationDate) {
    auto announcement = import(R"({"id": 5})");
    std::vector<std::string> told;
    // The observers are added after the import, so only the two setters below are recorded. The
    // exact list also shows that neither setter reports the other key or reports twice.
    announcement->addObserver("mailboxSortDate",
                              [&](auto&, const std::string& key) { told.push_back(key); });
    announcement->addObserver("searchText",
                              [&](auto&, const std::string& key) { told.push_back(key); });
    announcement->setCreatedAt(orvo::Date(1.0));
    announcement->setBody("text");
    EXPECT_EQ(told, (std::vector<std::string>{"mailboxSortDate", "searchText"}));
}

TEST_F(Announcements, FullHTMLWrapsTheBodyInTheAppPage) {
    auto announcement = import(
        R"({"id": 6, "body": "<p>See <a href=\"https://x.test\" target=\"_blank\">this</a></p>"})");
    const auto html = announcement->fullHTMLContent();
    ASSERT_TRUE(html);
    // Only the target attribute is cut out; the blank before it stays, which is why a space
    // precedes the closing bracket.
    EXPECT_TRUE(contains(*html, R"(<p>See <a href="https://x.test" >this</a></p>)")) << *html;
    EXPECT_FALSE(contains(*html, "{{ANNOUNCEMENT_CONTENT}}"));
    EXPECT_FALSE(contains(*html, "target=\"_blank\""));
    EXPECT_TRUE(contains(*html, "<html>"));
    EXPECT_EQ(announcement->cachedFullHTMLContent(), html);

    // The cache stands until it is empty.
    announcement->setBody("<p>Changed</p>");
    EXPECT_EQ(announcement->fullHTMLContent(), html);
    announcement->setCachedFullHTMLContent("");
    EXPECT_TRUE(contains(announcement->fullHTMLContent().value_or(""), "<p>Changed</p>"));

    // A body that is a whole page is returned unwrapped, and the upper-case tag shows that the
    // match ignores case.
    auto page = import(R"({"id": 7, "body": "<HTML><body>Own page</body></HTML>"})");
    EXPECT_EQ(page->fullHTMLContent(), "<HTML><body>Own page</body></HTML>");

    auto empty = import(R"({"id": 8})");
    EXPECT_EQ(empty->fullHTMLContent(), std::nullopt);
    EXPECT_EQ(empty->cachedFullHTMLContent(), std::nullopt);
}

TEST(AnnouncementTemplate, Render) {
    struct Case {
        const char* page;
        const char* body;
        const char* html;
    };
    // The body goes in at each placeholder, and the result is not searched again, so a body that
    // is itself a placeholder stays as text. Target attributes go from page and body alike; in the
    // second row the blanks on both sides of the body's attribute remain. A body opening with an
    // html tag replaces the page and keeps its targets. The tag name must end there: a blank, a
    // line break or a bracket will do, but "<htmlish>" is ordinary content.
    const Case cases[] = {
        {"<html>{{ANNOUNCEMENT_CONTENT}}|{{ANNOUNCEMENT_CONTENT}}</html>", "b", "<html>b|b</html>"},
        {"<html><a target=\"_blank\">x</a>{{ANNOUNCEMENT_CONTENT}}</html>",
         "<a target=\"_blank\" href=\"y\">y</a>", "<html><a >x</a><a  href=\"y\">y</a></html>"},
        {"", "<p>body</p>", ""},
        {"no placeholder", "<p>body</p>", "no placeholder"},
        {"<html>{{ANNOUNCEMENT_CONTENT}}</html>", "<Html><a target=\"_blank\">z</a></Html>",
         "<Html><a target=\"_blank\">z</a></Html>"},
        {"<html>{{ANNOUNCEMENT_CONTENT}}</html>", "{{ANNOUNCEMENT_CONTENT}}",
         "<html>{{ANNOUNCEMENT_CONTENT}}</html>"},
        {"<html>{{ANNOUNCEMENT_CONTENT}}</html>", "<html lang=\"en\"><p>own</p></html>",
         "<html lang=\"en\"><p>own</p></html>"},
        {"<html>{{ANNOUNCEMENT_CONTENT}}</html>", "<HTML\n><p>own</p></HTML>",
         "<HTML\n><p>own</p></HTML>"},
        {"<html>{{ANNOUNCEMENT_CONTENT}}</html>", "<htmlish>", "<html><htmlish></html>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(QVKAnnouncementTemplate::render(c.page, c.body), c.html);
    }
}

TEST(AnnouncementTemplate, MissingResourceGivesTheEmptyPage) {
    // The main bundle has to be consulted again by the second load(): had the empty page from here
    // been kept, the check after the real bundle is installed would fail.
    orvo::Bundle::setMain(std::make_shared<orvo::Bundle>("/nonexistent/bundle"));
    EXPECT_EQ(QVKAnnouncementTemplate::load(), "");
    orvo::Bundle::setMain(nullptr);
    AppBundle bundle;
    EXPECT_TRUE(contains(QVKAnnouncementTemplate::load(), "{{ANNOUNCEMENT_CONTENT}}"));
}

TEST_F(Announcements, MarkingReadHereIsAProgrammingFault) {
    auto announcement = import(R"({"id": 9})");
    // The statement runs in a child process whose standard error must match the text, so the abort
    // does not end the test run.
    EXPECT_DEATH(announcement->markReadWithCompletionHandler([](auto) {}),
                 "Not implemented on Orvo");
}

}  // namespace
