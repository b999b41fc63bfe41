/*
 * Builds a small real directory tree and compares the walking provider's answers with counts
 * worked out by hand. One provider answers the volume counts and a series of request types, and
 * the words of each answer are read as totals or as histogram buckets. Figures that depend on the
 * host's file system, such as extents and free space, are checked by sums and bounds instead of
 * exact values. The second test covers an interrupted walk, a missing folder and an unknown
 * request type.
 */
#include "fsstats/TreeWalkProvider.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// An interruption driven by a plain flag, with no signal involved: requested() returns whatever
// the test put in stop, and waitReadable() returns 0 at once.
class NotInterrupted : public Interruption {
public:
    bool requested() const override { return stop; }
    int waitReadable(int) const override { return 0; }
    bool stop = false;
};

// A made-up volume:
//   volume/            a.txt (10 bytes, extended attribute "user.fsstats"), empty, link -> a.txt
//   volume/docs/       report.bin (5000 bytes), fifo, hard (a second link to report.bin)
//   volume/docs/deep/  (empty)
class TreeWalkProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test processes running side by side out of each other's tree.
        // Clearing the folder first removes what an aborted run with the same number may have
        // left.
        volume = fs::temp_directory_path() / ("fsstats-walk-" + std::to_string(::getpid()));
        fs::remove_all(volume);
        fs::create_directories(volume / "docs" / "deep");
        std::ofstream(volume / "a.txt") << "0123456789";
        std::ofstream(volume / "empty");
        fs::create_symlink("a.txt", volume / "link");
        std::ofstream(volume / "docs" / "report.bin") << std::string(5000, 'x');
        fs::create_hard_link(volume / "docs" / "report.bin", volume / "docs" / "hard");
        ASSERT_EQ(::mkfifo((volume / "docs" / "fifo").c_str(), 0600), 0);
        // Some file systems refuse user attributes, so the outcome is kept and the expected counts
        // follow it instead of failing the setup.
        xattrs = ::setxattr((volume / "a.txt").c_str(), "user.fsstats", "1", 1, 0) == 0;
    }
    void TearDown() override { fs::remove_all(volume); }

    FileSystemInfoRequest ask(TreeWalkProvider& provider, std::uint32_t type) {
        FileSystemInfoRequest request;
        request.prepare(type);
        EXPECT_EQ(provider.query(volume.string(), request, notInterrupted), 0) << type;
        return request;
    }

    fs::path volume;
    bool xattrs = false;
    NotInterrupted notInterrupted;
};

TEST_F(TreeWalkProviderTest, MeasuresAMadeUpTreeWithKnownCounts) {
    TreeWalkProvider provider(2);
    const auto counts = provider.volumeCounts(volume.string());
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->files, 6u);        // a.txt, empty, link, report.bin, hard, fifo
    EXPECT_EQ(counts->directories, 3u);  // the volume, docs, deep

    const auto classes = ask(provider, 11);
    const std::uint32_t withXattrs = xattrs ? 1 : 0;
    // Four regular files (a.txt, empty, report.bin, hard), three directories, one symbolic link
    // and one fifo, then two names that share an inode with another, report.bin and hard. The last
    // word depends on whether the attribute could be set.
    EXPECT_EQ((std::vector<std::uint32_t>{classes.word(0), classes.word(1), classes.word(2),
                                          classes.word(3), classes.word(4), classes.word(5)}),
              (std::vector<std::uint32_t>{4, 3, 1, 1, 2, withXattrs}));

    // The word index is the bit length of the size: 10 is 1010 in binary, and 5000 lies between
    // 4096 and 8191. The hard link is counted under both of its names.
    const auto sizes = ask(provider, 6);  // file sizes: 0, 10 (4 bits), 5000 twice (13 bits)
    EXPECT_EQ(sizes.word(0), 1u);
    EXPECT_EQ(sizes.word(4), 1u);
    EXPECT_EQ(sizes.word(13), 2u);

    const auto links = ask(provider, 12);  // "a.txt": 5 bytes, 3 bits
    EXPECT_EQ(links.word(3), 1u);

    // The volume holds a.txt, empty, link and docs; docs holds report.bin, fifo, hard and deep.
    // The value 4 is 100 in binary, so both land in word 3, and the empty deep lands in word 0.
    const auto valence = ask(provider, 7);  // 4 entries (3 bits), 4 entries, 0 entries
    EXPECT_EQ(valence.word(3), 2u);
    EXPECT_EQ(valence.word(0), 1u);

    // The division drops the remainder: 4 / 5 is 0, 5 / 5 is 1 and 10 / 5 is 2.
    const auto names = ask(provider, 8);  // name lengths / 5
    EXPECT_EQ(names.word(0), 5u);         // docs, deep, link, hard, fifo
    EXPECT_EQ(names.word(1), 2u);         // a.txt, empty
    EXPECT_EQ(names.word(2), 1u);         // report.bin

    // How many extents a file has is up to the host's file system, so the sum over the buckets is
    // checked and not their spread.
    const auto extents = ask(provider, 4);
    std::uint32_t files = 0;
    for (std::size_t j = 0; j < 42; ++j) {
        files += extents.word(j);
    }
    EXPECT_EQ(files, 4u) << "one bucket entry per regular file";

    const auto attributes = ask(provider, 9);
    EXPECT_EQ(attributes.word(4), withXattrs) << "\"user.fsstats\\0\": 13 bytes, 4 bits";

    // The free space counts as a single extent. Its bucket varies with the host's disk, so again
    // the sum is checked.
    const auto free = ask(provider, 10);
    std::uint32_t freeExtents = 0;
    for (std::size_t j = 0; j < 42; ++j) {
        freeExtents += free.word(j);
    }
    EXPECT_EQ(freeExtents, 1u);
    const auto percent = ask(provider, 3);
    EXPECT_LE(percent.word(0), 100u);
    EXPECT_EQ(percent.word(2), 0u);

    const auto statistics = provider.volumeStatistics(volume.string());
    ASSERT_TRUE(statistics);
    EXPECT_GT(statistics->blockSize, 0u);
    EXPECT_GE(statistics->totalBlocks, statistics->freeBlocks);
}

TEST_F(TreeWalkProviderTest, AStopEndsTheWalkAndAMissingVolumeFails) {
    TreeWalkProvider provider;
    NotInterrupted stopped;
    stopped.stop = true;
    FileSystemInfoRequest request;
    request.prepare(6);
    EXPECT_EQ(provider.query(volume.string(), request, stopped), EINTR);
    // This interruption asks for no stop, yet the query still ends with EINTR: the provider
    // remembers the earlier one. That is why the checks below use new providers.
    EXPECT_EQ(provider.query(volume.string(), request, notInterrupted), EINTR)
        << "a stopped walk stays stopped";

    TreeWalkProvider missing;
    EXPECT_FALSE(missing.volumeCounts((volume / "nothing").string()));
    // The volume exists here, so the refusal can come from the type alone.
    request.prepare(99);
    TreeWalkProvider unknown;
    EXPECT_EQ(unknown.query(volume.string(), request, notInterrupted), EINVAL);
}

}  // namespace
