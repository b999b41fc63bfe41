// Fetches that read some attributes only: what such objects read from the store later, what they
// keep, and how saves, merges, refreshes and later fetches treat them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/notify/NotificationCenter.h"
#include "platform/store/tests/StoreTestModel.h"
#include "testing/support/ResultMatchers.h"

namespace orvo::store {
namespace {

using ::orvo::testing::IsOk;
using testing::StoreFixture;
using testing::textOf;

// Gives each test a store with one author, her profile and one book, saved through the writer
// context. Tests read it through contexts of their own, which start without these objects, and
// count the single-row reads that follow.
class PartialFetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto model = testing::makeModel();
        model->entity("Author")->indexAttribute("remoteID");
        coordinator = store.open(model);
        writer = store.mainContext(coordinator);
        auto ann = writer->insertObject("Author");
        ann->setValue("remoteID", 7);
        ann->setValue("name", "Ann");
        ann->setValue("rating", 4.5);
        ann->setValue("active", false);
        auto profile = writer->insertObject("Profile");
        profile->setValue("bio", "Writes");
        ann->setObject("profile", profile);
        auto dune = writer->insertObject("Book");
        dune->setValue("title", "Dune");
        dune->setValue("year", 1965);
        dune->setObject("author", ann);
        ASSERT_THAT(writer->save(), IsOk());
        annID = ann->objectID();
        // Counts the SELECTs that look up one row by its primary key, for any entity, so a
        // profile's row counts like an author's. It is installed after the save, which keeps the
        // set-up out of the count.
        coordinator->setStatementObserver([this](std::string_view sql) {
            if (sql.starts_with("SELECT") && sql.find("t0.pk = ?1") != std::string_view::npos) {
                ++rowReads;
            }
        });
    }
    // The observer captures the fixture, so it is taken off before the fixture is destroyed.
    void TearDown() override { coordinator->setStatementObserver(nullptr); }

    std::shared_ptr<ManagedObject> fetchOne(ObjectContext& context, const char* entity,
                                            std::vector<std::string> properties) {
        FetchRequest request(entity);
        request.propertiesToFetch = std::move(properties);
        auto found = context.fetch(request);
        EXPECT_TRUE(found.ok() && found->size() == 1u);
        // A failed or empty fetch yields null after the failure is recorded, so a caller that goes
        // on to use the object should check it first.
        return found.ok() && !found->empty() ? found->front() : nullptr;
    }
    // The author as the store holds it, read by a context of its own.
    std::shared_ptr<ManagedObject> stored() {
        // The context is kept in a member because an object loses its context when that goes.
        // Another call replaces it, so an object from an earlier call should not be read further.
        reader = store.mainContext(coordinator);
        return reader->existingObject(annID).value();
    }

    StoreFixture store;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::shared_ptr<ObjectContext> writer;
    std::shared_ptr<ObjectContext> reader;
    ObjectID annID;
    int rowReads = 0;
};

TEST_F(PartialFetchTest, AnObjectReadsItsRowOnlyForAnAttributeItWasNotGiven) {
    auto context = store.mainContext(coordinator);
    auto ann = fetchOne(*context, "Author", {"remoteID"});
    ASSERT_TRUE(ann);
    // Holding a few attributes does not make the object loaded: it stays a fault until the rest of
    // its row has been read.
    EXPECT_TRUE(ann->isFault());
    EXPECT_EQ(ann->value("remoteID"), Value(7));
    ann->setValue("name", "Bea");
    ann->setValue("active", true);
    // The relationship came with the partial fetch although it was not asked for; reading the
    // profile's text is what costs the one read.
    ASSERT_TRUE(ann->object("profile"));
    EXPECT_EQ(textOf(ann->object("profile")->value("bio")), "Writes");
    EXPECT_EQ(rowReads, 1) << "only the profile's row: reads of what was fetched, and writes, "
                              "need no read";

    // Another context changes a value this one never read: the read that follows sees it, and
    // the save does not write it back.
    auto other = writer->existingObject(annID).value();
    other->setValue("rating", 3.0);
    other->setValue("name", "Cy");
    ASSERT_THAT(writer->save(), IsOk());
    // The rating was not fetched, so this reads the row, the second read, and loads all that was
    // lacking. It finds 3.0, as the writer has saved by now, while the stored name "Cy" does not
    // replace the unsaved "Bea".
    EXPECT_EQ(ann->value("rating"), Value(3.0));
    EXPECT_EQ(rowReads, 2);
    EXPECT_FALSE(ann->isFault());
    EXPECT_EQ(textOf(ann->value("name")), "Bea") << "a written value stays";
    EXPECT_EQ(ann->value("active"), Value(true));
    EXPECT_EQ(ann->value("pendingDeletion"), Value(false)) << "a transient value's default";

    ASSERT_THAT(context->save(), IsOk());
    auto saved = stored();
    EXPECT_EQ(textOf(saved->value("name")), "Bea");
    EXPECT_EQ(saved->value("active"), Value(true));
    EXPECT_EQ(saved->value("rating"), Value(3.0));
}

TEST_F(PartialFetchTest, WrittenFieldsAreSavedAndTheOthersReadAfterTheSave) {
    auto context = store.mainContext(coordinator);
    auto ann = fetchOne(*context, "Author", {"remoteID"});
    ann->setValue("name", "Bea");
    ASSERT_THAT(context->save(), IsOk());
    // Saving a partly loaded object must not load it first; what it lacks is neither needed nor
    // written.
    EXPECT_EQ(rowReads, 0);
    EXPECT_EQ(textOf(ann->value("name")), "Bea") << "saved, and still held";
    EXPECT_EQ(rowReads, 0);
    // The first attribute the object does not hold, so its row is read now, after the save.
    EXPECT_EQ(ann->value("rating"), Value(4.5));
    EXPECT_EQ(textOf(stored()->value("name")), "Bea");
    EXPECT_EQ(stored()->value("rating"), Value(4.5));
}

TEST_F(PartialFetchTest, AToOneIsHeldAndWrittenWithItsInverseWithoutAReadOfTheRow) {
    auto context = store.mainContext(coordinator);
    auto dune = fetchOne(*context, "Book", {"title"});
    auto ann = context->existingObject(annID).value();
    auto bea = context->insertObject("Author");
    // Discards any read made while looking up the author, so the zero below speaks for the
    // relationship alone.
    rowReads = 0;
    EXPECT_EQ(dune->object("author"), ann);
    dune->setObject("author", bea);
    EXPECT_EQ(rowReads, 0);
    // Setting the book's author moves the book between both inverse sides at once: it leaves the
    // old author's list and joins the new one's, before any save.
    EXPECT_TRUE(ann->objects("books").empty());
    EXPECT_EQ(bea->objects("books").size(), 1u);
    // Writing the relationship has not loaded the book, so the year that follows still has to be
    // read from the store.
    EXPECT_TRUE(dune->isFault());
    EXPECT_EQ(dune->value("year"), Value(1965));
    ASSERT_THAT(context->save(), IsOk());
    EXPECT_TRUE(stored()->objects("books").empty());
}

// A merge or a refresh with merging refreshes what a partly loaded object holds, with notices for
// what changed, and gives it the rest of its row silently; its own writes stay.
TEST_F(PartialFetchTest, AMergeRefreshesWhatTheObjectHoldsAndGivesItTheRest) {
    struct Case {
        const char* name;
        bool byNotification;
    };
    // Both routes must give the same outcome: a merge set off by the writer's save, or an explicit
    // refresh after it.
    for (const Case& c : {Case{"merge of a save", true}, Case{"refresh", false}}) {
        SCOPED_TRACE(c.name);
        auto context = store.mainContext(coordinator);
        ObserverToken token = NotificationCenter::defaultCenter()->addObserver(
            kObjectContextDidSaveNotification, writer, nullptr, [&](const Notification& n) {
                if (c.byNotification) {
                    context->mergeChangesFromContextDidSave(n);
                }
            });
        auto ann = fetchOne(*context, "Author", {"remoteID", "name"});
        ann->setValue("active", true);
        std::vector<std::string> heard;
        // The three keys stand for three situations: the name was fetched, the rating was not, and
        // active was written here without being saved.
        for (const char* key : {"name", "rating", "active"}) {
            ann->addObserver(key,
                             [&](ManagedObject&, const std::string& k) { heard.push_back(k); });
        }
        auto other = writer->existingObject(annID).value();
        // The name differs between the passes because the store keeps the first pass's value;
        // writing it again would leave nothing to notice.
        const std::string name = std::string("Ann of ") + c.name;
        other->setValue("name", name);
        other->setValue("rating", 1.0);
        other->setValue("active", false);
        ASSERT_THAT(writer->save(), IsOk());
        if (!c.byNotification) {
            context->refresh(ann, true);
        }
        // Only the name is announced. The rating changed in the store too, but the object had no
        // earlier value to compare with, and active keeps the local true over the stored false.
        EXPECT_EQ(heard, std::vector<std::string>{"name"});
        // Taken after the merge or refresh, so that the unchanged count proves the reads in
        // between found everything already held.
        const int reads = rowReads;
        EXPECT_FALSE(ann->isFault());
        EXPECT_EQ(textOf(ann->value("name")), name);
        EXPECT_EQ(ann->value("rating"), Value(1.0));
        EXPECT_EQ(ann->value("active"), Value(true)) << "its own write";
        EXPECT_EQ(rowReads, reads) << "the merge read the row";
    }
}

// A later fetch fills in what an object not loaded lacks and keeps what it holds: values written
// to a partly loaded object, and values written to a fault while a read of its row failed.
TEST_F(PartialFetchTest, ALaterFetchKeepsWhatAnObjectNotLoadedHolds) {
    struct Case {
        const char* name;
        bool partly;
    };
    for (const Case& c : {Case{"partly loaded", true}, Case{"fault after a failed read", false}}) {
        SCOPED_TRACE(c.name);
        auto context = store.mainContext(coordinator);
        FetchRequest first("Book");
        if (c.partly) {
            first.propertiesToFetch = {"year"};
        } else {
            first.includesPropertyValues = false;
            // The fetch that follows must still succeed; the failure is meant for the row read
            // that writing the title to the fault sets off.
            coordinator->failNthRead(1);
        }
        auto found = context->fetch(first);
        ASSERT_TRUE(found.ok() && found->size() == 1u);
        auto dune = found->front();
        // The title differs between the passes, since the first one saves its title and the second
        // must not be satisfied by that stored value.
        const std::string title = std::string("Dune, ") + c.name;
        dune->setValue("title", title);
        found = context->fetch(FetchRequest("Book"));
        ASSERT_TRUE(found.ok() && found->size() == 1u);
        // A context has one object per row, so the second fetch returns the same one and fills it
        // in: the year comes from the store, the title stays as written.
        EXPECT_EQ(found->front(), dune);
        EXPECT_FALSE(dune->isFault());
        const int reads = rowReads;
        EXPECT_EQ(textOf(dune->value("title")), title);
        EXPECT_EQ(dune->value("year"), Value(1965));
        EXPECT_EQ(rowReads, reads);
        // An object's accessors cannot return an error, so the failed read surfaces in the next
        // save(). That save reports it, and the one after it writes the title.
        if (!c.partly) {
            EXPECT_THAT(context->save(), ::testing::Not(IsOk()))
                << "the failed read is reported first";
        }
        ASSERT_THAT(context->save(), IsOk());
        reader = store.mainContext(coordinator);
        found = reader->fetch(FetchRequest("Book"));
        ASSERT_TRUE(found.ok() && found->size() == 1u);
        EXPECT_EQ(textOf(found->front()->value("title")), title);
    }
}

// Changed objects that were partly fetched are found by the fetches that match their current
// values: by identifier (through the unsaved objects' index) and by values they were not given.
TEST_F(PartialFetchTest, ChangedObjectsAreFoundByTheFetchesThatMatchTheirCurrentValues) {
    auto context = store.mainContext(coordinator);
    // Neither the identifier nor the rating was fetched for her, and the new name is not saved, so
    // a match has to join the stored row with the unsaved write.
    auto ann = fetchOne(*context, "Author", {"name"});
    ann->setValue("name", "Bea");
    auto dune = fetchOne(*context, "Book", {"title"});
    dune->setValue("title", "Dune Messiah");
    struct Case {
        const char* entity;
        Predicate predicate;
        ObjectList expected;
    };
    // The store still says "Ann" and "Dune". Asking for those names must find nothing, although
    // the rows match, while "Bea" together with the stored rating 4.5 must find the author.
    const std::vector<Case> cases = {
        {"Author", key("remoteID") == 7, {ann}},
        {"Author", key("remoteID").in(Array{Value(7), Value(8)}), {ann}},
        {"Author", key("rating") == 4.5 && key("name") == "Bea", {ann}},
        {"Author", key("name") == "Ann", {}},
        {"Book", key("year") == 1965 && key("title") == "Dune Messiah", {dune}},
        {"Book", key("title") == "Dune", {}},
    };
    // The cases share one context and run in order, so a later one may meet an object that an
    // earlier fetch has already filled in.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        auto found = context->fetch(FetchRequest(cases[i].entity, cases[i].predicate));
        ASSERT_THAT(found, IsOk());
        EXPECT_EQ(*found, cases[i].expected);
    }
}

TEST(PartialFetchDeathTest, ANameThatIsNotAnAttributeIsAFault) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StoreFixture store;
    auto context = store.mainContext(store.open());
    FetchRequest request("Book");
    // The title is a proper attribute; "author" is a relationship of the book, and it is the name
    // the fault message must give.
    request.propertiesToFetch = {"title", "author"};
    EXPECT_DEATH((void)context->fetch(request), "no attribute \"author\" to fetch");
}

}  // namespace
}  // namespace orvo::store
