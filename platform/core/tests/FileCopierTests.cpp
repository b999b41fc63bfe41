/*
 * Checks copying of files and folder trees on a real temporary folder. The tests build a source
 * with the fixture's helpers, run the copier, and compare a flat listing of the result with the
 * expected tree, so an extra entry fails as surely as a missing one. They cover kept metadata,
 * symbolic links inside and outside the tree, refused sources and destinations, and a copy that
 * fails half way.
 */
#include "platform/core/FileCopier.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "platform/core/Files.h"
#include "testing/support/ResultMatchers.h"
#include "testing/support/TemporaryFolder.h"

using orvo::testing::IsOk;

namespace orvo {
namespace {

namespace fs = std::filesystem;

// A tree as relative path -> contents; folders end in "/".
using Tree = std::map<std::string, std::string>;

Tree treeAt(const fs::path& root) {
    Tree tree;
    // The iterator does not descend into linked folders by default, so a link that forms a cycle
    // cannot trap the walk.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        std::string relative = fs::relative(it->path(), root).string();
        // Links are tested first because is_directory follows them and would report a link to a
        // folder as a folder.
        if (it->is_symlink()) {
            tree[relative] = "<link>";
        } else if (it->is_directory()) {
            tree[relative + "/"] = "";
        } else {
            Result<Data> bytes = Files::read(it->path());
            tree[relative] = bytes ? std::string(bytes->begin(), bytes->end()) : "<unreadable>";
        }
    }
    return tree;
}

class FileCopierTest : public ::testing::Test {
protected:
    fs::path at(const std::string& name) const { return folder_.path() / name; }

    void write(const std::string& name, const std::string& text) const {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_THAT(Files::createDirectory(at(name).parent_path()), IsOk());
        ASSERT_THAT(Files::writeAtomically(at(name), text), IsOk());
    }

    void link(const std::string& target, const std::string& name) const {
        // The target is stored as given, so a relative one is resolved from the folder that holds
        // the link, not from the working directory.
        ASSERT_EQ(::symlink(target.c_str(), at(name).c_str()), 0) << name;
    }

    static void expectPosix(const Status& status, int code) {
        // The error may be read only from a failed status, so this check has to stop the helper
        // first.
        ASSERT_THAT(status, ::testing::Not(IsOk()));
        EXPECT_EQ(status.error().domain, kPosixErrorDomain);
        EXPECT_EQ(status.error().code, code);
    }

    testing::TemporaryFolder folder_;
};

TEST_F(FileCopierTest, CopiesAFileWithItsModeAndTimes) {
    write("log.txt", "line one\nline two\n");
    ASSERT_EQ(::chmod(at("log.txt").c_str(), 0640), 0);
    // The first entry is the access time, the second the modification time. The 250 nanoseconds
    // catch a copy that keeps whole seconds only. The times are set after writing because writing
    // changes them.
    const struct timespec times[2] = {{1'600'000'000, 0}, {1'650'000'000, 250}};
    ASSERT_EQ(::utimensat(AT_FDCWD, at("log.txt").c_str(), times, 0), 0);

    ASSERT_THAT(FileCopier::copy(at("log.txt"), at("copy.txt")), IsOk());
    EXPECT_EQ(treeAt(folder_.path()),
              (Tree{{"log.txt", "line one\nline two\n"}, {"copy.txt", "line one\nline two\n"}}));
    struct stat info {};
    ASSERT_EQ(::stat(at("copy.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(info.st_mtim.tv_sec, 1'650'000'000);
    EXPECT_EQ(info.st_mtim.tv_nsec, 250);
}

TEST_F(FileCopierTest, CopiesAFolderTreeWithHiddenFilesAndEmptyFolders) {
    write("src/top.log", "top");
    write("src/.hidden", "hidden");
    write("src/A/B/deep.log", "deep");
    write("src/A/empty.txt", "");
    ASSERT_THAT(Files::createDirectory(at("src/Empty")), IsOk());

    ASSERT_THAT(FileCopier::copy(at("src"), at("dst")), IsOk());
    EXPECT_EQ(treeAt(at("dst")), (Tree{{"top.log", "top"},
                                       {".hidden", "hidden"},
                                       {"A/", ""},
                                       {"A/B/", ""},
                                       {"A/B/deep.log", "deep"},
                                       {"A/empty.txt", ""},
                                       {"Empty/", ""}}));
}

// Links inside the tree become real files and folders in the copy, so the expected tree holds no
// link. SubAlias shows Sub's contents a second time, again without "up", which leads back to src
// there too. The dangling link and the pipe are skipped without failing the copy.
TEST_F(FileCopierTest, FollowsOnlyTheLinksThatStayInsideTheTree) {
    write("outside/secret.txt", "secret");
    write("src/real.log", "real");
    write("src/Sub/inner.log", "inner");
    link("real.log", "src/alias.log");                // inside: copied as a file
    link("Sub", "src/SubAlias");                      // inside: copied as a folder
    link("../outside/secret.txt", "src/secret.txt");  // out of the tree: left out
    link(at("outside").string(), "src/Outside");      // out of the tree: left out
    link("..", "src/Sub/up");                         // back to a folder being copied: a cycle
    link("missing", "src/dangling");
    ASSERT_EQ(::mkfifo(at("src/pipe").c_str(), 0600), 0);

    ASSERT_THAT(FileCopier::copy(at("src"), at("dst")), IsOk());
    EXPECT_EQ(treeAt(at("dst")), (Tree{{"real.log", "real"},
                                       {"alias.log", "real"},
                                       {"Sub/", ""},
                                       {"Sub/inner.log", "inner"},
                                       {"SubAlias/", ""},
                                       {"SubAlias/inner.log", "inner"}}));
}

// A link given as the source may point anywhere: its target becomes the thing to copy. The rule
// about staying inside the tree concerns links met below it.
TEST_F(FileCopierTest, FollowsTheSourceItselfWhenItIsALink) {
    write("elsewhere/Folder/f.txt", "f");
    write("elsewhere/file.txt", "file");
    link(at("elsewhere/Folder").string(), "FolderLink");
    link(at("elsewhere/file.txt").string(), "fileLink");

    ASSERT_THAT(FileCopier::copy(at("FolderLink"), at("folderCopy")), IsOk());
    ASSERT_THAT(FileCopier::copy(at("fileLink"), at("fileCopy")), IsOk());
    EXPECT_EQ(treeAt(at("folderCopy")), (Tree{{"f.txt", "f"}}));
    EXPECT_FALSE(fs::is_symlink(at("fileCopy")));
    EXPECT_EQ(treeAt(folder_.path()).at("fileCopy"), "file");
}

TEST_F(FileCopierTest, RefusesWhatCannotBeCopied) {
    write("a.txt", "a");
    write("b.txt", "b");
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
    expectPosix(FileCopier::copy(at("a.txt"), at("b.txt")), EEXIST);
    expectPosix(FileCopier::copy(at("missing"), at("c.txt")), ENOENT);
    expectPosix(FileCopier::copy(at("a.txt"), at("no/such/folder/a.txt")), ENOENT);
    // A pipe is an error as the source itself, although it is merely skipped inside a tree. An
    // ordinary open for reading would block here, since the pipe has no writer.
    expectPosix(FileCopier::copy(at("pipe"), at("pipe-copy")), EINVAL);
    EXPECT_EQ(Files::read(at("b.txt")), Data{'b'});
    EXPECT_FALSE(Files::exists(at("pipe-copy")));
}

TEST_F(FileCopierTest, AFailedTreeCopyLeavesNothingBehind) {
    // The destination lies so deep that the long name cannot be created below it, while the
    // short one before it can: the copy fails half way.
    fs::path deep = folder_.path();
    // Each step adds 201 characters, so the path ends up 3860 to 4060 long. Linux allows 4095 in a
    // path. Adding "/copy/a.txt" gives at most 4071, which fits; adding "/copy/" and 240 letters
    // gives at least 4106, which does not. The long name is still valid in src, because a single
    // name may have 255 bytes.
    while (deep.string().size() < 3'860) {
        deep /= std::string(200, 'd');
    }
    ASSERT_THAT(Files::createDirectory(deep), IsOk());
    write("src/a.txt", "a");
    write("src/" + std::string(240, 'z'), "z");

    expectPosix(FileCopier::copy(at("src"), deep / "copy"), ENAMETOOLONG);
    // The folder itself is short enough to be created, so a partial copy would be seen here.
    EXPECT_FALSE(Files::exists(deep / "copy"));
}

}  // namespace
}  // namespace orvo
