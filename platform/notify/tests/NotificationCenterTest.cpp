/*
 * Checks how a notification centre matches, orders and delivers posts, and how registrations end.
 * The fixture gives each test a private centre and a received_ list that observe() fills
 * synchronously, so those tests can compare the list as soon as post() returns. Parameterised
 * suites cover matching by name and by sender. Tests that deliver on a queue have to run the main
 * loop before they check for a delivery. Tokens are held in variables throughout, because dropping
 * one ends its registration.
 */
#include "platform/notify/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/RunLoop.h"

namespace orvo {
namespace {

class NotificationCenterTest : public ::testing::Test {
protected:
    // Observes `name` from `sender` synchronously, recording the names it receives in received_.
    ObserverToken observe(const std::string& name, const std::shared_ptr<void>& sender = nullptr,
                          const std::string& tag = "") {
        // The block captures this, so its token must not outlive the fixture; tests keep tokens as
        // locals, which end first. With the tag "kept" a post of "test.note" is recorded as
        // "kept:test.note", without a tag as "test.note".
        return center_->addObserver(name, sender, nullptr, [this, tag](const Notification& n) {
            received_.push_back(tag.empty() ? n.name : tag + ":" + n.name);
        });
    }

    std::shared_ptr<NotificationCenter> center_ = std::make_shared<NotificationCenter>();
    std::vector<std::string> received_;
};

struct NameCase {
    std::string observed;
    std::string posted;
    bool delivered;
};

class NotificationNameTest : public NotificationCenterTest,
                             public ::testing::WithParamInterface<NameCase> {};

TEST_P(NotificationNameTest, DeliversPostsOfTheObservedName) {
    auto token = observe(GetParam().observed);
    center_->post(GetParam().posted);
    EXPECT_EQ(received_.size() == 1, GetParam().delivered);
}

TEST_P(NotificationNameTest, TellsBeforeAPostWhetherAnObserverOfItsNameIsRegistered) {
    EXPECT_FALSE(center_->hasObservers(GetParam().posted));
    {
        // The inner scope ends the registration halfway through the test, so the same question can
        // be asked before, during and after it.
        auto token = observe(GetParam().observed);
        EXPECT_EQ(center_->hasObservers(GetParam().posted), GetParam().delivered);
    }
    EXPECT_FALSE(center_->hasObservers(GetParam().posted));  // the token took it away
}

// The "test.saved.more" case shows that names are compared whole: sharing a prefix with the
// observed name is not enough.
INSTANTIATE_TEST_SUITE_P(Names, NotificationNameTest,
                         ::testing::Values(NameCase{"test.saved", "test.saved", true},
                                           NameCase{"test.saved", "test.deleted", false},
                                           NameCase{"test.saved", "test.saved.more", false},
                                           NameCase{"", "test.anything", true}));

// One pairing of an observer's sender filter with the sender of a post, and whether the post
// should get through.
struct SenderCase {
    std::string name;
    int observedSender;  // index into the senders: -1 for any sender
    int postingSender;   // -1 for a post without object
    bool delivered;
};

class NotificationSenderTest : public NotificationCenterTest,
                               public ::testing::WithParamInterface<SenderCase> {
protected:
    std::shared_ptr<void> sender(int index) { return index < 0 ? nullptr : senders_[index]; }
    // Both senders hold the value 1 on purpose: a filter that compared contents instead of
    // pointers would deliver the "otherSender" case.
    std::vector<std::shared_ptr<void>> senders_ = {std::make_shared<int>(1),
                                                   std::make_shared<int>(1)};
};

TEST_P(NotificationSenderTest, FiltersOnTheSenderPointer) {
    auto token = observe("test.changed", sender(GetParam().observedSender));
    center_->post("test.changed", sender(GetParam().postingSender));
    EXPECT_EQ(received_.size() == 1, GetParam().delivered);
}

// An observer bound to sender 0 gets posts from sender 0 only, so neither sender 1 nor a post
// without object reaches it. An observer with index -1 passes a null sender and gets both kinds.
// The closing lambda labels each case with its name field instead of a number.
INSTANTIATE_TEST_SUITE_P(Senders, NotificationSenderTest,
                         ::testing::Values(SenderCase{"sameSender", 0, 0, true},
                                           SenderCase{"otherSender", 0, 1, false},
                                           SenderCase{"noObject", 0, -1, false},
                                           SenderCase{"anySenderWithObject", -1, 1, true},
                                           SenderCase{"anySenderNoObject", -1, -1, true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(NotificationCenterTest, HandsTheNotificationToObserversInTheOrderTheyWereAdded) {
    auto sender = std::make_shared<std::string>("sender");
    std::vector<Notification> seen;
    // The block stores a copy of the notification, so its fields can be checked after post() has
    // returned.
    auto first = center_->addObserver("test.note", nullptr, nullptr,
                                      [&](const Notification& n) { seen.push_back(n); });
    auto second = observe("test.note", nullptr, "second");
    center_->post("test.note", sender, Dictionary{{"count", 3}});

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "test.note");
    // Compares addresses, so this holds only if the very same object was handed on, not an equal
    // string.
    EXPECT_EQ(seen[0].object, sender);
    EXPECT_EQ(seen[0].userInfo, (Dictionary{{"count", 3}}));
    EXPECT_EQ(received_, (std::vector<std::string>{"second:test.note"}));
}

TEST_F(NotificationCenterTest, DeliversSynchronouslyOnThePostingThread) {
    std::thread::id deliveredOn;
    auto token = center_->addObserver("test.note", nullptr, nullptr, [&](const Notification&) {
        deliveredOn = std::this_thread::get_id();
    });
    std::thread::id postedOn;
    std::thread poster([&] {
        postedOn = std::this_thread::get_id();
        center_->post("test.note");
    });
    // Both ids are written on the poster thread; joining it first makes them settled and free of
    // races when they are compared.
    poster.join();
    EXPECT_EQ(deliveredOn, postedOn);
}

TEST_F(NotificationCenterTest, DeliversOnTheObserversQueue) {
    // A plain bool is enough here, since the main queue's block and the checks run on the same
    // thread. The two flags of the serial queue are atomic because another thread may write them.
    bool onMain = false;
    auto mainToken =
        center_->addObserver("test.note", nullptr, Queue::main(),
                             [&](const Notification&) { onMain = Queue::main()->isCurrent(); });
    auto serial = Queue::makeSerial("test.observer");
    std::atomic<bool> onSerial{false};
    std::atomic<bool> serialDelivered{false};
    auto serialToken = center_->addObserver("test.note", nullptr, serial, [&](const Notification&) {
        // Stored before serialDelivered, so once the wait below sees the delivery, this result is
        // already final.
        onSerial = serial->isCurrent();
        serialDelivered = true;
    });
    center_->post("test.note");
    EXPECT_FALSE(onMain);  // queued, not yet run

    EXPECT_TRUE(runMainUntil([&] { return onMain && serialDelivered; }));
    EXPECT_TRUE(onSerial);
}

TEST_F(NotificationCenterTest, RemovedObserversAreNotCalledAgain) {
    auto removed = observe("test.note", nullptr, "removed");
    // The unique_ptr lets the test destroy this token at a chosen moment instead of at the end of
    // the scope.
    auto destroyed = std::make_unique<ObserverToken>(observe("test.note", nullptr, "destroyed"));
    auto replaced = observe("test.note", nullptr, "replaced");
    auto kept = observe("test.note", nullptr, "kept");
    center_->removeObserver(removed);
    destroyed.reset();
    // Move assignment releases the registration that the variable held before it takes over the
    // empty token.
    replaced = ObserverToken();
    center_->post("test.note");
    EXPECT_EQ(received_, (std::vector<std::string>{"kept:test.note"}));
}

TEST_F(NotificationCenterTest, RemovalSkipsADeliveryAlreadyQueued) {
    bool called = false;
    auto token = center_->addObserver("test.note", nullptr, Queue::main(),
                                      [&](const Notification&) { called = true; });
    center_->post("test.note");
    // Falls between queueing and delivery: the main loop has not run since the post, so the block
    // is still waiting.
    center_->removeObserver(token);
    runMainUntilIdle();
    EXPECT_FALSE(called);
}

TEST_F(NotificationCenterTest, BlocksMayPostAddAndRemoveObservers) {
    // Declared before the block because it captures them by reference. It reads self only during a
    // post, by which time the assignment from addObserver() has finished.
    ObserverToken self;
    ObserverToken later;
    ObserverToken added;
    self = center_->addObserver("", nullptr, nullptr, [&](const Notification& n) {
        received_.push_back("self:" + n.name);
        if (n.name != "test.first") {
            return;
        }
        // The block goes on using its captures after removing itself, so the centre has to keep a
        // running block alive until it returns.
        center_->removeObserver(self);
        later = ObserverToken();
        added = observe("", nullptr, "added");
        // Reaches only "added", since self and later are already gone. When control returns to the
        // outer post of "test.first", later is skipped as removed, and added is not called because
        // it joined after that post began. The post of "test.second" then finds added alone, which
        // gives the three entries expected below.
        center_->post("test.nested");
    });
    later = observe("", nullptr, "later");
    center_->post("test.first");
    center_->post("test.second");
    EXPECT_EQ(received_, (std::vector<std::string>{"self:test.first", "added:test.nested",
                                                   "added:test.second"}));
}

// Has no expectation of its own: the token is destroyed at the end of the scope, after the fixture
// has dropped its centre, and that must pass without a crash.
TEST_F(NotificationCenterTest, ATokenMayOutliveItsCentre) {
    auto token = observe("test.note");
    center_.reset();
}

TEST(DefaultNotificationCenterTest, IsApartFromPrivateCentres) {
    bool called = false;
    // The default centre outlives this test, so the token is also what keeps the block from being
    // called after the local flag is gone.
    auto token = NotificationCenter::defaultCenter()->addObserver(
        "test.default", nullptr, nullptr, [&](const Notification&) { called = true; });
    // A temporary centre posts the same name first; the flag may change only with the later post
    // to the default centre.
    std::make_shared<NotificationCenter>()->post("test.default");
    EXPECT_FALSE(called);
    NotificationCenter::defaultCenter()->post("test.default");
    EXPECT_TRUE(called);
}

}  // namespace
}  // namespace orvo
