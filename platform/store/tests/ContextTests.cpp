/*
 * Checks how contexts over one store work together: which queue runs their blocks, what a save
 * announces, and how another context takes the change in. A change travels through save() into the
 * store and then, as a did-save notification, to the other context, which merges it on its own
 * queue. The tests therefore alternate between waiting for the background queue and running the
 * main loop, and the place of those waits decides which state an expectation sees. Refreshes,
 * lookups of deleted rows and key observers are covered as well.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/tests/StoreTestModel.h"
#include "testing/support/ResultMatchers.h"

namespace orvo::store {
namespace {

using ::orvo::testing::IsOk;
using testing::StoreFixture;
using testing::textOf;

class ContextTest : public ::testing::Test {
protected:
    // Both contexts sit on one coordinator, so a save in either is readable from the other. They
    // are not wired for merging until a test calls mergeBothWays().
    void SetUp() override {
        coordinator = store.open();
        main = store.mainContext(coordinator);
        background = ObjectContext::make(ObjectContext::ConcurrencyType::PrivateQueue, coordinator,
                                         "test.private");
    }

    // The object stays unsaved; the caller decides when to save and on which queue to call this.
    std::shared_ptr<ManagedObject> insert(ObjectContext& context, const char* entity,
                                          const char* key, const char* text) {
        auto object = context.insertObject(entity);
        object->setValue(key, text);
        return object;
    }

    // Merges each context's saves into the other on the other's queue, as the app wires them.
    void mergeBothWays() {
        // Each observer is filtered by the other context as sender, so a context does not merge
        // its own save. The callbacks hold their receiver by shared pointer, and the tokens stay
        // in the fixture for the length of the test.
        auto center = NotificationCenter::defaultCenter();
        tokens.push_back(center->addObserver(
            kObjectContextDidSaveNotification, background, main->queue(),
            [m = main](const Notification& n) { m->mergeChangesFromContextDidSave(n); }));
        tokens.push_back(center->addObserver(
            kObjectContextDidSaveNotification, main, background->queue(),
            [b = background](const Notification& n) { b->mergeChangesFromContextDidSave(n); }));
    }

    StoreFixture store;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::shared_ptr<ObjectContext> main;
    std::shared_ptr<ObjectContext> background;
    std::vector<ObserverToken> tokens;
};

TEST_F(ContextTest, ContextsRunTheirWorkOnTheirQueue) {
    std::atomic<bool> onQueue = false;
    bool nestedRanInline = false;
    background->perform([&] {
        // The nested call is made from the queue it targets; it has to run in place, since waiting
        // for a serial queue from inside one of its own blocks would never end.
        background->performAndWait([&] { nestedRanInline = background->queue()->isCurrent(); });
        onQueue = background->queue()->isCurrent();
    });
    background->performAndWait([] {});  // a serial queue: the block above has run
    EXPECT_TRUE(onQueue);
    EXPECT_TRUE(nestedRanInline);
    EXPECT_FALSE(background->queue()->isCurrent());
    EXPECT_EQ(main->queue(), Queue::main());

    bool ranOnMain = false;
    main->perform([&] { ranOnMain = Queue::main()->isCurrent(); });
    // Even when asked from the main thread, perform() puts the block off until the main loop runs.
    EXPECT_FALSE(ranOnMain);
    runMainUntilIdle();
    EXPECT_TRUE(ranOnMain);
}

TEST_F(ContextTest, APrivateSaveIsSeenInTheMainContextAfterTheMerge) {
    mergeBothWays();
    auto ann = insert(*main, "Author", "name", "Ann");
    auto dune = insert(*main, "Book", "title", "Dune");
    dune->setObject("author", ann);
    auto doomed = insert(*main, "Book", "title", "Doomed");
    doomed->setObject("author", ann);
    ASSERT_THAT(main->save(), IsOk());
    background->performAndWait([] {});  // the main save's merge into the background has run
    ASSERT_EQ(ann->objects("books").size(), 2u);
    // Observation starts after the first save, so the list holds just what the background's change
    // brings about.
    std::vector<std::string> heard;
    dune->addObserver("title", [&](ManagedObject& o, const std::string&) {
        heard.push_back(textOf(o.value("title")));
    });

    // Identifiers, not objects, are carried over to the other context, which looks up its own copy
    // of each row.
    const ObjectID annID = ann->objectID();
    const ObjectID duneID = dune->objectID();
    const ObjectID doomedID = doomed->objectID();
    background->performAndWait([&] {
        auto author = background->existingObject(annID).value();
        background->existingObject(duneID).value()->setValue("title", "Dune Messiah");
        background->deleteObject(background->existingObject(doomedID).value());
        auto emma = insert(*background, "Book", "title", "Emma");
        emma->setObject("author", author);
        EXPECT_THAT(background->save(), IsOk());
    });
    // The background save has finished, but its merge is waiting on the main queue, which has not
    // run since.
    EXPECT_EQ(textOf(dune->value("title")), "Dune");  // not merged yet
    runMainUntilIdle();
    EXPECT_EQ(textOf(dune->value("title")), "Dune Messiah");
    EXPECT_EQ(heard, std::vector<std::string>{"Dune Messiah"});
    EXPECT_TRUE(doomed->isDeleted());
    std::vector<std::string> titles;
    for (const auto& book : ann->objects("books")) {
        titles.push_back(textOf(book->value("title")));
    }
    // Sorted because the test does not depend on the order in which a to-many relationship lists
    // its objects.
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Dune Messiah", "Emma"}));
    EXPECT_FALSE(main->hasChanges());  // merging does not save or dirty the context
}

TEST_F(ContextTest, AMergeKeepsTheReceiversUnsavedChanges) {
    mergeBothWays();
    auto ann = insert(*main, "Author", "name", "Ann");
    ann->setValue("rating", 1.0);
    ASSERT_THAT(main->save(), IsOk());
    // Lets the merge of this first save finish in the background, so that it cannot run into the
    // edits made there below.
    background->performAndWait([] {});
    // From here the name has an unsaved edit in main while the rating does not. The merge
    // therefore leaves "Ann (draft)" alone and moves the rating from 1.0 to 5.0, and the object
    // still counts as updated because the draft is not saved.
    ann->setValue("name", "Ann (draft)");
    const ObjectID annID = ann->objectID();
    background->performAndWait([&] {
        auto author = background->existingObject(annID).value();
        author->setValue("name", "Ann B.");
        author->setValue("rating", 5.0);
        EXPECT_THAT(background->save(), IsOk());
    });
    runMainUntilIdle();
    EXPECT_EQ(textOf(ann->value("name")), "Ann (draft)");
    EXPECT_EQ(ann->value("rating"), Value(5.0));
    EXPECT_TRUE(ann->isUpdated());
}

TEST_F(ContextTest, TheDidSaveNotificationListsTheChangedObjects) {
    auto ann = insert(*main, "Author", "name", "Ann");
    auto gone = insert(*main, "Author", "name", "Gone");
    ASSERT_THAT(main->save(), IsOk());
    // One update, one deletion and one insertion go into a single save, so each of the three lists
    // must hold exactly its own object.
    ann->setValue("name", "Ann B.");
    main->deleteObject(gone);
    auto added = insert(*main, "Tag", "name", "new");
    std::optional<Notification> seen;
    auto token = NotificationCenter::defaultCenter()->addObserver(
        kObjectContextDidSaveNotification, main, nullptr, [&](const Notification& n) { seen = n; });
    ASSERT_THAT(main->save(), IsOk());
    ASSERT_TRUE(seen);
    auto uris = [&](const char* key) { return *seen->userInfo.at(key).array(); };
    EXPECT_EQ(uris(kInsertedObjectsKey), Array{Value(added->objectID().uriRepresentation())});
    EXPECT_EQ(uris(kUpdatedObjectsKey), Array{Value(ann->objectID().uriRepresentation())});
    EXPECT_EQ(uris(kDeletedObjectsKey), Array{Value(gone->objectID().uriRepresentation())});
    EXPECT_EQ(seen->object, main);
}

TEST_F(ContextTest, RefreshWithoutMergingDiscardsChangesAndFaults) {
    auto ann = insert(*main, "Author", "name", "Ann");
    ASSERT_THAT(main->save(), IsOk());
    ann->setValue("name", "Unsaved");
    EXPECT_TRUE(main->hasChanges());
    // Without merging, the local edit is dropped and the object turns back into a fault. The next
    // read of the name loads the row again, giving "Ann" and ending the fault.
    main->refresh(ann, false);
    EXPECT_TRUE(ann->isFault());
    EXPECT_FALSE(main->hasChanges());
    EXPECT_EQ(textOf(ann->value("name")), "Ann");
    EXPECT_FALSE(ann->isFault());

    // A second edit shows that the object is still tracked after the refresh: the save must list
    // it as updated, and once only.
    ann->setValue("name", "Saved");
    std::optional<Notification> seen;
    auto token = NotificationCenter::defaultCenter()->addObserver(
        kObjectContextDidSaveNotification, main, nullptr, [&](const Notification& n) { seen = n; });
    ASSERT_THAT(main->save(), IsOk());
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->userInfo.at(kUpdatedObjectsKey).array()->size(), 1u);
}

TEST_F(ContextTest, RefreshWithMergingReadsTheStoreUnderLocalChanges) {
    auto ann = insert(*main, "Author", "name", "Ann");
    ASSERT_THAT(main->save(), IsOk());
    // A separate context whose saves are not merged into main, so ann stays out of date until the
    // refresh reads the store.
    auto other = store.mainContext(coordinator);
    auto copy = other->existingObject(ann->objectID()).value();
    copy->setValue("name", "Ann B.");
    copy->setValue("rating", 2.5);
    ASSERT_THAT(other->save(), IsOk());

    // The rating is edited on both sides and the name just in the other context. After the refresh
    // the name is the stored "Ann B.", while the local 4.0 wins over the stored 2.5.
    ann->setValue("rating", 4.0);
    main->refresh(ann, true);
    EXPECT_EQ(textOf(ann->value("name")), "Ann B.");
    EXPECT_EQ(ann->value("rating"), Value(4.0));
}

TEST_F(ContextTest, ExistingObjectIsNullForARowThatIsGone) {
    auto ann = insert(*main, "Author", "name", "Ann");
    ASSERT_THAT(main->save(), IsOk());
    const ObjectID id = ann->objectID();
    main->deleteObject(ann);
    ASSERT_THAT(main->save(), IsOk());
    // A fresh context has not seen the object, so the answer has to come from the store. A missing
    // row is a success holding null, and callers must test the pointer as well as the result.
    EXPECT_EQ(store.mainContext(coordinator)->existingObject(id), nullptr) << "a null success";
    EXPECT_EQ(main->existingObject(ObjectID()), nullptr);
}

TEST_F(ContextTest, ObserversHearEveryWriteAndTheirDependentKeys) {
    auto ann = insert(*main, "Author", "name", "Ann");
    auto dune = insert(*main, "Book", "title", "Dune");
    std::vector<std::string> heard;
    auto note = [&](ManagedObject&, const std::string& key) { heard.push_back(key); };
    // The returned number is the handle for removeObserver; the other two observers are left in
    // place.
    const std::uint64_t name = ann->addObserver("name", note);
    ann->addObserver("ID", note);
    ann->addObserver("books", note);

    ann->setValue("name", "Ann");
    ann->setValue("name", "Ann");    // equal values are still writes
    ann->setValue("remoteID", 7);    // ID depends on remoteID
    dune->setObject("author", ann);  // the inverse side changes too
    ann->removeObserver(name);
    ann->setValue("name", "Bea");
    // The first two entries are the equal writes, "ID" comes from the write to remoteID, and
    // "books" from setting the author on the other object. The write of "Bea" is missing because
    // its observer was removed before it.
    EXPECT_EQ(heard, (std::vector<std::string>{"name", "name", "ID", "books"}));
}

TEST_F(ContextTest, ObjectsLeaveTheirContextWhenItGoes) {
    auto ann = insert(*main, "Author", "name", "Ann");
    ASSERT_THAT(main->save(), IsOk());
    // This needs the last reference to the context to go. The test does not call mergeBothWays(),
    // whose callbacks hold main and would keep it alive.
    main.reset();
    EXPECT_EQ(ann->context(), nullptr);
    EXPECT_EQ(textOf(ann->value("name")), "Ann");  // loaded values stay readable
}

}  // namespace
}  // namespace orvo::store
