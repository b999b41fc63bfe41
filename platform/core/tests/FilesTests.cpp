/*
 * Checks the file helpers against a real temporary folder: atomic writes, listing, folder
 * creation, moving, removing, permissions and the backup flag. Failures are expected as statuses
 * that carry the errno value in the POSIX domain. Several tests list the whole folder after
 * writing, which also shows that no helper file is left next to the target. One static switch
 * makes a chosen write fail, and the fixture resets it after a test.
 */
#include "platform/core/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "testing/support/ResultMatchers.h"
#include "testing/support/TemporaryFolder.h"

using orvo::testing::IsOk;

namespace orvo {
namespace {

using Names = std::vector<std::string>;

class FilesTest : public ::testing::Test {
protected:
    // The counter is shared by the process, so a failure still pending after a test that stopped
    // early would hit a write in the next one.
    void TearDown() override { Files::failNthWrite(0); }

    std::filesystem::path at(const std::string& name) const { return folder_.path() / name; }

    std::string contents(const std::filesystem::path& path) const {
        Result<Data> bytes = Files::read(path);
        return bytes ? std::string(bytes->begin(), bytes->end()) : "<unreadable>";
    }

    mode_t mode(const std::filesystem::path& path) const {
        // Starts zeroed, so that a path that cannot be examined gives 0, which matches none of the
        // expected modes.
        struct stat info {};
        ::stat(path.c_str(), &info);
        return info.st_mode & 07777;
    }

    static void expectPosix(const Status& status, int code) {
        ASSERT_THAT(status, ::testing::Not(IsOk()));
        EXPECT_EQ(status.error().domain, kPosixErrorDomain);
        EXPECT_EQ(status.error().code, code);
    }

    testing::TemporaryFolder folder_;
};

TEST_F(FilesTest, AtomicWriteReplacesFileWhole) {
    ASSERT_THAT(Files::writeAtomically(at("file"), std::string_view("a longer old content")),
                IsOk());
    EXPECT_EQ(mode(at("file")), 0600u);
    ::chmod(at("file").c_str(), 0400);
    // The file is read-only by now, and replacing it still works and keeps the 0400 mode. The new
    // text is shorter than the old one, so leftover bytes would show.
    ASSERT_THAT(Files::writeAtomically(at("file"), Data{'n', 'e', 'w'}), IsOk());
    EXPECT_EQ(contents(at("file")), "new");
    EXPECT_EQ(mode(at("file")), 0400u);
    EXPECT_EQ(Files::list(folder_.path()), Names{"file"});
}

TEST_F(FilesTest, InjectedWriteFailureLeavesOldFileIntact) {
    ASSERT_THAT(Files::writeAtomically(at("file"), std::string_view("old")), IsOk());
    // Counts from here: the first write passes, the second fails with EIO, and the third passes
    // again because the failure strikes once.
    Files::failNthWrite(2);
    EXPECT_THAT(Files::writeAtomically(at("other"), std::string_view("first")), IsOk());
    expectPosix(Files::writeAtomically(at("file"), std::string_view("new")), EIO);
    EXPECT_EQ(contents(at("file")), "old");
    EXPECT_EQ(Files::list(folder_.path()), (Names{"file", "other"}));
    EXPECT_THAT(Files::writeAtomically(at("file"), std::string_view("newer")), IsOk());
    EXPECT_EQ(contents(at("file")), "newer");
}

TEST_F(FilesTest, FailuresCarryErrno) {
    expectPosix(Files::read(at("missing")).status(), ENOENT);
    // The parent folder is not created on the way; that is left to createDirectory.
    expectPosix(Files::writeAtomically(at("missing/file"), std::string_view("x")), ENOENT);
    expectPosix(Files::remove(at("missing")), ENOENT);
    expectPosix(Files::move(at("missing"), at("elsewhere")), ENOENT);
    expectPosix(Files::list(at("missing")).status(), ENOENT);
}

TEST_F(FilesTest, CreateDirectoryMakesIntermediateFolders) {
    std::filesystem::path deep = at("a/b/c");
    EXPECT_THAT(Files::createDirectory(deep), IsOk());
    EXPECT_TRUE(Files::isDirectory(deep));
    // Creating a folder that exists succeeds, so callers need not check first. A plain file in its
    // place is an error.
    EXPECT_THAT(Files::createDirectory(deep), IsOk());
    ASSERT_THAT(Files::writeAtomically(at("plain"), std::string_view("x")), IsOk());
    expectPosix(Files::createDirectory(at("plain")), EEXIST);
    EXPECT_TRUE(Files::exists(at("plain")));
    EXPECT_FALSE(Files::isDirectory(at("plain")));
}

// Whatever the umask, what Files makes is the owner's alone, and a replaced file that others could
// read loses their bits.
TEST_F(FilesTest, FilesAndFoldersArePrivateWhateverTheUmask) {
    for (const mode_t umask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(umask);
        // The umask belongs to the whole process, so the old value is kept and put back before the
        // modes are checked.
        const mode_t previous = ::umask(umask);
        // Every round gets its own folder, named by the decimal value of the mask: u0, u18 and
        // u63.
        const auto top = at("u" + std::to_string(umask));
        EXPECT_THAT(Files::createDirectory(top / "a/b"), IsOk());
        EXPECT_THAT(Files::writeAtomically(top / "a/b/new", std::string_view("x")), IsOk());
        ASSERT_THAT(Files::writeAtomically(top / "old", std::string_view("x")), IsOk());
        ::chmod((top / "old").c_str(), 0664);
        // Replacing keeps the owner's bits and drops the others: 0664 becomes 0600, while the 0400
        // in the test above stays 0400.
        EXPECT_THAT(Files::writeAtomically(top / "old", std::string_view("y")), IsOk());
        ::umask(previous);
        EXPECT_EQ(mode(top), 0700u);
        EXPECT_EQ(mode(top / "a"), 0700u);
        EXPECT_EQ(mode(top / "a/b"), 0700u);
        EXPECT_EQ(mode(top / "a/b/new"), 0600u);
        EXPECT_EQ(mode(top / "old"), 0600u);
    }
    ::chmod(folder_.path().c_str(), 0755);
    EXPECT_THAT(Files::createDirectory(folder_.path()), IsOk());
    EXPECT_EQ(mode(folder_.path()), 0755u);  // an existing folder is left as it is
}

TEST_F(FilesTest, ListIncludesHiddenEntries) {
    ASSERT_THAT(Files::writeAtomically(at(".hidden"), std::string_view("h")), IsOk());
    ASSERT_THAT(Files::writeAtomically(at("visible"), std::string_view("v")), IsOk());
    ASSERT_THAT(Files::createDirectory(at(".config")), IsOk());
    // The comparison includes the order, so the list has to come back sorted and not in the order
    // the file system gives. The dot sorts before letters.
    EXPECT_EQ(Files::list(folder_.path()), (Names{".config", ".hidden", "visible"}));
    // An empty folder gives an empty list, without the "." and ".." entries.
    EXPECT_EQ(Files::list(at(".config")), Names{});
}

TEST_F(FilesTest, RemoveIsRecursiveAndMoveRenames) {
    ASSERT_THAT(Files::createDirectory(at("tree/sub")), IsOk());
    ASSERT_THAT(Files::writeAtomically(at("tree/sub/leaf"), std::string_view("x")), IsOk());
    EXPECT_THAT(Files::move(at("tree"), at("moved")), IsOk());
    EXPECT_FALSE(Files::exists(at("tree")));
    EXPECT_EQ(contents(at("moved/sub/leaf")), "x");
    EXPECT_THAT(Files::remove(at("moved")), IsOk());
    EXPECT_EQ(Files::list(folder_.path()), Names{});
}

TEST_F(FilesTest, ExcludeFromBackupIsAnExtendedAttribute) {
    ASSERT_THAT(Files::writeAtomically(at("file"), std::string_view("x")), IsOk());
    // A file that never had the attribute reads as false, not as an error.
    EXPECT_EQ(Files::isExcludedFromBackup(at("file")), false);
    ASSERT_THAT(Files::setExcludedFromBackup(at("file"), true), IsOk());
    EXPECT_EQ(Files::isExcludedFromBackup(at("file")), true);
    // With a size of 0, getxattr returns the length of the value without copying it, so a positive
    // result means that the attribute exists and is not empty.
    EXPECT_GT(::getxattr(at("file").c_str(), "user.orvo.exclude-from-backup", nullptr, 0), 0);
    ASSERT_THAT(Files::setExcludedFromBackup(at("file"), false), IsOk());
    EXPECT_EQ(Files::isExcludedFromBackup(at("file")), false);
    // Clearing a flag that is already clear counts as success.
    EXPECT_THAT(Files::setExcludedFromBackup(at("file"), false), IsOk());

    expectPosix(Files::setExcludedFromBackup(at("missing"), true), ENOENT);
    expectPosix(Files::isExcludedFromBackup(at("missing")).status(), ENOENT);
}

}  // namespace
}  // namespace orvo
