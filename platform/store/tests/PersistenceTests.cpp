/*
 * Tests the object store from insertion to file and back: graphs, row ids, attribute kinds,
 * faults, injected failures, indexes and the files on disk. A typical test saves through one
 * context and checks through another, because a context keeps its own live objects and only a
 * second one shows what was stored. Some tests call store.open() again to read the same file anew;
 * others let several contexts share one coordinator. Failures are armed on the coordinator right
 * before the call meant to meet them, since the count starts at the arming.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/store/PendingIndex.h"
#include "platform/store/StoreError.h"
#include "platform/store/tests/StoreTestModel.h"
#include "testing/support/ResultMatchers.h"

namespace orvo::store {
namespace {

using ::orvo::testing::IsOk;
using testing::Book;
using testing::makeModel;
using testing::StoreFixture;
using testing::textOf;

// Keeps the order of `objects`, so callers can check sorting and ordered relationships with one
// comparison. Authors have no title; tests on them pass "name" as the key.
std::vector<std::string> titles(const ObjectList& objects, const char* key = "title") {
    std::vector<std::string> out;
    for (const auto& object : objects) {
        out.push_back(textOf(object->value(key)));
    }
    return out;
}

// GoogleTest builds a new fixture object for each test, so `store` is not shared between tests.
// Within one test, repeated open() calls work on the same file, which is what lets a test reopen
// what it saved.
class PersistenceTest : public ::testing::Test {
protected:
    StoreFixture store;
};

// Relationships are set from one side only: the book's author, the book's chapters and the
// profile's author. The reopened graph is then also read from the other side, so the test covers
// the inverses as well as the stored values.
TEST_F(PersistenceTest, AGraphSavedAndReopenedComesBackWithItsOrder) {
    // Only this string outlives the block. The second half must find the author through the file,
    // with no object or context left over from the first.
    std::string authorURI;
    {
        auto context = store.mainContext(store.open());
        auto author = context->insertObject("Author");
        author->setValue("name", "Ann");
        auto book = std::dynamic_pointer_cast<Book>(context->insertObject("Book"));
        book->setTitle("Dune");
        book->setAuthor(author);
        ObjectList chapters;
        for (const char* title : {"Sand", "Spice", "Water"}) {
            chapters.push_back(context->insertObject("Chapter"));
            chapters.back()->setValue("title", title);
        }
        // chapters[2] is listed twice on purpose. A repeated object keeps its first place and the
        // later one is dropped, so {Water, Sand, Spice, Water} reads back as Water, Sand, Spice.
        book->setOrderedObjects("chapters", {chapters[2], chapters[0], chapters[1], chapters[2]});
        auto profile = context->insertObject("Profile");
        profile->setObject("author", author);
        // Taken before the save, so the lookup below also proves that saving did not change the
        // URI.
        authorURI = author->objectID().uriRepresentation();
        ASSERT_THAT(context->save(), IsOk());
        EXPECT_FALSE(context->hasChanges());
    }
    auto coordinator = store.open();
    auto context = store.mainContext(coordinator);
    // This coordinator did not see the insertion; it has to resolve the URI from the text and the
    // opened store alone.
    auto id = coordinator->objectIDForURI(authorURI);
    ASSERT_TRUE(id);
    auto author = context->existingObject(*id).value();
    ASSERT_TRUE(author);
    EXPECT_EQ(author->objectID().uriRepresentation(), authorURI);
    EXPECT_EQ(textOf(author->value("name")), "Ann");
    // Must stop the test when the set is empty, because the next line dereferences begin().
    ASSERT_EQ(author->objects("books").size(), 1u);
    auto book = std::dynamic_pointer_cast<Book>(*author->objects("books").begin());
    ASSERT_TRUE(book);
    EXPECT_EQ(book->title(), "Dune");
    // Compares pointers, not values: within one context, reaching a row through a relationship
    // gives the same object as looking it up by id.
    EXPECT_EQ(book->author(), author);
    EXPECT_EQ(titles(book->orderedObjects("chapters")),
              (std::vector<std::string>{"Water", "Sand", "Spice"}));
    EXPECT_EQ(book->orderedObjects("chapters")[0]->object("book"), book);
    EXPECT_EQ(author->object("profile")->object("author"), author);
}

TEST_F(PersistenceTest, ObjectURIsAreFinalFromInsertion) {
    std::string uri;
    {
        auto context = store.mainContext(store.open());
        auto author = context->insertObject("Author");
        uri = author->objectID().uriRepresentation();
        EXPECT_TRUE(uri.starts_with("x-orvo-store://"));
        // The last part of the URI is "p" and the row id, for example "/Author/p12" for row 12.
        // The id is therefore already assigned at insertion, before anything is written.
        EXPECT_TRUE(uri.ends_with("/Author/p" + std::to_string(author->objectID().rowID())));
        ASSERT_THAT(context->save(), IsOk());
        EXPECT_EQ(author->objectID().uriRepresentation(), uri);
    }
    auto context = store.mainContext(store.open());
    auto authors = context->fetch(FetchRequest{"Author"});
    ASSERT_THAT(authors, IsOk());
    ASSERT_EQ(authors->size(), 1u);
    EXPECT_EQ(authors->front()->objectID().uriRepresentation(), uri);
}

TEST_F(PersistenceTest, RowIDsAreNotReusedAfterReopening) {
    std::int64_t first = 0;
    {
        auto context = store.mainContext(store.open());
        first = context->insertObject("Tag")->objectID().rowID();
        ASSERT_THAT(context->save(), IsOk());
    }
    auto context = store.mainContext(store.open());
    // Greater, not merely different: the reopened store goes on above the ids already given out.
    EXPECT_GT(context->insertObject("Tag")->objectID().rowID(), first);
}

// Row ids come in blocks that grow with use: across blocks and reopenings they stay distinct.
TEST_F(PersistenceTest, RowIDsStayDistinctAcrossGrowingBlocksAndReopening) {
    std::vector<std::int64_t> rows;
    // Each round opens the store again, so the second 900 ids must continue after the first 900
    // even though the coordinator is a new one.
    for (int round = 0; round < 2; ++round) {
        auto context = store.mainContext(store.open());
        for (int i = 0; i < 900; ++i) {  // more than the first two blocks together
            rows.push_back(context->insertObject("Tag")->objectID().rowID());
        }
        ASSERT_THAT(context->save(), IsOk());
    }
    std::vector<std::int64_t> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    // Sorting puts equal ids side by side, so adjacent_find returns end() exactly when all 1800
    // are distinct.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a row id twice";
    // `rows` holds the ids in the order they were given, so equality with the sorted copy means no
    // later id was smaller than an earlier one, across the reopening too.
    EXPECT_EQ(sorted, rows) << "ids given in ascending order";
}

// `written` and `read` are separate because the attribute's type decides what is kept: a value of
// another numeric kind is converted, so what comes back may differ from what was set.
struct AttributeCase {
    const char* key;
    Value written;
    Value read;
};

// A parameterized suite needs TestWithParam as its base, so it holds its own StoreFixture instead
// of deriving from PersistenceTest.
class AttributeRoundTripTest : public ::testing::TestWithParam<AttributeCase> {
protected:
    StoreFixture store;
};

TEST_P(AttributeRoundTripTest, ReadsBackWhatWasSaved) {
    {
        auto context = store.mainContext(store.open());
        context->insertObject("Author")->setValue(GetParam().key, GetParam().written);
        ASSERT_THAT(context->save(), IsOk());
    }
    // A newly opened store and context, so the value compared comes from the file and not from the
    // object it was set on.
    auto context = store.mainContext(store.open());
    auto authors = context->fetch(FetchRequest{"Author"});
    ASSERT_TRUE(authors.ok() && authors->size() == 1u);
    EXPECT_EQ(authors->front()->value(GetParam().key), GetParam().read);
}

// Pairs that differ show the conversions: 7.9 becomes 7 and true becomes 1 in an integer
// attribute, 2 becomes true in a boolean one, 3 becomes 3.0 in a floating one. -9007199254740993
// is one step beyond 2^53 in size, so a detour through a double would change it. The date is
// negative and has a fraction, which catches an unsigned or whole-second column. Empty text, empty
// data and null are listed as separate cases because each has to come back as itself.
INSTANTIATE_TEST_SUITE_P(
    Kinds, AttributeRoundTripTest,
    ::testing::Values(
        AttributeCase{"remoteID", Value(std::int64_t{-9'007'199'254'740'993}),
                      Value(std::int64_t{-9'007'199'254'740'993})},
        AttributeCase{"remoteID", Value(std::numeric_limits<std::int64_t>::max()),
                      Value(std::numeric_limits<std::int64_t>::max())},
        AttributeCase{"remoteID", Value(7.9), Value(7)},
        AttributeCase{"remoteID", Value(true), Value(1)},
        AttributeCase{"active", Value(false), Value(false)},
        AttributeCase{"active", Value(2), Value(true)},
        AttributeCase{"rating", Value(4.25), Value(4.25)},
        AttributeCase{"rating", Value(3), Value(3.0)},
        AttributeCase{"name", Value("O'Brien \"quoted\" ☃"), Value("O'Brien \"quoted\" ☃")},
        AttributeCase{"name", Value(""), Value("")}, AttributeCase{"name", Value(), Value()},
        AttributeCase{"born", Value(Date(-86400.5)), Value(Date(-86400.5))},
        AttributeCase{"portrait", Value(Data{0, 1, 255}), Value(Data{0, 1, 255})},
        AttributeCase{"portrait", Value(Data{}), Value(Data{})},
        AttributeCase{"website", Value("https://example.com/a?b=c"),
                      Value("https://example.com/a?b=c")},
        AttributeCase{"extras",
                      Value(Array{Value(1), Value("two"), Value(), Value(Dictionary{{"k", 3.5}})}),
                      Value(Array{Value(1), Value("two"), Value(), Value(Dictionary{{"k", 3.5}})})},
        AttributeCase{"extras", Value("plain"), Value("plain")}));

// Nothing is saved here: the defaults are in place as soon as the object is inserted. An attribute
// without a default, such as name, starts as null.
TEST_F(PersistenceTest, NewObjectsTakeTheDefaultValues) {
    auto context = store.mainContext(store.open());
    auto author = context->insertObject("Author");
    EXPECT_EQ(author->value("active"), Value(true));
    EXPECT_EQ(author->value("remoteID"), Value(0));
    EXPECT_TRUE(author->value("name").isNull());
    EXPECT_TRUE(author->isInserted());
}

TEST_F(PersistenceTest, TransientValuesAreNotStoredAndResetOnFetch) {
    auto coordinator = store.open();
    auto context = store.mainContext(coordinator);
    auto author = context->insertObject("Author");
    author->setValue("pendingDeletion", true);
    ASSERT_THAT(context->save(), IsOk());
    EXPECT_EQ(author->value("pendingDeletion"), Value(true));  // kept on the live object

    // A second context on the same coordinator has no live copy of the author, so it gets the
    // default where the first context still shows true.
    auto other = store.mainContext(coordinator);
    auto fetched = other->fetch(FetchRequest{"Author"});
    ASSERT_TRUE(fetched.ok() && fetched->size() == 1u);
    EXPECT_EQ(fetched->front()->value("pendingDeletion"), Value(false));

    // Turning the object into a fault drops its values. The read below loads it again from the
    // store, which never held the transient value, so the default false comes back.
    context->refresh(author, false);
    EXPECT_TRUE(author->isFault());
    EXPECT_EQ(author->value("pendingDeletion"), Value(false));
}

TEST_F(PersistenceTest, FetchesWithoutValuesReturnFaultsThatLoadOnAccess) {
    auto coordinator = store.open();
    {
        auto context = store.mainContext(coordinator);
        context->insertObject("Author")->setValue("name", "Ann");
        ASSERT_THAT(context->save(), IsOk());
    }
    auto context = store.mainContext(coordinator);
    FetchRequest request("Author");
    // The fetch then returns matching objects without filling them in; their values are loaded at
    // the first access.
    request.includesPropertyValues = false;
    auto authors = context->fetch(request);
    ASSERT_TRUE(authors.ok() && authors->size() == 1u);
    EXPECT_TRUE(authors->front()->isFault());
    // The order of these three checks matters: this read is what fills the fault, so isFault() is
    // true before it and false after it.
    EXPECT_EQ(textOf(authors->front()->value("name")), "Ann");
    EXPECT_FALSE(authors->front()->isFault());
}

TEST(PersistenceDeathTest, AValueOfTheWrongKindIsAFault) {
    // In this style the child process runs the test binary again up to the death statement, rather
    // than continuing from a fork. That is the right choice when the process may already have
    // threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StoreFixture store;
    auto context = store.mainContext(store.open());
    auto author = context->insertObject("Author");
    // The second argument is a pattern matched against what the dying process writes to stderr, so
    // the message has to name the entity and attribute, not just end the process.
    EXPECT_DEATH(author->setValue("name", 5), "wrong kind for Author.name");
    EXPECT_DEATH(author->setObject("profile", context->insertObject("Tag")), "holds Profile");
}

// The texts contain what SQL would otherwise interpret: quotes that end a literal, "--" that
// starts a comment, the LIKE wildcards % and _, and "?1", which is the form of a numbered
// parameter.
TEST_F(PersistenceTest, HostileTextsAreStoredAndMatchedLiterally) {
    const std::vector<std::string> hostile{"'; DROP TABLE \"e_Book\"; --", "Robert'); --",
                                           "100% _true_", "a\"b", "?1"};
    auto coordinator = store.open();
    {
        auto context = store.mainContext(coordinator);
        for (const std::string& text : hostile) {
            context->insertObject("Book")->setValue("title", text);
        }
        ASSERT_THAT(context->save(), IsOk());
    }
    auto context = store.mainContext(coordinator);
    for (const std::string& text : hostile) {
        auto matches = context->fetch(FetchRequest{"Book", key("title") == text});
        ASSERT_TRUE(matches);
        EXPECT_EQ(titles(*matches), std::vector<std::string>{text});
        // None of the texts is a prefix of another, so a prefix match on the whole text must also
        // find exactly one book.
        auto prefixed = context->fetch(FetchRequest{"Book", key("title").beginsWith(text)});
        EXPECT_EQ(titles(*prefixed), std::vector<std::string>{text});
    }
    // A count equal to the number of texts shows that the table still exists and that each text
    // made one row.
    EXPECT_EQ(context->count(FetchRequest{"Book"}), hostile.size());
}

// The failing save holds an insertion and an update together, so a save that wrote just one of
// them would be noticed.
TEST_F(PersistenceTest, AFailedSaveWritesNothingAndKeepsTheChanges) {
    auto coordinator = store.open();
    auto context = store.mainContext(coordinator);
    auto kept = context->insertObject("Author");
    kept->setValue("name", "Kept");
    ASSERT_THAT(context->save(), IsOk());

    auto added = context->insertObject("Author");
    added->setValue("name", "Added");
    kept->setValue("name", "Renamed");
    // Armed after the first save, which has to succeed: the next save is number one. The failure
    // is used up by it, so the retry below needs no reset.
    coordinator->failNthSave(1);
    const Status failure = context->save();
    ASSERT_THAT(failure, ::testing::Not(IsOk()));
    EXPECT_EQ(failure.error().domain, kStoreErrorDomain);
    EXPECT_EQ(failure.error().code, kStoreIOError);

    // Reads through another context, because the saving one still shows its own unsaved values.
    auto reader = store.mainContext(coordinator);
    EXPECT_EQ(titles(*reader->fetch(FetchRequest{"Author"}), "name"),
              std::vector<std::string>{"Kept"});
    // The context keeps its pending state after the failure, which is what makes a plain second
    // save() a complete retry.
    EXPECT_TRUE(context->hasChanges());
    EXPECT_TRUE(added->isInserted());
    EXPECT_TRUE(kept->isUpdated());

    ASSERT_THAT(context->save(), IsOk());
    auto fresh = store.mainContext(coordinator);
    // Sorted by name, since the order of an unsorted fetch is not something to rely on once there
    // are two rows.
    EXPECT_EQ(titles(*fresh->fetch(FetchRequest{"Author", {}, {{"name"}}}), "name"),
              (std::vector<std::string>{"Added", "Renamed"}));
}

TEST_F(PersistenceTest, AnInjectedFetchFailureReportsAnErrorOnce) {
    auto coordinator = store.open();
    auto context = store.mainContext(coordinator);
    context->insertObject("Author")->setValue("name", "Stored");
    ASSERT_THAT(context->save(), IsOk());

    // Fetches and counts share one counter: the fetch below is the first and passes, the count is
    // the second and fails, and the last count passes because the failure happens once.
    coordinator->failNthFetch(2);
    EXPECT_THAT(context->fetch(FetchRequest{"Author"}), IsOk());
    const auto counted = context->count(FetchRequest{"Author"});
    ASSERT_THAT(counted, ::testing::Not(IsOk()));
    EXPECT_EQ(counted.error().domain, kStoreErrorDomain);
    EXPECT_EQ(counted.error().code, kStoreIOError);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(context->count(FetchRequest{"Author"}), 1u);
}

// Two contexts change different values of one object: each save writes only its own change.
// Rows of one entity holding values in different columns, inserted and then updated in one save
// each: every row reads back with exactly its own values, the others empty.
TEST_F(PersistenceTest, RowsWithDifferentColumnsSetReadBackEachWithItsOwnValues) {
    // "name" occurs twice, at positions 0 and 3, but never in neighbouring entries (the last and
    // first count as neighbours). The second round gives row i the entry after its own, so no row
    // has its first value overwritten.
    const std::vector<std::pair<const char*, Value>> values = {
        {"name", Value("Ann")},
        {"rating", Value(2.5)},
        {"website", Value("https://a.test/")},
        {"name", Value("Bea")},
        {"born", Value(Date(86400))}};
    auto coordinator = store.open();
    auto context = store.mainContext(coordinator);
    ObjectList authors;
    for (const auto& [key, value] : values) {
        authors.push_back(context->insertObject("Author"));
        authors.back()->setValue(key, value);
    }
    ASSERT_THAT(context->save(), IsOk());
    for (std::size_t i = 0; i < authors.size(); ++i) {  // each row gets a second value
        // The modulo wraps the last row around to the first entry: row 0 holds name "Ann" and
        // gains rating 2.5, row 4 holds born and gains name "Ann".
        authors[i]->setValue(values[(i + 1) % values.size()].first,
                             values[(i + 1) % values.size()].second);
    }
    ASSERT_THAT(context->save(), IsOk());
    auto fresh = store.mainContext(coordinator);  // reads the rows from the file
    for (std::size_t i = 0; i < authors.size(); ++i) {
        auto stored = fresh->existingObject(authors[i]->objectID()).value();
        ASSERT_TRUE(stored);
        for (const char* key : {"name", "rating", "website", "born"}) {
            // Stays null unless one of the row's two entries uses this key. A value that slipped
            // into a neighbouring row or column therefore shows up as a mismatch with null.
            Value expected;
            for (const std::size_t j : {i, (i + 1) % values.size()}) {
                if (std::string(values[j].first) == key) {
                    expected = values[j].second;
                }
            }
            EXPECT_EQ(stored->value(key), expected) << "row " << i << " key " << key;
        }
        EXPECT_EQ(stored->value("active"), Value(true)) << "a default is written too";
    }
}

TEST_F(PersistenceTest, AnUpdateWritesOnlyTheValuesItChanged) {
    auto coordinator = store.open();
    auto first = store.mainContext(coordinator);
    auto author = first->insertObject("Author");
    author->setValue("name", "Ann");
    author->setValue("rating", 1.5);
    ASSERT_THAT(first->save(), IsOk());
    auto second = store.mainContext(coordinator);
    // Must be read before the first context saves again, so the second context holds the old name
    // "Ann" when it writes its own change.
    auto same = second->existingObject(author->objectID()).value();
    ASSERT_TRUE(same);

    author->setValue("name", "Anne");
    ASSERT_THAT(first->save(), IsOk());
    // If this save wrote whole rows, it would put the stale "Ann" back over "Anne". Only rating
    // may reach the file.
    same->setValue("rating", 4.0);
    ASSERT_THAT(second->save(), IsOk());

    auto stored = store.mainContext(coordinator)->existingObject(author->objectID()).value();
    EXPECT_EQ(textOf(stored->value("name")), "Anne") << "written back by the second context";
    EXPECT_EQ(stored->value("rating"), Value(4.0));
}

// Change flags past the 64th slot: each context writes back only the columns it changed, on
// either side of that line.
TEST_F(PersistenceTest, AnUpdateOfAWideEntityWritesOnlyTheValuesItChanged) {
    auto model = std::make_shared<Model>();
    auto& wide = model->addEntity("Wide");
    // Seventy attributes with default 0 are enough to go past a single 64-bit word of change
    // flags.
    for (int i = 0; i < 70; ++i) {
        wide.addAttribute("v" + std::to_string(i), AttributeType::Integer64, 0);
    }
    auto coordinator = store.open(model);
    auto first = store.mainContext(coordinator);
    auto object = first->insertObject("Wide");
    ASSERT_THAT(first->save(), IsOk());
    auto second = store.mainContext(coordinator);
    auto same = second->existingObject(object->objectID()).value();
    ASSERT_TRUE(same);

    // One key lies in the first 64 and two beyond them; the other context's keys differ from these
    // but sit close to them, so flags confused across the 64 line would hit a wrong column.
    for (const char* key : {"v2", "v64", "v69"}) {
        object->setValue(key, 1);
    }
    ASSERT_THAT(first->save(), IsOk());
    // `same` was read before the save above and still has 0 for v2, v64 and v69. Writing more than
    // its own three changes would reset those to 0.
    for (const char* key : {"v3", "v63", "v65"}) {
        same->setValue(key, 2);
    }
    ASSERT_THAT(second->save(), IsOk());

    auto stored = store.mainContext(coordinator)->existingObject(object->objectID()).value();
    ASSERT_TRUE(stored);
    for (int i = 0; i < 70; ++i) {
        const std::string key = "v" + std::to_string(i);
        // 1 for the columns of the first context, 2 for those of the second, and the default 0 for
        // the rest, which neither may touch.
        const int expected = i == 2 || i == 64 || i == 69   ? 1
                             : i == 3 || i == 63 || i == 65 ? 2
                                                            : 0;
        EXPECT_EQ(stored->value(key), Value(expected)) << key;
    }
}

// A row or relationship read that fails is not a row that is gone: the object stays a fault,
// the next save returns the read's error and writes nothing, and values never read are never
// written back.
TEST_F(PersistenceTest, AFailedReadIsAnErrorTheNextSaveReturnsAndWritesNothing) {
    auto coordinator = store.open();
    // Filled inside the block so that only the id survives the context that created the book.
    std::optional<ObjectID> bookID;
    {
        auto context = store.mainContext(coordinator);
        auto book = std::dynamic_pointer_cast<Book>(context->insertObject("Book"));
        book->setTitle("Dune");
        book->setValue("year", 1965);
        book->setOrderedObjects("chapters", {context->insertObject("Chapter")});
        ASSERT_THAT(context->save(), IsOk());
        bookID = book->objectID();
    }
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing. Each one
        // performs a use that has to read from the store.
        void (*use)(ManagedObject& book);
    };
    const Case cases[] = {
        {"a fault filled by a write", [](ManagedObject& book) { book.setValue("year", 2000); }},
        {"a to-many read", [](ManagedObject& book) { (void)book.orderedObjects("chapters"); }},
    };
    // The book as the store holds it, read by a context of its own.
    const auto stored = [&] {
        auto reader = store.mainContext(coordinator);
        auto book = reader->existingObject(*bookID).value();
        return std::make_tuple(book->value("year"), textOf(book->value("title")),
                               book->orderedObjects("chapters").size());
    };
    // The cases run in order on the same book: the first leaves year at 2000, and the second
    // starts from that.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = store.mainContext(coordinator);
        FetchRequest request("Book");
        // The book must arrive as a fault; had the fetch loaded its values, the write in the first
        // case would need no read that could fail.
        request.includesPropertyValues = false;
        auto books = context->fetch(request);
        ASSERT_TRUE(books.ok() && books->size() == 1u);
        auto& book = *books->front();
        // Has to come before failNthRead(1): stored() reads too and would use up the failure meant
        // for c.use().
        const auto before = stored();
        coordinator->failNthRead(1);
        c.use(book);
        // setValue() and orderedObjects() give the caller no error here, so the save is where the
        // failed read becomes visible.
        const Status failed = context->save();
        ASSERT_THAT(failed, ::testing::Not(IsOk()));
        EXPECT_EQ(failed.error().code, kStoreIOError);
        EXPECT_EQ(stored(), before) << "nothing was written";

        // The error is reported once. This save goes through and, in the first case, writes the
        // year that was still pending, while the title that was never read must stay "Dune".
        ASSERT_THAT(context->save(), IsOk());
        EXPECT_EQ(std::get<1>(stored()), "Dune") << "an unread value was written back";
        EXPECT_EQ(std::get<2>(stored()), 1u);
        EXPECT_EQ(book.orderedObjects("chapters").size(), 1u) << "read again on its next use";
    }
    // The year set on a fault whose read failed was not lost: the second save of the first case
    // stored it.
    EXPECT_EQ(std::get<0>(stored()), Value(2000));

    auto context = store.mainContext(coordinator);
    coordinator->failNthRead(1);
    // This context has not met the book yet, so the lookup must go to the store. An error result
    // keeps a failed read apart from a row that does not exist.
    const auto failed = context->existingObject(*bookID);
    ASSERT_THAT(failed, ::testing::Not(IsOk())) << "failed, not gone";
    EXPECT_EQ(failed.error().code, kStoreIOError);
    EXPECT_NE(context->existingObject(*bookID).valueOr(nullptr), nullptr);

    // An object the context holds as a fault is read the same way.
    auto book = context->existingObject(*bookID).value();
    context->refresh(book, false);
    coordinator->failNthRead(1);
    const auto faultFailed = context->existingObject(*bookID);
    ASSERT_THAT(faultFailed, ::testing::Not(IsOk())) << "failed, not gone";
    EXPECT_EQ(faultFailed.error().code, kStoreIOError);
    // The same pointer as before: the failed read did not make the context drop the object or
    // create a second one for the row.
    EXPECT_EQ(context->existingObject(*bookID), book);
}

// The index names of the store file, read with SQLite itself.
std::vector<std::string> indexesOf(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    std::vector<std::string> names;
    // Read-only, so looking at the file cannot create or change it. The list stays empty if
    // opening fails.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // SQLite takes a C callback, so the lambda captures nothing and gets the vector through
        // the void pointer. Returning 0 lets the query go on to the next row.
        sqlite3_exec(
            db, "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'i_Author.a_%'",
            [](void* out, int, char** values, char**) {
                static_cast<std::vector<std::string>*>(out)->push_back(values[0]);
                return 0;
            },
            &names, nullptr);
    }
    // Runs after a failed open as well, because SQLite may hand out a handle even then; closing a
    // null handle does nothing.
    sqlite3_close(db);
    return names;
}

// An indexed attribute gets its index in a new store and in one written without it, which still
// opens (an index is no change of the model's shape).
TEST_F(PersistenceTest, AnIndexedAttributeHasItsIndexAlsoInAnOlderStore) {
    {
        auto context = store.mainContext(store.open());
        context->insertObject("Author")->setValue("remoteID", 7);
        ASSERT_THAT(context->save(), IsOk());
    }
    // The first store was written with a model without the index, so it stands in the role of the
    // older file; this makes sure of that before the indexed model opens it.
    EXPECT_TRUE(indexesOf(store.file()).empty());
    auto indexed = makeModel();
    indexed->entity("Author")->indexAttribute("remoteID");
    auto coordinator = store.open(indexed);
    ASSERT_TRUE(coordinator->hasStore());
    EXPECT_EQ(indexesOf(store.file()), std::vector<std::string>{"i_Author.a_remoteID"});
    auto found =
        store.mainContext(coordinator)->fetch(FetchRequest("Author", key("remoteID") == 7));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 1u);
}

// A fetch by an indexed identifier finds the context's unsaved objects by their current values:
// inserted ones (also with the default), changed ones, and saved ones changed elsewhere, once.
TEST_F(PersistenceTest, AFetchByAnIndexedIdentifierFindsUnsavedObjectsByTheirCurrentValues) {
    auto model = makeModel();
    model->entity("Author")->indexAttribute("remoteID");
    auto context = store.mainContext(store.open(model));
    // Gives each author its identifier first and its name afterwards; neither reaches the file
    // until the test saves.
    const auto author = [&](std::int64_t id, const char* name) {
        auto made = context->insertObject("Author");
        made->setValue("remoteID", id);
        made->setValue("name", name);
        return made;
    };
    auto kept = author(1, "kept");
    auto renamed = author(2, "renamed");
    ASSERT_THAT(context->save(), IsOk());
    // From here on nothing is saved until the cases are through. The file still has kept as 1 and
    // renamed as 2, while the context has 10 for kept, 3 for fresh, 40 for moved and 0 for the
    // default one.
    auto fresh = author(3, "fresh");
    auto moved = author(4, "moved");
    moved->setValue("remoteID", 40);
    context->insertObject("Author")->setValue("name", "default");  // remoteID 0
    renamed->setValue("name", "Renamed");                          // unsaved, id unchanged
    kept->setValue("remoteID", 10);                                // a saved one moved

    const auto names = [&](Predicate predicate) {
        auto found = context->fetch(FetchRequest("Author", std::move(predicate), {{"name"}}));
        // A failed fetch returns a marker text instead of an empty list, which would otherwise
        // pass for the cases that expect no match.
        return found.ok() ? titles(*found, "name") : std::vector<std::string>{"fetch failed"};
    };
    struct Case {
        Predicate predicate;
        std::vector<std::string> names;
    };
    // Looking for 1 must return nothing although the stored row of kept still says 1, and looking
    // for 10 must find it although no stored row does. Results are sorted by name with capitals
    // first, hence "Renamed" before "fresh".
    const Case cases[] = {
        {key("remoteID") == 3, {"fresh"}},
        {key("remoteID") == 4, {}},
        {key("remoteID") == 40, {"moved"}},
        {key("remoteID") == 0, {"default"}},
        {key("remoteID") == 2, {"Renamed"}},
        {key("remoteID") == 1, {}},
        {key("remoteID") == 10, {"kept"}},
        {key("remoteID").in(Array{1, 2, 3, 10}), {"Renamed", "fresh", "kept"}},
        // Under AND, the identifier picks the candidates and the whole predicate judges them.
        {key("remoteID") == 2 && key("name") == "Renamed", {"Renamed"}},
        {key("remoteID") == 2 && key("name") == "renamed", {}},
        {key("name") == "moved" && key("remoteID") == 4, {}},
        {key("name") == "moved" && (key("active") == true && key("remoteID") == 40), {"moved"}},
        {key("remoteID").in(Array{3, 10}) && key("name") != "fresh", {"kept"}},
        {key("remoteID") == 3 || key("name") == "Renamed", {"Renamed", "fresh"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names(c.predicate), c.names);
    }
    ASSERT_THAT(context->save(), IsOk());
    // After the save the object is both in the store and known to the context, and must still be
    // returned once.
    EXPECT_EQ(names(key("remoteID") == 40), std::vector<std::string>{"moved"});
}

// The unsaved objects a fetch looks at: those noted with the identifier when the predicate asks
// for one, alone or as an operand of AND at any depth; all of the entity's for anything else.
TEST_F(PersistenceTest, AnIdentifierUnderAndNarrowsTheUnsavedObjectsAFetchLooksAt) {
    auto model = makeModel();
    model->entity("Author")->indexAttribute("remoteID");
    auto context = store.mainContext(store.open(model));
    // An index of the test's own, filled by hand; the context only supplies the objects. This
    // shows which candidates are chosen, which a fetch result would not reveal.
    detail::PendingIndex index;
    for (const std::int64_t id : {1, 2, 3}) {
        auto made = context->insertObject("Author");
        made->setValue("remoteID", id);
        // Noted after setValue(), so the index sees the identifier the object currently has.
        index.note(*made);
    }
    const auto identifiers = [&](const Predicate& predicate) {
        // Two kinds of empty are kept apart: no value means the predicate cannot be narrowed and
        // all objects must be looked at, an empty list means that no noted object has the
        // identifier.
        std::optional<std::vector<std::int64_t>> ids;
        if (auto found = index.candidates(predicate, *model->entity("Author"))) {
            ids.emplace();
            for (const auto& object : *found) {
                ids->push_back(*object->value("remoteID").asInteger());
            }
            // Sorted so that the comparison does not depend on the order in which candidates are
            // returned.
            std::sort(ids->begin(), ids->end());
        }
        return ids;
    };
    using Ids = std::vector<std::int64_t>;
    // No object here has the name "x", yet id 2 is still a candidate: the index only narrows by
    // identifier and leaves the other conditions to the fetch. OR and NOT give no value, because
    // objects without the named identifier could match them.
    const std::pair<Predicate, std::optional<Ids>> cases[] = {
        {key("remoteID") == 2, Ids{2}},
        {key("remoteID") == 2 && key("name") == "x", Ids{2}},
        {key("name") == "x" && key("remoteID").in(Array{1, 3}), Ids{1, 3}},
        {key("name") == "x" && (key("active") == true && key("remoteID") == 3), Ids{3}},
        {key("remoteID") == 9 && key("name") == "x", Ids{}},
        {key("name") == "x" && key("active") == true, std::nullopt},
        {key("remoteID") == 1 || key("remoteID") == 2, std::nullopt},
        {!(key("remoteID") == 1) && key("name") == "x", std::nullopt},
    };
    for (const auto& [predicate, expected] : cases) {
        EXPECT_EQ(identifiers(predicate), expected);
    }
}

TEST_F(PersistenceTest, AStoreOfAnotherModelIsIncompatibleUntilRemoved) {
    {
        auto context = store.mainContext(store.open());
        context->insertObject("Tag");
        ASSERT_THAT(context->save(), IsOk());
    }
    auto changed = makeModel();
    // One added attribute is a change of the model's shape, unlike an added index, so the existing
    // file no longer fits.
    changed->entity("Tag")->addAttribute("color", AttributeType::String);
    // Built directly rather than through store.open(), because the test needs the Status that
    // addStore() returns.
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(changed);
    const Status added = coordinator->addStore(store.file());
    ASSERT_THAT(added, ::testing::Not(IsOk()));
    EXPECT_EQ(added.error().domain, "orvo.store");
    EXPECT_EQ(added.error().code, 134100);
    EXPECT_FALSE(coordinator->hasStore());

    EXPECT_THAT(PersistentStoreCoordinator::removeStoreFile(store.file()), IsOk());
    // The empty suffix is the store file itself; the others are the names SQLite gives its
    // write-ahead log, shared memory and rollback journal. One left behind would belong to a
    // database that no longer exists.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        EXPECT_FALSE(std::filesystem::exists(store.file().string() + suffix)) << suffix;
    }
    // The coordinator that refused the old file can be used again, and with the file gone it
    // creates a store of the changed model, without the old Tag.
    ASSERT_THAT(coordinator->addStore(store.file()), IsOk());
    EXPECT_EQ(store.mainContext(coordinator)->count(FetchRequest{"Tag"}), 0u);
}

TEST_F(PersistenceTest, AFileThatIsNotAStoreCannotBeOpened) {
    {
        // The inner block closes the stream, so the text is on disk before the store tries to open
        // the file.
        std::ofstream garbage(store.file());
        garbage << "this is not a database, not even close to one, and long enough to tell";
    }
    PersistentStoreCoordinator coordinator(makeModel());
    const Status added = coordinator.addStore(store.file());
    ASSERT_THAT(added, ::testing::Not(IsOk()));
    EXPECT_EQ(added.error().code, kStoreOpenError);
}

// The permission bits of `path`, or -1 when it is missing.
int modeOf(const std::filesystem::path& path) {
    struct stat info {};
    // The mask removes the file type from st_mode: a regular file with 0100600 gives 0600. The -1
    // is no possible mode, so a missing file also fails a comparison with 0600.
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// The store holds the user's data: whatever the umask, the file and the side files SQLite makes
// beside it are the user's alone, and an older store that others could read loses their bits.
TEST_F(PersistenceTest, TheStoreAndItsSideFilesArePrivateWhateverTheUmask) {
    struct Case {
        const char* name;
        mode_t umask;
        int before;  // bits of the store file before it is opened, -1: no file yet
    };
    const Case cases[] = {
        {"a new store, umask 0", 0, -1},
        {"a new store, umask 022", 022, -1},
        {"an older store others can read", 0, 0664},
        {"an older store already private", 0, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, so that each one starts from no file or from the one
        // made just below.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(store.file().string() + suffix);
        }
        if (c.before >= 0) {
            // Creates an empty file, which SQLite accepts as a new database. The bits are set
            // afterwards with chmod because, unlike the mode at creation, they are not reduced by
            // the umask.
            std::ofstream(store.file()).close();
            ::chmod(store.file().c_str(), c.before);
        }
        // The umask belongs to the whole process. It covers opening and saving, when the files are
        // made, and is put back before the first ASSERT, which could leave the test early.
        const mode_t previous = ::umask(c.umask);
        auto coordinator = store.open();
        auto context = store.mainContext(coordinator);
        context->insertObject("Tag");
        const Status saved = context->save();
        ::umask(previous);
        ASSERT_THAT(saved, IsOk());
        // Checked while the coordinator is still alive, since SQLite normally deletes the -wal and
        // -shm files when the last connection closes, and modeOf() would then give -1.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            EXPECT_EQ(modeOf(store.file().string() + suffix), 0600) << "store" << suffix;
        }
    }
}

}  // namespace
}  // namespace orvo::store
