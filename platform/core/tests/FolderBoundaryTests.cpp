/*
 * Checks a boundary that is made from a folder and then tells whether other paths end up inside
 * it. Both sides are judged by where they lead once links and ".." are resolved, not by their
 * spelling. Making the boundary fails with a POSIX error if the folder is missing or is not a
 * folder.
 */
#include "platform/core/FolderBoundary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/core/Files.h"
#include "testing/support/ResultMatchers.h"
#include "testing/support/TemporaryFolder.h"

using orvo::testing::IsOk;

namespace orvo {
namespace {

TEST(FolderBoundaryTest, TellsWhetherAPathResolvesInsideTheFolder) {
    testing::TemporaryFolder temporary;
    const std::filesystem::path root = temporary.path();
    ASSERT_THAT(Files::createDirectory(root / "tree/sub"), IsOk());
    // Shares its first letters with "tree", so a plain text prefix comparison would wrongly take
    // it as inside.
    ASSERT_THAT(Files::createDirectory(root / "treehouse"), IsOk());
    ASSERT_THAT(Files::writeAtomically(root / "tree/sub/f", "f"), IsOk());
    ASSERT_EQ(::symlink("sub/f", (root / "tree/inner").c_str()), 0);
    ASSERT_EQ(::symlink("../treehouse", (root / "tree/sibling").c_str()), 0);
    ASSERT_EQ(::symlink("gone", (root / "tree/dangling").c_str()), 0);
    ASSERT_EQ(::symlink((root / "tree").c_str(), (root / "treeLink").c_str()), 0);

    // Made through a link, so the stored folder must be the resolved one. The expected path is
    // made canonical too, because the temporary folder may itself lie behind a link.
    Result<FolderBoundary> boundary = FolderBoundary::make(root / "treeLink");
    ASSERT_THAT(boundary, IsOk());
    EXPECT_EQ(boundary->folder(), std::filesystem::canonical(root / "tree"));

    struct Case {
        std::string path;
        bool inside;
    };
    // The folder itself counts as inside, and so does "tree/sub/..", which leads back to it. Paths
    // that lead to nothing, such as the dangling link, count as outside even though they are
    // spelled below the folder.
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
    ASSERT_THAT(Files::writeAtomically(temporary.path() / "file", "x"), IsOk());
    const Result<FolderBoundary> missing = FolderBoundary::make(temporary.path() / "missing");
    ASSERT_THAT(missing, ::testing::Not(IsOk()));
    EXPECT_EQ(missing.error().code, ENOENT);
    const Result<FolderBoundary> file = FolderBoundary::make(temporary.path() / "file");
    ASSERT_THAT(file, ::testing::Not(IsOk()));
    EXPECT_EQ(file.error().code, ENOTDIR);
    EXPECT_EQ(file.error().domain, kPosixErrorDomain);
}

}  // namespace
}  // namespace orvo
