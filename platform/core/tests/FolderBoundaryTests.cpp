#include "platform/core/FolderBoundary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/core/Files.h"
#include "testing/support/TemporaryFolder.h"

namespace orvo {
namespace {

TEST(FolderBoundaryTest, TellsWhetherAPathResolvesInsideTheFolder) {
    testing::TemporaryFolder temporary;
    const std::filesystem::path root = temporary.path();
    ASSERT_FALSE(Files::createDirectory(root / "tree/sub"));
    ASSERT_FALSE(Files::createDirectory(root / "treehouse"));
    ASSERT_FALSE(Files::writeAtomically(root / "tree/sub/f", "f"));
    ASSERT_EQ(::symlink("sub/f", (root / "tree/inner").c_str()), 0);
    ASSERT_EQ(::symlink("../treehouse", (root / "tree/sibling").c_str()), 0);
    ASSERT_EQ(::symlink("gone", (root / "tree/dangling").c_str()), 0);
    ASSERT_EQ(::symlink((root / "tree").c_str(), (root / "treeLink").c_str()), 0);

    std::optional<FolderBoundary> boundary = FolderBoundary::make(root / "treeLink");
    ASSERT_TRUE(boundary);
    EXPECT_EQ(boundary->folder(), std::filesystem::canonical(root / "tree"));

    struct Case {
        std::string path;
        bool inside;
    };
    const std::vector<Case> cases = {
        {"tree", true},         {"tree/sub/f", true},     {"tree/inner", true},
        {"tree/sub/..", true},  {"tree/sibling", false},  {"treehouse", false},
        {"tree/..", false},     {"tree/dangling", false}, {"tree/missing", false},
        {"treeLink/sub", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(boundary->contains(root / c.path), c.inside) << c.path;
    }
}

TEST(FolderBoundaryTest, RefusesWhatIsNotAFolder) {
    testing::TemporaryFolder temporary;
    ASSERT_FALSE(Files::writeAtomically(temporary.path() / "file", "x"));
    Error error;
    EXPECT_FALSE(FolderBoundary::make(temporary.path() / "missing", &error));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_FALSE(FolderBoundary::make(temporary.path() / "file", &error));
    EXPECT_EQ(error.code, ENOTDIR);
    EXPECT_EQ(error.domain, kPosixErrorDomain);
}

}  // namespace
}  // namespace orvo
