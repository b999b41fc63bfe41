#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/store/tests/StoreTestModel.h"
#include "testing/support/ResultMatchers.h"

namespace orvo::store {
namespace {

using ::orvo::testing::IsOk;
using testing::StoreFixture;

// With queue checking on, a use of a context or of one of its objects from a thread that does
// not run the context's queue ends the process; the same uses on the queue pass.
class QueueCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        wasChecking_ = ObjectContext::queueChecking();
        ObjectContext::setQueueChecking(true);
        coordinator = store.open();
        main = store.mainContext(coordinator);
        background = ObjectContext::make(ObjectContext::ConcurrencyType::PrivateQueue, coordinator,
                                         "test.private");
        background->performAndWait([&] {
            author = background->insertObject("Author");
            author->setValue("name", "Ann");
        });
        book = main->insertObject("Book");
    }
    void TearDown() override { ObjectContext::setQueueChecking(wasChecking_); }

    // Runs the use on a thread of its own (never the main thread, nor a context's queue).
    static void onAnotherThread(const std::function<void()>& use) { std::thread(use).join(); }

    StoreFixture store;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::shared_ptr<ObjectContext> main;
    std::shared_ptr<ObjectContext> background;
    std::shared_ptr<ManagedObject> author;  // of the private-queue context
    std::shared_ptr<ManagedObject> book;    // of the main-queue context

private:
    bool wasChecking_ = false;
};

TEST_F(QueueCheckTest, UsesOnTheContextsQueuePass) {
    background->performAndWait([&] {
        EXPECT_EQ(author->value("name"), Value("Ann"));
        author->setValue("name", "Bea");
        EXPECT_THAT(background->fetch(FetchRequest{"Author"}), IsOk());
        EXPECT_THAT(background->save(), IsOk());
    });
    book->setValue("title", "Dune");
    EXPECT_THAT(main->save(), IsOk());
    background->perform([this] { (void)background->hasChanges(); });
    background->performAndWait([] {});
}

TEST_F(QueueCheckTest, AUseOffTheQueueIsAFault) {
    const std::string message = "used off its queue";
    // A private-queue context from the test's own (main) thread, without perform.
    EXPECT_DEATH((void)background->fetch(FetchRequest{"Author"}), message);
    EXPECT_DEATH(background->insertObject("Author"), message);
    EXPECT_DEATH((void)background->save(), message);
    EXPECT_DEATH(author->value("name"), message);
    EXPECT_DEATH(author->setValue("name", "Bea"), message);
    // A main-queue context and its objects from another thread.
    EXPECT_DEATH(onAnotherThread([&] { (void)main->hasChanges(); }), message);
    EXPECT_DEATH(onAnotherThread([&] { book->setValue("title", "Dune"); }), message);
    EXPECT_DEATH(onAnotherThread([&] { (void)book->objects("chapters"); }), message);
    // Another context's queue is not this one's.
    EXPECT_DEATH(background->performAndWait([&] { book->value("title"); }), message);
}

}  // namespace
}  // namespace orvo::store
