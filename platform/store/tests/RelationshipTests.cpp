/*
 * Checks that the two ends of a relationship stay in step in memory and in the store file, and
 * that each delete rule does its work. Each test changes objects in one context, often saves, and
 * then reads the result through a second context that has loaded nothing, so that what it sees
 * comes from the file. Further tests cover fetches that mix saved rows with pending changes, and
 * fetched properties that are filled in from their user info.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/store/StoreError.h"
#include "platform/store/tests/StoreTestModel.h"
#include "testing/support/ResultMatchers.h"

namespace orvo::store {
namespace {

using ::orvo::testing::IsOk;
using testing::StoreFixture;
using testing::textOf;

// The fixture's members are destroyed in reverse order: the context goes first, then the
// coordinator, and last the folder with the store file.
class RelationshipTest : public ::testing::Test {
protected:
    void SetUp() override {
        coordinator = store.open();
        context = store.mainContext(coordinator);
    }

    std::shared_ptr<ManagedObject> insert(const char* entity, const char* key, const char* text) {
        auto object = context->insertObject(entity);
        object->setValue(key, text);
        return object;
    }

    // A context with nothing loaded, to read what the store holds.
    std::shared_ptr<ObjectContext> reader() { return store.mainContext(coordinator); }

    // Counts through a new reader each time, so changes pending in the test's own context are not
    // included. This makes it fit to show what a save did, or did not, write.
    std::size_t stored(const char* entity) { return *reader()->count(FetchRequest{entity}); }

    StoreFixture store;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::shared_ptr<ObjectContext> context;
};

TEST_F(RelationshipTest, SettingOneSideUpdatesTheInverse) {
    auto ann = insert("Author", "name", "Ann");
    auto bob = insert("Author", "name", "Bob");
    auto dune = insert("Book", "title", "Dune");
    dune->setObject("author", ann);
    EXPECT_EQ(ann->objects("books"), ObjectSet{dune});

    // Setting the to-many end moves the book: it leaves Ann's set and its author becomes Bob,
    // though neither was touched directly.
    bob->setObjects("books", {dune});
    EXPECT_EQ(dune->object("author"), bob);
    EXPECT_TRUE(ann->objects("books").empty());

    dune->setObject("author", nullptr);
    EXPECT_TRUE(bob->objects("books").empty());
}

TEST_F(RelationshipTest, OneToOneTakesTheObjectFromItsFormerOwner) {
    auto ann = insert("Author", "name", "Ann");
    auto bob = insert("Author", "name", "Bob");
    auto profile = insert("Profile", "bio", "writes");
    ann->setObject("profile", profile);
    // A profile has one author, so giving it to Bob must also clear it on Ann's side.
    bob->setObject("profile", profile);
    EXPECT_EQ(profile->object("author"), bob);
    EXPECT_EQ(ann->object("profile"), nullptr);
}

TEST_F(RelationshipTest, ManyToManyKeepsBothSides) {
    auto dune = insert("Book", "title", "Dune");
    auto emma = insert("Book", "title", "Emma");
    auto classic = insert("Tag", "name", "classic");
    dune->setObjects("tags", {classic});
    emma->setObjects("tags", {classic});
    EXPECT_EQ(classic->objects("books"), (ObjectSet{dune, emma}));
    // The new set replaces the old one, so leaving Dune out takes the tag off that book. The
    // reader below checks that the saved links agree from both ends.
    classic->setObjects("books", {emma});
    EXPECT_TRUE(dune->objects("tags").empty());
    ASSERT_THAT(context->save(), IsOk());

    auto fresh = reader();
    auto tag = fresh->existingObject(classic->objectID()).value();
    ASSERT_EQ(tag->objects("books").size(), 1u);
    EXPECT_EQ(textOf((*tag->objects("books").begin())->value("title")), "Emma");
    EXPECT_TRUE(fresh->existingObject(dune->objectID()).value()->objects("tags").empty());
}

TEST_F(RelationshipTest, OrderedRelationshipsDropRepeatsAndKeepTheirOrderWhenRewritten) {
    auto book = insert("Book", "title", "Dune");
    auto a = insert("Chapter", "title", "a");
    auto b = insert("Chapter", "title", "b");
    auto c = insert("Chapter", "title", "c");
    // A repeated object keeps its first place: b, a, b, c, a becomes b, a, c.
    book->setOrderedObjects("chapters", {b, a, b, c, a});
    EXPECT_EQ(book->orderedObjects("chapters"), (ObjectList{b, a, c}));
    ASSERT_THAT(context->save(), IsOk());

    // Rewriting the saved list moves c from last to first and drops a, which loses its book but is
    // not deleted. With d added through its own to-one end, the order to be stored is c, b, d.
    book->setOrderedObjects("chapters", {c, b});
    auto d = insert("Chapter", "title", "d");
    d->setObject("book", book);  // appended at the end
    EXPECT_EQ(a->object("book"), nullptr);
    ASSERT_THAT(context->save(), IsOk());

    auto fresh = reader();
    auto stored = fresh->existingObject(book->objectID()).value();
    std::vector<std::string> titles;
    for (const auto& chapter : stored->orderedObjects("chapters")) {
        titles.push_back(textOf(chapter->value("title")));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"c", "b", "d"}));
}

TEST_F(RelationshipTest, CascadeDeletesTheChildren) {
    auto ann = insert("Author", "name", "Ann");
    auto dune = insert("Book", "title", "Dune");
    auto sand = insert("Chapter", "title", "Sand");
    dune->setObject("author", ann);
    sand->setObject("book", dune);
    ASSERT_THAT(context->save(), IsOk());

    // The deletion runs down two levels, from the author to the book and from the book to its
    // chapter, and it marks them at once, before a save.
    context->deleteObject(ann);
    EXPECT_TRUE(dune->isDeleted());
    EXPECT_TRUE(sand->isDeleted());
    // The chapter's row is still in the file at this point, so the count must leave out objects
    // whose deletion is pending.
    EXPECT_EQ(context->count(FetchRequest{"Chapter"}), 0u);
    ASSERT_THAT(context->save(), IsOk());
    // The counts are unsigned, so a sum of zero means that each of them is zero.
    EXPECT_EQ(stored("Author") + stored("Book") + stored("Chapter"), 0u);
}

TEST_F(RelationshipTest, NullifyClearsTheInverse) {
    auto ann = insert("Author", "name", "Ann");
    auto dune = insert("Book", "title", "Dune");
    auto emma = insert("Book", "title", "Emma");
    ann->setObjects("books", {dune, emma});
    ASSERT_THAT(context->save(), IsOk());

    context->deleteObject(dune);  // Book.author nullifies Author.books
    EXPECT_EQ(ann->objects("books"), ObjectSet{emma});
    ASSERT_THAT(context->save(), IsOk());
    auto fresh = reader();
    auto stored = fresh->existingObject(ann->objectID()).value();
    ASSERT_EQ(stored->objects("books").size(), 1u);
    EXPECT_EQ(textOf((*stored->objects("books").begin())->value("title")), "Emma");
}

TEST_F(RelationshipTest, DenyRefusesTheSaveWhileObjectsRemain) {
    auto publisher = insert("Publisher", "name", "House");
    auto dune = insert("Book", "title", "Dune");
    dune->setObject("publisher", publisher);
    ASSERT_THAT(context->save(), IsOk());

    // The deletion itself is accepted; the Deny rule is applied by the save, because the book
    // still points at the publisher.
    context->deleteObject(publisher);
    const Status denied = context->save();
    ASSERT_THAT(denied, ::testing::Not(IsOk()));
    EXPECT_EQ(denied.error().code, kDeleteDeniedError);
    EXPECT_EQ(denied.error().userInfo.at("relationship"), Value("books"));
    // The refused save leaves the row in the file and the deletion pending in the context. That is
    // why the next save can remove both objects without the publisher being deleted again.
    EXPECT_EQ(stored("Publisher"), 1u);
    EXPECT_TRUE(context->hasChanges());

    context->deleteObject(dune);
    ASSERT_THAT(context->save(), IsOk());
    EXPECT_EQ(stored("Publisher") + stored("Book"), 0u);
}

TEST_F(RelationshipTest, DeletingAnUnsavedObjectForgetsIt) {
    // The book was never saved, so deleting it leaves nothing to write: the context has no
    // changes, and the object, kept alive by this pointer, belongs to no context.
    auto dune = insert("Book", "title", "Dune");
    context->deleteObject(dune);
    EXPECT_TRUE(dune->isDeleted());
    EXPECT_EQ(dune->context(), nullptr);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(context->count(FetchRequest{"Book"}), 0u);
}

TEST_F(RelationshipTest, FetchesSeeUnsavedChanges) {
    auto dune = insert("Book", "title", "Dune");
    auto emma = insert("Book", "title", "Emma");
    ASSERT_THAT(context->save(), IsOk());
    // Three kinds of pending change meet the saved rows: one book inserted, one changed, one
    // deleted. The sort must use the new title, which still puts Emma before Hobbit.
    auto hobbit = insert("Book", "title", "Hobbit");
    emma->setValue("title", "Emma (annotated)");
    context->deleteObject(dune);
    auto books = context->fetch(FetchRequest("Book", {}, {{"title"}}));
    ASSERT_THAT(books, IsOk());
    EXPECT_EQ(*books, (ObjectList{emma, hobbit}));
    // The trailing space matters, since only the changed title has one. The next check makes sure
    // that the old title, still in the file, no longer matches.
    EXPECT_EQ(context->count(FetchRequest{"Book", key("title").beginsWith("Emma ")}), 1u);
    EXPECT_EQ(context->count(FetchRequest{"Book", key("title") == "Emma"}), 0u);
}

TEST_F(RelationshipTest, FetchedPropertiesSelectByTheirUserInfo) {
    auto dune = insert("Book", "title", "Dune");
    auto other = insert("Book", "title", "Emma");
    auto chapter = [&](const std::shared_ptr<ManagedObject>& book, const char* title,
                       const char* kind) {
        auto c = insert("Chapter", "title", title);
        c->setValue("kind", kind);
        c->setObject("book", book);
        return c;
    };
    auto preface = chapter(dune, "Preface", ":intro");
    auto prologue = chapter(dune, "Prologue", ":intro");
    chapter(dune, "Sand", ":body");
    auto coda = chapter(dune, "Coda", ":epilogue");
    // This chapter has the right kind but another book, so it would show up below if the property
    // ignored the object it is read from.
    chapter(other, "Opening", ":intro");
    EXPECT_EQ(dune->fetchedObjects("introChapters"), (ObjectList{preface, prologue}));
    ASSERT_THAT(context->save(), IsOk());
    EXPECT_EQ(dune->fetchedObjects("epilogueChapters"), ObjectList{coda});
    coda->setValue("kind", ":intro");  // read again on every access
    // Results are sorted by title, so Coda now comes before Preface and Prologue. The change of
    // kind is not saved, so the property has to see pending values too.
    EXPECT_EQ(dune->fetchedObjects("introChapters"), (ObjectList{coda, preface, prologue}));
}

}  // namespace
}  // namespace orvo::store
