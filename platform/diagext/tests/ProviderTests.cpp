/*
 * Checks how a provider picks files from a folder, what an attachment item records about its file,
 * and how the log mover passes a request to an installed hook. The folder tests share a fixture
 * whose entries each stand for one reason to be listed or left out. The provider base class is
 * tested through a small subclass that supplies its own listing, and the hook is process-wide, so
 * its test removes it again.
 */
#include "platform/diagext/Provider.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/core/Files.h"
#include "platform/diagext/LogMover.h"
#include "testing/support/ResultMatchers.h"
#include "testing/support/TemporaryFolder.h"

using orvo::testing::IsOk;

namespace orvo::diagext {
namespace {

using Names = std::vector<std::string>;

// Keeps the order of the items, so that comparing names also checks sorting.
Names namesOf(const std::vector<AttachmentItem>& items) {
    Names names;
    for (const AttachmentItem& item : items) {
        names.push_back(item.path().filename().string());
    }
    return names;
}

class ProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"stacks-b.ips", "Stacks-A.log", "stacks-LowMemory.ips",
                                 "crash.ips", "stacks-c.plist.gz"}) {
            ASSERT_THAT(Files::writeAtomically(folder_.path() / name, std::string(name)), IsOk());
        }
        ASSERT_THAT(Files::createDirectory(folder_.path() / "stacks-folder.ips"), IsOk());
        // The target is relative to the link's own folder, so this link leads to a real file whose
        // name matches as well. Listing it would report the same report twice.
        ASSERT_EQ(::symlink("stacks-b.ips", (folder_.path() / "stacks-link.ips").c_str()), 0);
        ASSERT_EQ(::symlink("gone", (folder_.path() / "stacks-dangling.ips").c_str()), 0);
    }

    static RegularExpression pattern(const char* text) {
        return *RegularExpression::make(text, RegularExpression::Options::CaseInsensitive);
    }

    testing::TemporaryFolder folder_;
};

// crash.ips fails the pattern, and the folder and both links fail although their names match.
TEST_F(ProviderTest, ListsTheMatchingFilesOfAFolderInNameOrder) {
    // Nothing ties the extension to the end of the name, so stacks-c.plist.gz matches. Ignoring
    // case lets in Stacks-A.log.
    RegularExpression reports = pattern("stacks.*\\.(plist|log|ips).*");
    RegularExpression excluded = pattern("(LowMemory|ExcResource).*");
    EXPECT_EQ(namesOf(Provider::filesInDirectory(folder_.path(), reports, &excluded)),
              (Names{"Stacks-A.log", "stacks-b.ips", "stacks-c.plist.gz"}));  // no link
    // The order is by character code, with capitals before small letters: "Stacks" precedes
    // "stacks", and "stacks-L" precedes "stacks-b".
    EXPECT_EQ(namesOf(Provider::filesInDirectory(folder_.path(), reports, nullptr)),
              (Names{"Stacks-A.log", "stacks-LowMemory.ips", "stacks-b.ips", "stacks-c.plist.gz"}));
    EXPECT_EQ(namesOf(Provider::filesInDirectory(folder_.path() / "missing", reports, nullptr)),
              Names{});
}

TEST_F(ProviderTest, ItemsCarryTheFileAndItsModificationDate) {
    std::filesystem::path file = folder_.path() / "crash.ips";
    // utimensat takes the access time first and the modification time second. They differ so that
    // reading the wrong one shows: 1'700'000'123 seconds and 500'000'000 nanoseconds give
    // 1'700'000'123.5.
    const struct timespec times[2] = {{1'700'000'000, 0}, {1'700'000'123, 500'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    AttachmentItem item = AttachmentItem::withPath(file);
    EXPECT_EQ(item.fileUrl(), Url::fileUrl(file.string()));
    EXPECT_EQ(item.modificationDate(), std::optional(Date(1'700'000'123.5)));
    EXPECT_FALSE(item.deleteOnAttach());
    // An item can be made for a file that does not exist; it then has no date rather than a zero
    // one.
    EXPECT_EQ(AttachmentItem::withPath(folder_.path() / "missing").modificationDate(),
              std::nullopt);
}

TEST(ProviderBaseTest, AnswersWithItsOwnListingAndDefaultFlags) {
    class Listing : public Provider {
    public:
        std::vector<AttachmentItem> attachmentList() override {
            return {AttachmentItem::withPath("/tmp/listed")};
        }
    };
    Listing provider;
    EXPECT_EQ(namesOf(provider.attachments({})), Names{"listed"});
    EXPECT_EQ(namesOf(Provider().attachments({})), Names{});
    EXPECT_FALSE(provider.isLoggingEnabled());
    EXPECT_FALSE(provider.loggingConsent());
    provider.setCanGenerateNewAttachment(true);
    EXPECT_TRUE(provider.canGenerateNewAttachment());
    EXPECT_FALSE(Provider::hostName().empty());
}

TEST(LogMoverTest, RunsTheInstalledHookWithTheRequestedExtensions) {
    EXPECT_TRUE(LogMover::moveSystemLogs());  // no hook: nothing to move
    std::vector<LogMover::Extensions> calls;
    // The result depends on the argument, so the checks below show that the hook's own answer is
    // returned: false without a list of extensions, true with one.
    LogMover::setHook([&](const LogMover::Extensions& extensions) {
        calls.push_back(extensions);
        return extensions.has_value();
    });
    EXPECT_FALSE(LogMover::moveSystemLogs());
    EXPECT_TRUE(LogMover::moveSystemLogs(std::vector<std::string>{"ips"}));
    // The hook refers to the local vector, so it must be gone before this test returns.
    LogMover::setHook(nullptr);
    EXPECT_TRUE(LogMover::moveSystemLogs());
    EXPECT_EQ(calls, (std::vector<LogMover::Extensions>{std::nullopt, Names{"ips"}}));
}

}  // namespace
}  // namespace orvo::diagext
