/*
 * Runs the same fetches against saved rows and against unsaved objects and expects the same books
 * from both, so that evaluation in SQL and evaluation in memory can't drift apart. One populated
 * graph feeds a table of predicates, a sort and paging test, and a test that compares
 * relationships with objects. Two death tests cover predicates that must end the process. The last
 * tests build their own authors and watch the SQL through the coordinator's statement observer, to
 * pin how a long list of integers is looked up and which stored values it matches.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/store/tests/StoreTestModel.h"
#include "testing/support/ResultMatchers.h"

namespace orvo::store {
namespace {

using ::orvo::testing::IsOk;
using testing::StoreFixture;
using testing::textOf;

// Authors, books with chapters and tags; the same graph is saved in one store and left unsaved in
// another, so that a fetch answers from SQL in the first and from memory in the second.
void populate(ObjectContext& context) {
    // A null active is not set at all, so the model's default of true stays in place. Emile and
    // the nameless author rely on this: the KeyPathBooleanDefault case expects their books, Emma
    // and the one without a title, beside Ann's two.
    auto author = [&](Value name, Value rating, Value active) {
        auto a = context.insertObject("Author");
        a->setValue("name", std::move(name));
        a->setValue("rating", std::move(rating));
        if (!active.isNull()) {
            a->setValue("active", std::move(active));
        }
        return a;
    };
    auto ann = author("Ann", 4.5, true);
    auto lowerAnn = author("ann", 3.0, false);
    // The name starts with a capital E acute in UTF-8 (c3 89). The KeyPathFoldsLatin1 case asks
    // for the small letter (c3 a9) followed by MILE, so it matches only if folding goes beyond
    // ASCII.
    auto emile = author("\xc3\x89mile", 5.0, {});
    auto nameless = author({}, {}, {});
    std::map<std::string, std::shared_ptr<ManagedObject>> tags;
    // Each tag that a book names below must be in this list. The lookup by operator[] would
    // otherwise add a null pointer under the new name and put it in the book's set.
    for (const char* name : {"classic", "scifi", "fantasy"}) {
        tags[name] = context.insertObject("Tag");
        tags[name]->setValue("name", name);
    }
    struct BookData {
        Value title;
        Value year;
        std::shared_ptr<ManagedObject> author;
        std::vector<const char*> chapters;
        std::vector<const char*> tags;
        Value published;
    };
    // Each row carries an edge that some case needs: no year, no title, no author, an author
    // without a name, no chapters, a title that starts in lower case, a title with a quote in it.
    // Empty braces give a null Value. Adding or changing a book alters the expected lists of many
    // cases, the negated ones above all, since they take in whatever the plain predicate leaves
    // out.
    const std::vector<BookData> books{
        {"Dune", 1965, ann, {"Sand", "Spice"}, {"classic", "scifi"}, Date(1e8)},
        {"Emma", 1815, emile, {"Ball"}, {"classic"}, Date(-4.8e9)},
        {"The Hobbit", 1937, ann, {}, {"fantasy"}, {}},
        {"the road", 2006, lowerAnn, {"Ash", "Sandstorm", "End"}, {}, {}},
        {"Zebra Crossing", {}, nullptr, {}, {"scifi"}, {}},
        {{}, 1984, nameless, {"x"}, {}, {}},
        {"'; DROP TABLE", 2000, nullptr, {}, {}, {}},
    };
    for (const BookData& entry : books) {
        auto book = context.insertObject("Book");
        book->setValue("title", entry.title);
        book->setValue("year", entry.year);
        book->setValue("published", entry.published);
        book->setObject("author", entry.author);
        // Chapters are gathered in a list because their relationship is ordered, while the tags
        // below go into a set.
        ObjectList chapters;
        for (const char* title : entry.chapters) {
            chapters.push_back(context.insertObject("Chapter"));
            chapters.back()->setValue("title", title);
        }
        book->setOrderedObjects("chapters", chapters);
        ObjectSet bookTags;
        for (const char* tag : entry.tags) {
            bookTags.insert(tags[tag]);
        }
        book->setObjects("tags", bookTags);
    }
}

// Sorts the titles because the requests it serves name no order. A failed fetch is reported and
// then read as an empty list, so the caller's comparison still runs instead of touching a missing
// value.
std::vector<std::string> sortedTitles(const Result<ObjectList>& books) {
    EXPECT_THAT(books, IsOk());
    std::vector<std::string> out;
    for (const auto& book : books.valueOr(ObjectList())) {
        out.push_back(textOf(book->value("title")));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Holds the two graphs, each over a store file of its own, so that rows saved for one can't answer
// a fetch meant for the other.
class BothEvaluations {
public:
    BothEvaluations() {
        stored_ = storedFile_.mainContext(storedFile_.open());
        populate(*stored_);
        EXPECT_THAT(stored_->save(), IsOk());
        // The first context still holds the objects it inserted. Putting a new one in its place
        // makes later fetches depend on the rows in the file. The coordinator is read from the old
        // context before the assignment lets go of it.
        stored_ = storedFile_.mainContext(stored_->coordinator());  // a context with no objects
        unsaved_ = unsavedFile_.mainContext(unsavedFile_.open());
        // There is no save here on purpose: the file stays without rows, and whatever a fetch
        // finds must come from the inserted objects.
        populate(*unsaved_);
    }
    ObjectContext& stored() { return *stored_; }
    ObjectContext& unsaved() { return *unsaved_; }

private:
    // Members are destroyed in reverse order, so the contexts declared below go before the folders
    // that hold their files. Keep the fixtures first.
    StoreFixture storedFile_;
    StoreFixture unsavedFile_;
    std::shared_ptr<ObjectContext> stored_;
    std::shared_ptr<ObjectContext> unsaved_;
};

struct PredicateCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores, as GoogleTest requires.
    const char* name;
    Predicate predicate;
    std::vector<std::string> expected;  // titles, sorted; "<null>" for the book without one
};

class PredicateTableTest : public ::testing::TestWithParam<PredicateCase> {
protected:
    // The graphs are built once for the whole suite, as two stores per case would be slow. This
    // holds only while the cases do nothing but fetch and count; a case that changed an object
    // would alter the results of those after it.
    static void SetUpTestSuite() { graphs_ = new BothEvaluations(); }
    static void TearDownTestSuite() {
        delete graphs_;
        graphs_ = nullptr;
    }
    static BothEvaluations* graphs_;
};

BothEvaluations* PredicateTableTest::graphs_ = nullptr;

TEST_P(PredicateTableTest, SqlAndMemoryGiveTheExpectedBooks) {
    const FetchRequest request{"Book", GetParam().predicate};
    // Copied because the parameter is const and the list has to be sorted. Rows of the table can
    // therefore name their titles in whatever order reads best.
    std::vector<std::string> expected = GetParam().expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sortedTitles(graphs_->stored().fetch(request)), expected) << "in SQL";
    EXPECT_EQ(sortedTitles(graphs_->unsaved().fetch(request)), expected) << "in memory";
    // The count must agree with the number of titles fetched for the same request, including zero
    // for the case that matches nothing.
    EXPECT_EQ(graphs_->stored().count(request), expected.size());
}

// This is what textOf makes of a null title, so it stands for the 1984 book in the expected lists.
const std::string kNull = "<null>";
const std::string kDrop = "'; DROP TABLE";

// A null fails an ordered comparison but passes its negation: year < 1970 finds 1965, 1815 and
// 1937, and its negation finds 2006, 1984 and 2000 as well as Zebra Crossing, which has no year.
// In the same way != takes in nulls, even where the key path runs through a missing author. Text
// ranks above numbers, so title > 5 finds each book with a title. Text compares by bytes, so the
// quote, D and E come before M, while T, Z and the small t come after it.
INSTANTIATE_TEST_SUITE_P(
    Books, PredicateTableTest,
    ::testing::Values(
        PredicateCase{"Equal", key("title") == "Dune", {"Dune"}},
        PredicateCase{"EqualIgnoringCase",
                      key("title").compare(Comparison::Equal, "DUNE", Case::Insensitive),
                      {"Dune"}},
        PredicateCase{"NotEqualIncludesNoValue",
                      key("title") != "Dune",
                      {"Emma", "The Hobbit", "the road", "Zebra Crossing", kNull, kDrop}},
        PredicateCase{"EqualNoValue", key("title") == nullptr, {kNull}},
        PredicateCase{"Less", key("year") < 1970, {"Dune", "Emma", "The Hobbit"}},
        PredicateCase{"NotLessIncludesNoValue",
                      !(key("year") < 1970),
                      {"the road", "Zebra Crossing", kNull, kDrop}},
        PredicateCase{"GreaterOrEqual", key("year") >= 1984, {"the road", kNull, kDrop}},
        PredicateCase{"LessOrEqual", key("year") <= 1937, {"Emma", "The Hobbit"}},
        PredicateCase{"IntegerEqualsReal", key("year") == 1965.0, {"Dune"}},
        PredicateCase{"InNumbers", key("year").in(Array{1965, 1984, 9999}), {"Dune", kNull}},
        PredicateCase{"InTextsIgnoringCase",
                      key("title").in(Array{"dune", "EMMA"}, Case::Insensitive),
                      {"Dune", "Emma"}},
        PredicateCase{"BeginsWith", key("title").beginsWith("The"), {"The Hobbit"}},
        PredicateCase{"BeginsWithIgnoringCase",
                      key("title").beginsWith("the", Case::Insensitive),
                      {"The Hobbit", "the road"}},
        PredicateCase{"BeginsWithOnANumber", key("year").beginsWith("19"), {}},
        PredicateCase{"Contains", key("title").contains("ing"), {"Zebra Crossing"}},
        PredicateCase{"ContainsIgnoringCase",
                      key("title").contains("E", Case::Insensitive),
                      {"Dune", "Emma", "The Hobbit", "the road", "Zebra Crossing", kDrop}},
        PredicateCase{"TextsOrderAfterNumbers",
                      key("title") > 5,
                      {"Dune", "Emma", "The Hobbit", "the road", "Zebra Crossing", kDrop}},
        PredicateCase{"TextsOrderByBytes", key("title") < "M", {"Dune", "Emma", kDrop}},
        PredicateCase{"Dates", key("published") > Date(0), {"Dune"}},
        PredicateCase{"KeyPath", key("author.name") == "Ann", {"Dune", "The Hobbit"}},
        PredicateCase{"KeyPathIgnoringCase",
                      key("author.name").compare(Comparison::Equal, "ann", Case::Insensitive),
                      {"Dune", "The Hobbit", "the road"}},
        PredicateCase{
            "KeyPathFoldsLatin1",
            key("author.name").compare(Comparison::Equal, "\xc3\xa9MILE", Case::Insensitive),
            {"Emma"}},
        PredicateCase{"KeyPathNotEqualThroughNoAuthor",
                      key("author.name") != "Ann",
                      {"Emma", "the road", "Zebra Crossing", kNull, kDrop}},
        PredicateCase{"NoRelatedObject", key("author") == nullptr, {"Zebra Crossing", kDrop}},
        PredicateCase{"KeyPathReal", key("author.rating") > 4.0, {"Dune", "Emma", "The Hobbit"}},
        PredicateCase{"KeyPathBooleanDefault",
                      key("author.active") == true,
                      {"Dune", "Emma", "The Hobbit", kNull}},
        PredicateCase{"AnyContains", any("chapters.title").contains("Sand"), {"Dune", "the road"}},
        PredicateCase{"AnyBeginsWithIgnoringCase",
                      any("chapters.title").beginsWith("s", Case::Insensitive),
                      {"Dune", "the road"}},
        PredicateCase{"AnyManyToMany", any("tags.name") == "classic", {"Dune", "Emma"}},
        PredicateCase{"AnyIn",
                      any("tags.name").in(Array{"scifi", "fantasy"}),
                      {"Dune", "The Hobbit", "Zebra Crossing"}},
        PredicateCase{"AnyAfterToOne", any("author.books.title") == "Dune", {"Dune", "The Hobbit"}},
        PredicateCase{"NotAny",
                      !(any("chapters.title") == "Ash"),
                      {"Dune", "Emma", "The Hobbit", "Zebra Crossing", kNull, kDrop}},
        PredicateCase{"Count", countOf("chapters") > 1, {"Dune", "the road"}},
        PredicateCase{
            "CountZero", countOf("chapters.@count") == 0, {"The Hobbit", "Zebra Crossing", kDrop}},
        PredicateCase{"CountAfterToOne", countOf("author.books") >= 2, {"Dune", "The Hobbit"}},
        PredicateCase{
            "AndOrNot",
            (key("year") < 1970 || key("title").beginsWith("Z")) && !(key("author") == nullptr),
            {"Dune", "Emma", "The Hobbit"}},
        PredicateCase{"Variable",
                      (key("title") == var("T")).substituting(Dictionary{{"T", "Emma"}}),
                      {"Emma"}},
        PredicateCase{"HostileConstant", key("title") == kDrop, {kDrop}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PredicateOrderTest, SortLimitAndOffsetAgreeInSqlAndMemory) {
    BothEvaluations graphs;
    // The title condition leaves six of the seven books. The first sort key is descending by its
    // false flag, and the second is ascending by default.
    FetchRequest request("Book", key("title") != nullptr, {{"author.name", false}, {"year"}});
    request.fetchLimit = 4;
    // Skipping and limiting apply to the sorted rows: of six, the offset drops Emma and the limit
    // keeps the next four, which cuts off the DROP title. Applied before the sort, they would pick
    // other books.
    request.fetchOffset = 1;
    // Unlike sortedTitles, this keeps the order of the fetch, which is what is being tested.
    auto inOrder = [](const Result<ObjectList>& books) {
        EXPECT_THAT(books, IsOk());
        std::vector<std::string> out;
        for (const auto& book : books.valueOr(ObjectList())) {
            out.push_back(textOf(book->value("title")));
        }
        return out;
    };
    // By author name descending ("\xc3\x89mile" > "ann" > "Ann" > no author), then year
    // ascending (no year first): Emma, the road, The Hobbit, Dune, Zebra Crossing, the DROP.
    const std::vector<std::string> expected{"the road", "The Hobbit", "Dune", "Zebra Crossing"};
    EXPECT_EQ(inOrder(graphs.stored().fetch(request)), expected);
    EXPECT_EQ(inOrder(graphs.unsaved().fetch(request)), expected);
}

TEST(PredicateObjectTest, RelationshipsCompareWithObjects) {
    StoreFixture store;
    auto context = store.mainContext(store.open());
    populate(*context);
    // Nothing is saved yet, so both lookups are answered from memory. One tag has this name, and
    // the exact case keeps out the author called ann, so front() is the object wanted.
    auto classic = context->fetch(FetchRequest{"Tag", key("name") == "classic"})->front();
    auto ann = context->fetch(FetchRequest{"Author", key("name") == "Ann"})->front();
    // Both predicates are built around unsaved objects and used again after the save, so they must
    // still match once those objects are rows in the file.
    const Predicate byTag = any("tags") == classic;
    const Predicate byAuthor = key("author") == ann;
    EXPECT_EQ(sortedTitles(context->fetch(FetchRequest{"Book", byTag})),
              (std::vector<std::string>{"Dune", "Emma"}));
    ASSERT_THAT(context->save(), IsOk());
    EXPECT_EQ(sortedTitles(context->fetch(FetchRequest{"Book", byTag})),
              (std::vector<std::string>{"Dune", "Emma"}));
    EXPECT_EQ(sortedTitles(context->fetch(FetchRequest{"Book", byAuthor})),
              (std::vector<std::string>{"Dune", "The Hobbit"}));
}

TEST(PredicateDeathTest, AToManyKeyPathWithoutAnyIsAFault) {
    // The threadsafe style starts the test program again for the child process instead of only
    // forking, which matters once threads may be running. GoogleTest puts the flag back after the
    // test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StoreFixture store;
    auto context = store.mainContext(store.open());
    // No book was inserted, so the fault can't depend on a row being tested: the key path alone
    // must cause it. The text is matched against what the dying process writes to stderr.
    EXPECT_DEATH((void)context->fetch(FetchRequest{"Book", key("chapters.title") == "x"}),
                 "needs ANY");
}

TEST(PredicateDeathTest, AnUnsubstitutedVariableIsAFault) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StoreFixture store;
    auto context = store.mainContext(store.open());
    // The pattern is a regular expression, in which a bare dollar sign would mean the end of the
    // line, hence the escape. The Variable case in the table shows the same predicate with its
    // value filled in.
    EXPECT_DEATH((void)context->fetch(FetchRequest{"Book", key("title") == var("T")}),
                 "\\$T was not substituted");
}

TEST(ImportFetchTest, ManyIdentifiersAreFoundWithOneSelect) {
    StoreFixture store;
    auto coordinator = store.open();
    Array ids;
    {
        // The block lets go of this context after the save, so the fetch below starts from one
        // that has loaded nothing.
        auto context = store.mainContext(coordinator);
        for (int i = 1; i <= 300; ++i) {
            context->insertObject("Author")->setValue("remoteID", i * 7);
            ids.emplace_back(i * 7);
        }
        ASSERT_THAT(context->save(), IsOk());
    }
    // Every stored id is a multiple of 7, so 5 can match no row, and the result must stay at 300
    // for 301 ids.
    ids.emplace_back(5);  // not stored
    auto context = store.mainContext(coordinator);
    int selects = 0;
    coordinator->setStatementObserver(
        [&](std::string_view sql) { selects += sql.starts_with("SELECT") ? 1 : 0; });
    auto found = context->fetch(FetchRequest{"Author", key("remoteID").in(ids)});
    ASSERT_THAT(found, IsOk());
    EXPECT_EQ(found->size(), 300u);
    std::int64_t sum = 0;
    for (const auto& author : *found) {
        // The values are read before the number of selects is checked. A fetch that left them to
        // be loaded object by object would push the count above one.
        sum += *author->value("remoteID").asInteger();
    }
    // The ids are 7, 14 up to 2100, so the sum is 7 * 45150 = 316050. A repeated or wrong row
    // would change it even if the size were right.
    EXPECT_EQ(sum, 7 * 300 * 301 / 2);
    EXPECT_EQ(selects, 1);
    // The observer refers to a local that is destroyed before the context and the coordinator, so
    // it is removed while that local still exists.
    coordinator->setStatementObserver(nullptr);
}

// A list naming ids for a good part of the table (or any part of an empty one) is tested row
// by row; a list short beside its table is looked up through the index. Both find the same rows.
TEST(ImportFetchTest, ALongListIsTestedRowByRowOnlyWhenItCoversMuchOfTheTable) {
    StoreFixture store;
    auto coordinator = store.open();
    Array all;
    Array few;
    {
        auto context = store.mainContext(coordinator);
        for (int i = 1; i <= 600; ++i) {
            context->insertObject("Author")->setValue("remoteID", i * 7);
            all.emplace_back(i * 7);
            if (i % 8 == 0) {  // 75 ids: long, but short beside 600 rows
                few.emplace_back(i * 7);
            }
        }
        ASSERT_THAT(context->save(), IsOk());
    }
    all.emplace_back(5);  // not stored
    auto context = store.mainContext(coordinator);
    std::vector<std::string> selects;
    coordinator->setStatementObserver([&](std::string_view sql) {
        if (sql.starts_with("SELECT")) {
            selects.emplace_back(sql);
        }
    });
    // Row by row: SQLite tests each row ("+column IN": no index), or the store tests the column
    // read with each row (no WHERE at all).
    const auto byRow = [&](const std::string& column = "a_remoteID") {
        const std::string sql = selects.empty() ? std::string() : selects.back();
        return sql.find("+t0.\"" + column + "\" IN") != std::string::npos ||
               (!sql.empty() && sql.find(" WHERE ") == std::string::npos &&
                sql.find("t0.\"" + column + "\"") != std::string::npos);
    };
    auto found = context->fetch(FetchRequest{"Author", key("remoteID").in(all)});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 600u);
    EXPECT_TRUE(byRow());
    EXPECT_EQ(context->count(FetchRequest{"Author", key("remoteID").in(all)}), 600u);
    EXPECT_TRUE(byRow());

    // No author here was given a name, so the second condition holds for every row and the 75 ids
    // alone decide the result. It shows that the index lookup also works as one part of a larger
    // predicate.
    found =
        context->fetch(FetchRequest{"Author", key("remoteID").in(few) && key("name") == Value()});
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 75u);
    EXPECT_FALSE(byRow()) << selects.back();
    for (std::size_t i = 1; i < found->size(); ++i) {
        // The request names no order, yet rows found through the index must come back by ascending
        // row id, as a walk through the table would give them.
        EXPECT_LT((*found)[i - 1]->objectID().rowID(), (*found)[i]->objectID().rowID());
    }

    // No book was ever inserted, so even the long list covers an empty table, and the column
    // tested is now the year.
    found = context->fetch(FetchRequest{"Book", key("year").in(all)});
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->empty());
    EXPECT_TRUE(byRow("a_year")) << "an empty table";
    coordinator->setStatementObserver(nullptr);
}

// A long list of integers that the store tests on the rows it reads matches what SQLite's IN
// matches, whatever kind of value a row holds: an integral real is its integer, a text or a blob
// of the same digits is not, NULL matches nothing.
TEST(ImportFetchTest, AListTestedOnTheRowsReadMatchesAsTheStoreFileDoes) {
    StoreFixture store;
    auto coordinator = store.open();
    Array all;
    {
        auto context = store.mainContext(coordinator);
        for (int i = 1; i <= 200; ++i) {
            context->insertObject("Author")->setValue("remoteID", i * 7);
            all.emplace_back(i * 7);
        }
        ASSERT_THAT(context->save(), IsOk());
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store.file().c_str(), &db), SQLITE_OK);
    // Raw SQL puts values of other kinds into a column that the model declares as an integer. The
    // first six authors, with ids 7 to 42, get one kind each; the other 194 keep their integers.
    const char* odd =
        "UPDATE e_Author SET a_remoteID = CASE a_remoteID WHEN 7 THEN 7.0 WHEN 14 THEN '14' "
        "WHEN 21 THEN 21.5 WHEN 28 THEN NULL WHEN 35 THEN CAST('35' AS BLOB) WHEN 42 THEN 1e300 "
        "ELSE a_remoteID END";
    // A failure here is only recorded, not returned on, so that the connection below is still
    // closed.
    EXPECT_EQ(sqlite3_exec(db, odd, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    // The rows were changed behind the coordinator, so a context without loaded objects is needed
    // to read them as they now stand.
    auto context = store.mainContext(coordinator);
    std::vector<std::string> selects;
    coordinator->setStatementObserver([&](std::string_view sql) { selects.emplace_back(sql); });
    const FetchRequest request{"Author", key("remoteID").in(all)};
    auto found = context->fetch(request);
    ASSERT_TRUE(found);
    // Stops the test if nothing was recorded, since back() on an empty vector is undefined.
    ASSERT_FALSE(selects.empty());
    EXPECT_EQ(selects.back().find(" WHERE "), std::string::npos) << "tested by the store";
    const auto counted = context->count(request);  // SQLite's IN
    ASSERT_THAT(counted, IsOk());
    EXPECT_NE(selects.back().find(" IN "), std::string::npos);
    EXPECT_EQ(found->size(), *counted);
    // Six rows were altered and one of them, 7.0, still equals a listed integer, which leaves 200
    // - 5 = 195.
    EXPECT_EQ(found->size(), 200u - 5u) << "7.0 matches; '14', 21.5, NULL, the blob, 1e300 not";
    coordinator->setStatementObserver(nullptr);
}

}  // namespace
}  // namespace orvo::store
