/*
 * These tests drive the shared data manager against a real store file and check what ends up on
 * disk, in the main and private contexts, and in the notifications it posts. A test typically
 * saves through the private context, reads back through the main one, and turns the main run loop
 * wherever a merge has to be delivered there. The manager is built by the first data() call of a
 * test, so anything that must exist beforehand, such as a changed umask or an older store, is set
 * up before that call.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/entities/QVKAnswer.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKQuestion.h"
#include "model/entities/QVKUser.h"
#include "model/support/QVKSharedConstants.h"
#include "platform/core/DeviceRoot.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "sync/QVKData.h"
#include "sync/tests/StoredUsers.h"
#include "testing/support/DeviceSandbox.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

using orvo::store::ObjectContext;

// Worked out on each call rather than kept in a constant, because the device root changes from
// test to test. It has to name the same folder as the data manager uses, or the file checks below
// look in the wrong place.
std::filesystem::path storeFolder() {
    return std::filesystem::path(orvo::DeviceRoot::applicationSupportPath()) /
           "com.tolvane.marlowen.Velmar";
}

std::filesystem::path storeFile() {
    return storeFolder() / "feedback.sqlite";
}

// The file's inode number; 0 when it does not exist.
ino_t inodeOf(const std::filesystem::path& file) {
    struct stat status {};
    // Any failure of stat gives 0, not just a missing file, so a caller comparing inodes should
    // first make sure that the earlier number is not 0.
    return ::stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

// A fresh data manager on a fresh device root for every test.
class DataStoreTest : public ::testing::Test {
protected:
    DataStoreTest() { QVKData::resetSharedInstanceForTesting(); }
    // The order matters: work still queued on the main loop runs while the manager exists, and
    // only then is the manager dropped, so nothing spills over into the next test.
    ~DataStoreTest() override {
        orvo::runMainUntilIdle();
        QVKData::resetSharedInstanceForTesting();
    }

    // The first call after a reset creates the manager and opens the store; later calls in the
    // same test return that same instance.
    std::shared_ptr<QVKData> data() { return QVKData::sharedInstance(); }

    // A user saved by the private-queue context.
    void saveUserInPrivateContext(std::int64_t participantID, const std::string& username) {
        const auto& context = data()->privateQueueContext();
        context->performAndWait([&] {
            auto user = std::dynamic_pointer_cast<QVKUser>(context->insertObject("User"));
            user->setRemoteID(participantID);
            user->setUsername(username);
            // A failed ASSERT here returns from the lambda only. The failure is recorded, but the
            // calling test carries on.
            ASSERT_THAT(context->save(), IsOk());
        });
    }

    std::vector<std::pair<std::int64_t, std::string>> storedUsers() {
        // The leading :: picks the free function; without it the name would find this member,
        // which takes no argument.
        return ::storedUsers(*data());
    }

    // As a member it is built before the constructor body runs and destroyed after the destructor
    // body, so both resets of the manager happen while the sandbox is in place.
    DeviceSandbox sandbox_;
};

TEST_F(DataStoreTest, FirstStartOpensTheStoreFileWithTwoNamedContexts) {
    const auto manager = data();
    EXPECT_TRUE(std::filesystem::is_regular_file(storeFile()));
    EXPECT_TRUE(manager->persistentStoreCoordinator()->hasStore());
    EXPECT_EQ(manager, data()) << "one data manager per process";

    const auto& main = manager->mainQueueContext();
    const auto& privateContext = manager->privateQueueContext();
    EXPECT_EQ(main->name(), "Velmar.mainContext");
    EXPECT_EQ(main->queue(), orvo::Queue::main());
    EXPECT_EQ(privateContext->name(), "Velmar.privateContext");
    EXPECT_NE(privateContext->queue(), orvo::Queue::main());
    EXPECT_EQ(main->coordinator(), manager->persistentStoreCoordinator());
    EXPECT_EQ(privateContext->coordinator(), manager->persistentStoreCoordinator());
    EXPECT_EQ(manager->currentUser(), nullptr);
}

// Whatever the umask, the folders the data manager makes and the store in them are the user's
// alone.
TEST_F(DataStoreTest, TheStoreAndTheFoldersMadeForItArePrivateWhateverTheUmask) {
    // A umask of 0 strips no bits, so the modes found below come from the creating code alone. The
    // mask belongs to the whole process and is therefore put back straight after the save.
    const mode_t previous = ::umask(0);
    // This holds the test's first data() call, so the folders and the store are made under the
    // zero mask, and the save gives the side files a reason to exist.
    saveUserInPrivateContext(1, "ann");
    ::umask(previous);
    const std::string file = storeFile().string();
    const std::pair<std::filesystem::path, mode_t> expected[] = {
        {storeFolder().parent_path(), 0700},  // Application Support
        {storeFolder(), 0700},
        {file, 0600},
        {file + "-wal", 0600},
        {file + "-shm", 0600},
    };
    for (const auto& [path, bits] : expected) {
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0) << path;
        // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: a
        // regular file with st_mode 0100600 compares as 0600.
        EXPECT_EQ(status.st_mode & 07777, bits) << path;
    }
}

TEST_F(DataStoreTest, EachContextMergesTheOthersSavesOnItsOwnQueue) {
    saveUserInPrivateContext(1, "ann");
    orvo::runMainUntilIdle();
    const auto manager = data();
    const auto onMain = std::dynamic_pointer_cast<QVKUser>(manager->fetchEntity("User", 1));
    ASSERT_NE(onMain, nullptr);
    // Reading the name now loads "ann" into the main context's object, so the later checks show
    // whether a merge reached it and not merely what a first load would find.
    ASSERT_EQ(onMain->username(), "ann");

    const auto& privateContext = manager->privateQueueContext();
    std::shared_ptr<QVKUser> onPrivate;
    // The object fetched here belongs to the private context, so both this change and the later
    // read of it go through performAndWait.
    privateContext->performAndWait([&] {
        onPrivate = manager->userForUsername("ann");
        onPrivate->setUsername("anna");
        ASSERT_THAT(privateContext->save(), IsOk());
    });
    EXPECT_EQ(onMain->username(), "ann") << "the merge waits for the main queue";
    orvo::runMainUntilIdle();
    EXPECT_EQ(onMain->username(), "anna");

    onMain->setUsername("annie");
    ASSERT_THAT(manager->saveToStore(), orvo::testing::IsOk());
    // Stays empty if the block never runs, which then fails the comparison with "annie".
    std::optional<std::string> seenPrivately;
    privateContext->performAndWait([&] { seenPrivately = onPrivate->username(); });
    EXPECT_EQ(seenPrivately, "annie");
}

TEST_F(DataStoreTest, SavesOfOtherContextsAreNotMerged) {
    saveUserInPrivateContext(1, "ann");
    orvo::runMainUntilIdle();
    const auto manager = data();
    const auto onMain = std::dynamic_pointer_cast<QVKUser>(manager->fetchEntity("User", 1));
    ASSERT_NE(onMain, nullptr);
    ASSERT_EQ(onMain->username(), "ann");

    const auto other = ObjectContext::make(ObjectContext::ConcurrencyType::PrivateQueue,
                                           manager->persistentStoreCoordinator());
    other->performAndWait([&] {
        auto user = std::dynamic_pointer_cast<QVKUser>(
            other->fetch(orvo::store::FetchRequest("User"))->front());
        user->setUsername("someone else");
        ASSERT_THAT(other->save(), IsOk());
    });
    // Gives a merge that was wrongly queued for the main context its chance to run; without this
    // the next check would pass too early to prove anything.
    orvo::runMainUntilIdle();
    EXPECT_EQ(onMain->username(), "ann");
}

TEST_F(DataStoreTest, IncompatibleStoreIsReplacedTogetherWithItsSideFiles) {
    // An older model's store, kept open elsewhere so that its side files stay as they are.
    std::filesystem::create_directories(storeFolder());
    auto model = std::make_shared<orvo::store::Model>();
    model->addEntity("Legacy").addAttribute("note", orvo::store::AttributeType::String);
    // This coordinator and its context live to the end of the test. While they hold the old files
    // open, the file system cannot hand the same inode numbers to new files, which keeps the
    // comparison at the end sound.
    auto legacy = std::make_shared<orvo::store::PersistentStoreCoordinator>(model);
    ASSERT_THAT(legacy->addStore(storeFile()), IsOk());
    auto context = ObjectContext::make(ObjectContext::ConcurrencyType::MainQueue, legacy);
    context->insertObject("Legacy")->setValue("note", "older");
    ASSERT_THAT(context->save(), IsOk());
    const std::vector<std::string> sideFiles{"feedback.sqlite-wal", "feedback.sqlite-shm"};
    std::map<std::string, ino_t> olderInodes;
    for (const std::string& name : sideFiles) {
        olderInodes[name] = inodeOf(storeFolder() / name);
        // A 0 here would differ from any real inode later and make the replacement check pass for
        // nothing.
        ASSERT_NE(olderInodes[name], 0u) << name;
    }

    const auto manager = data();

    ASSERT_TRUE(manager->persistentStoreCoordinator()->hasStore());
    // Writing and reading a user proves that the new store works with the current model, and makes
    // it write before its side files are examined.
    saveUserInPrivateContext(1, "ann");
    EXPECT_EQ(storedUsers().size(), 1u);
    for (const std::string& name : sideFiles) {
        EXPECT_NE(inodeOf(storeFolder() / name), olderInodes[name])
            << name << " of the older store was kept";
    }
}

TEST_F(DataStoreTest, LoginLeavesTheParticipantAsTheOneUserAndPostsOnTheOwnCentre) {
    const auto manager = data();
    std::vector<std::string> ownPosts;
    std::vector<std::string> processPosts;
    auto own = manager->notificationCenter()->addObserver(
        "", nullptr, nullptr, [&](const orvo::Notification& n) { ownPosts.push_back(n.name); });
    // Listens on the process-wide centre for the same log-in name; its list has to stay empty.
    auto process = orvo::NotificationCenter::defaultCenter()->addObserver(
        QVKUserDidLogIn, nullptr, nullptr,
        [&](const orvo::Notification& n) { processPosts.push_back(n.name); });

    ASSERT_TRUE(manager->didLogInWithUsername("ann", 1));
    ASSERT_TRUE(manager->didLogInWithUsername("bob", 2));

    // The second log-in removes ann's row, so one pair is left, not two.
    EXPECT_EQ(storedUsers(), (std::vector<std::pair<std::int64_t, std::string>>{{2, "bob"}}));
    const auto user = manager->currentUser();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->context(), manager->mainQueueContext());
    EXPECT_EQ(user->ID(), 2);
    EXPECT_EQ(user->username(), "bob");
    EXPECT_EQ(ownPosts, (std::vector<std::string>{QVKUserDidLogIn, QVKUserDidLogIn}));
    EXPECT_TRUE(processPosts.empty());

    // Same identifier with a new name: the row for 2 is renamed, and no second row appears.
    ASSERT_TRUE(manager->didLogInWithUsername("robert", 2));
    EXPECT_EQ(storedUsers(), (std::vector<std::pair<std::int64_t, std::string>>{{2, "robert"}}));
}

TEST_F(DataStoreTest, LogOutClearsTheCurrentUserAndKeepsTheStore) {
    const auto manager = data();
    ASSERT_TRUE(manager->didLogInWithUsername("ann", 1));
    // No project is inserted in this test, yet the result must test true while a user is logged in
    // and false after log-out.
    ASSERT_TRUE(manager->projects());
    std::vector<std::string> posts;
    // Added after the log-in, so the list holds the log-out post alone.
    auto own = manager->notificationCenter()->addObserver(
        "", nullptr, nullptr, [&](const orvo::Notification& n) { posts.push_back(n.name); });

    manager->didLogOut();

    EXPECT_EQ(manager->currentUser(), nullptr);
    EXPECT_FALSE(manager->projects());
    EXPECT_EQ(posts, std::vector<std::string>{QVKUserDidLogOut});
    const auto stored = manager->userForUsername("ann");
    ASSERT_NE(stored, nullptr) << "log-out deletes nothing";
    EXPECT_EQ(stored->context(), manager->privateQueueContext());
    EXPECT_EQ(manager->userForUsername("nobody"), nullptr);
}

TEST_F(DataStoreTest, FetchEntityLooksUpByPortalIdentifierOnTheMainContext) {
    saveUserInPrivateContext(7, "ann");
    const auto found = data()->fetchEntity("User", 7);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->context(), data()->mainQueueContext());
    EXPECT_EQ(data()->fetchEntity("User", 8), nullptr);
    // The identifier 7 exists, but for a User; the lookup is bound to the entity name as well as
    // the number.
    EXPECT_EQ(data()->fetchEntity("Project", 7), nullptr);
}

TEST_F(DataStoreTest, ReduceToFaultDropsUnsavedChanges) {
    saveUserInPrivateContext(7, "ann");
    const auto user = std::dynamic_pointer_cast<QVKUser>(data()->fetchEntity("User", 7));
    ASSERT_NE(user, nullptr);
    user->setUsername("changed");

    data()->reduceToFault(user);

    // Checked before the name is read, since that read has to bring "ann" back from the store.
    EXPECT_TRUE(user->isFault());
    EXPECT_EQ(user->username(), "ann");
    EXPECT_FALSE(data()->mainQueueContext()->hasChanges());
}

TEST_F(DataStoreTest, FormResponsesListTheirAnswersByQuestionRole) {
    const auto& context = data()->mainQueueContext();
    auto response =
        std::dynamic_pointer_cast<QVKFormResponse>(context->insertObject("FormResponse"));
    std::map<std::string, std::shared_ptr<QVKAnswer>> answerOf;
    for (const char* role : {":title", ":description", ":area", ":type"}) {
        auto question = std::dynamic_pointer_cast<QVKQuestion>(context->insertObject("Question"));
        question->setRole(std::string(role));
        auto answer = std::dynamic_pointer_cast<QVKAnswer>(context->insertObject("Answer"));
        answer->setQuestion(question);
        // The link is set from the answer's side only; the response must find its answers through
        // it.
        answer->setFormResponse(response);
        answerOf[role] = answer;
    }
    ASSERT_THAT(data()->saveToStore(), orvo::testing::IsOk());

    using Answers = std::vector<std::shared_ptr<QVKAnswer>>;
    // The pointers are compared, so each list must hold exactly the one object made for its role;
    // an answer of another role would make it too long.
    EXPECT_EQ(response->titleAnswers(), Answers{answerOf[":title"]});
    EXPECT_EQ(response->problemDescriptionAnswers(), Answers{answerOf[":description"]});
    EXPECT_EQ(response->issueAreaAnswers(), Answers{answerOf[":area"]});
    EXPECT_EQ(response->issueTypeAnswers(), Answers{answerOf[":type"]});
}

}  // namespace
