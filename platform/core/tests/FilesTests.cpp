#include "platform/core/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "testing/support/TemporaryFolder.h"

namespace orvo {
namespace {

using Names = std::vector<std::string>;

class FilesTest : public ::testing::Test {
protected:
    void TearDown() override { Files::failNthWrite(0); }

    std::filesystem::path at(const std::string& name) const { return folder_.path() / name; }

    std::string contents(const std::filesystem::path& path) const {
        std::optional<Data> bytes = Files::read(path);
        return bytes ? std::string(bytes->begin(), bytes->end()) : "<unreadable>";
    }

    mode_t mode(const std::filesystem::path& path) const {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return info.st_mode & 07777;
    }

    static void expectPosix(const std::optional<Error>& error, int code) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, kPosixErrorDomain);
        EXPECT_EQ(error->code, code);
    }

    testing::TemporaryFolder folder_;
};

TEST_F(FilesTest, AtomicWriteReplacesFileWhole) {
    ASSERT_EQ(Files::writeAtomically(at("file"), std::string_view("a longer old content")),
              std::nullopt);
    EXPECT_EQ(mode(at("file")), 0600u);
    ::chmod(at("file").c_str(), 0400);
    ASSERT_EQ(Files::writeAtomically(at("file"), Data{'n', 'e', 'w'}), std::nullopt);
    EXPECT_EQ(contents(at("file")), "new");
    EXPECT_EQ(mode(at("file")), 0400u);
    EXPECT_EQ(Files::list(folder_.path()), Names{"file"});
}

TEST_F(FilesTest, InjectedWriteFailureLeavesOldFileIntact) {
    ASSERT_EQ(Files::writeAtomically(at("file"), std::string_view("old")), std::nullopt);
    Files::failNthWrite(2);
    EXPECT_EQ(Files::writeAtomically(at("other"), std::string_view("first")), std::nullopt);
    expectPosix(Files::writeAtomically(at("file"), std::string_view("new")), EIO);
    EXPECT_EQ(contents(at("file")), "old");
    EXPECT_EQ(Files::list(folder_.path()), (Names{"file", "other"}));
    EXPECT_EQ(Files::writeAtomically(at("file"), std::string_view("newer")), std::nullopt);
    EXPECT_EQ(contents(at("file")), "newer");
}

TEST_F(FilesTest, FailuresCarryErrno) {
    Error error;
    EXPECT_FALSE(Files::read(at("missing"), &error));
    EXPECT_EQ(error.domain, kPosixErrorDomain);
    EXPECT_EQ(error.code, ENOENT);
    expectPosix(Files::writeAtomically(at("missing/file"), std::string_view("x")), ENOENT);
    expectPosix(Files::remove(at("missing")), ENOENT);
    expectPosix(Files::move(at("missing"), at("elsewhere")), ENOENT);
    EXPECT_FALSE(Files::list(at("missing"), &error));
    EXPECT_EQ(error.code, ENOENT);
}

TEST_F(FilesTest, CreateDirectoryMakesIntermediateFolders) {
    std::filesystem::path deep = at("a/b/c");
    EXPECT_EQ(Files::createDirectory(deep), std::nullopt);
    EXPECT_TRUE(Files::isDirectory(deep));
    EXPECT_EQ(Files::createDirectory(deep), std::nullopt);
    ASSERT_EQ(Files::writeAtomically(at("plain"), std::string_view("x")), std::nullopt);
    EXPECT_TRUE(Files::createDirectory(at("plain")));
    EXPECT_TRUE(Files::exists(at("plain")));
    EXPECT_FALSE(Files::isDirectory(at("plain")));
}

// Whatever the umask, what Files makes is the owner's alone, and a replaced file that others could
// read loses their bits.
TEST_F(FilesTest, FilesAndFoldersArePrivateWhateverTheUmask) {
    for (const mode_t umask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(umask);
        const mode_t previous = ::umask(umask);
        const auto top = at("u" + std::to_string(umask));
        EXPECT_EQ(Files::createDirectory(top / "a/b"), std::nullopt);
        EXPECT_EQ(Files::writeAtomically(top / "a/b/new", std::string_view("x")), std::nullopt);
        ASSERT_EQ(Files::writeAtomically(top / "old", std::string_view("x")), std::nullopt);
        ::chmod((top / "old").c_str(), 0664);
        EXPECT_EQ(Files::writeAtomically(top / "old", std::string_view("y")), std::nullopt);
        ::umask(previous);
        EXPECT_EQ(mode(top), 0700u);
        EXPECT_EQ(mode(top / "a"), 0700u);
        EXPECT_EQ(mode(top / "a/b"), 0700u);
        EXPECT_EQ(mode(top / "a/b/new"), 0600u);
        EXPECT_EQ(mode(top / "old"), 0600u);
    }
    ::chmod(folder_.path().c_str(), 0755);
    EXPECT_EQ(Files::createDirectory(folder_.path()), std::nullopt);
    EXPECT_EQ(mode(folder_.path()), 0755u);  // an existing folder is left as it is
}

TEST_F(FilesTest, ListIncludesHiddenEntries) {
    ASSERT_EQ(Files::writeAtomically(at(".hidden"), std::string_view("h")), std::nullopt);
    ASSERT_EQ(Files::writeAtomically(at("visible"), std::string_view("v")), std::nullopt);
    ASSERT_EQ(Files::createDirectory(at(".config")), std::nullopt);
    EXPECT_EQ(Files::list(folder_.path()), (Names{".config", ".hidden", "visible"}));
    EXPECT_EQ(Files::list(at(".config")), Names{});
}

TEST_F(FilesTest, RemoveIsRecursiveAndMoveRenames) {
    ASSERT_EQ(Files::createDirectory(at("tree/sub")), std::nullopt);
    ASSERT_EQ(Files::writeAtomically(at("tree/sub/leaf"), std::string_view("x")), std::nullopt);
    EXPECT_EQ(Files::move(at("tree"), at("moved")), std::nullopt);
    EXPECT_FALSE(Files::exists(at("tree")));
    EXPECT_EQ(contents(at("moved/sub/leaf")), "x");
    EXPECT_EQ(Files::remove(at("moved")), std::nullopt);
    EXPECT_EQ(Files::list(folder_.path()), Names{});
}

TEST_F(FilesTest, ExcludeFromBackupIsAnExtendedAttribute) {
    ASSERT_EQ(Files::writeAtomically(at("file"), std::string_view("x")), std::nullopt);
    EXPECT_EQ(Files::isExcludedFromBackup(at("file")), false);
    ASSERT_EQ(Files::setExcludedFromBackup(at("file"), true), std::nullopt);
    EXPECT_EQ(Files::isExcludedFromBackup(at("file")), true);
    EXPECT_GT(::getxattr(at("file").c_str(), "user.orvo.exclude-from-backup", nullptr, 0), 0);
    ASSERT_EQ(Files::setExcludedFromBackup(at("file"), false), std::nullopt);
    EXPECT_EQ(Files::isExcludedFromBackup(at("file")), false);
    EXPECT_EQ(Files::setExcludedFromBackup(at("file"), false), std::nullopt);

    expectPosix(Files::setExcludedFromBackup(at("missing"), true), ENOENT);
    Error error;
    EXPECT_EQ(Files::isExcludedFromBackup(at("missing"), &error), std::nullopt);
    EXPECT_EQ(error.code, ENOENT);
}

}  // namespace
}  // namespace orvo
