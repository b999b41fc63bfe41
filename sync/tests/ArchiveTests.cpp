/*
 * Tests how QVKArchive turns files and folders into a gzip-compressed tar, and what it leaves
 * behind when something goes wrong. A test lays out files in a temporary folder, opens an archive
 * with initWithPath, adds to it, closes it, and only then reads the result back by way of the
 * read-back helpers. Add calls report nothing to the caller, so failures are judged by the log
 * captured from standard output, by the result of closeArchive and by whether the file exists. The
 * write-failure counter is static and shared by the tests, so the fixture clears it after each
 * one.
 */
#include <archive.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "model/support/QVKSharedConstants.h"
#include "platform/core/Files.h"
#include "platform/core/Json.h"
#include "platform/defaults/UserDefaults.h"
#include "sync/QVKArchive.h"
#include "sync/QVKArchiveGzipStream.h"
#include "sync/tests/ArchiveReadBack.h"
#include "testing/support/DeviceSandbox.h"
#include "testing/support/ResultMatchers.h"
#include "testing/support/TemporaryFolder.h"

using orvo::testing::IsOk;

namespace {

using namespace archive_testing;

class ArchiveTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the sandbox is in place when the default is
    // written. The log level is set for every test because many of them search the log for exact
    // lines.
    ArchiveTest() {
        QVKSharedConstants::resetForTesting();
        EXPECT_THAT(orvo::UserDefaults::standard()->set("LogLevel", 4), IsOk());
    }
    // The counter outlives the test that set it; left armed, it would make a write fail in
    // whichever test runs next.
    ~ArchiveTest() override { QVKArchive::failNthWrite(0); }

    fs::path at(const std::string& name) const { return folder_.path() / name; }

    // Creates the parent first, so a name such as "D/A/B/f" needs no preparation. A failed ASSERT
    // here leaves only this helper; the test itself carries on.
    void write(const std::string& name, const std::string& bytes) const {
        ASSERT_THAT(orvo::Files::createDirectory(at(name).parent_path()), IsOk());
        ASSERT_THAT(orvo::Files::writeAtomically(at(name), bytes), IsOk());
    }

    // The target is stored as plain text and not checked, so it may be relative to the link's own
    // folder, absolute, or name nothing at all.
    void link(const std::string& target, const std::string& name) const {
        ASSERT_EQ(::symlink(target.c_str(), at(name).c_str()), 0) << name;
    }

    // Archives the top level of `folder` as the attachment collector does: files under their
    // own names, folders with their own names as entry folder, then the token file, if any.
    std::optional<fs::path> archiveFolder(const fs::path& folder, const fs::path& archivePath,
                                          const std::optional<fs::path>& tokenFile = {}) {
        // A null archive and a failed close both come back as nullopt, so callers of this helper
        // cannot tell the two apart.
        std::unique_ptr<QVKArchive> archive = QVKArchive::initWithPath(archivePath);
        if (!archive) {
            return std::nullopt;
        }
        // The order of this list becomes the order of the entries, and the tests compare whole
        // name lists. A folder that cannot be listed counts as empty.
        std::vector<std::string> names = orvo::Files::list(folder).valueOr(Names{});
        for (const std::string& name : names) {
            if (orvo::Files::isDirectory(folder / name)) {
                archive->addDirectoryToArchive(folder / name, name);
            } else {
                archive->addFileToArchive(folder / name, name);
            }
        }
        if (tokenFile) {
            archive->addFileToArchive(*tokenFile, "__quendrel.json");
        }
        return archive->closeArchive();
    }

    template <typename F>
    static std::string logOf(F&& f) {
        ::testing::internal::CaptureStdout();
        // Only one capture of standard output can be active at a time, so the callable must not
        // start another. Its results leave through variables it captures by reference.
        f();
        return ::testing::internal::GetCapturedStdout();
    }

    DeviceSandbox sandbox_;
    orvo::testing::TemporaryFolder folder_;
};

TEST_F(ArchiveTest, WritesGzipUstarThatLibarchiveAndGnuTarReadAlike) {
    // The sizes sit on the edges of the 8192-byte reads: nothing, exactly one full block, and
    // 98305 bytes, which is twelve blocks and one byte.
    const Contents files = {
        {"top.log", "first line\nsecond line\n"},
        {".hidden", "hidden"},
        {"empty.txt", ""},
        {"block.bin", randomBytes(8192, 1)},
        {"X/f", "in a gathered folder"},
        {"X/big.bin", randomBytes(8192 * 12 + 1, 2)},
        {"D/A/B/f", "two levels down"},
        {"D/A/note", "one level down"},
    };
    for (const auto& [name, bytes] : files) {
        write("S/" + name, bytes);
    }
    ASSERT_THAT(orvo::Files::createDirectory(at("S/Empty/Inner")), IsOk());
    // The token file lies beside S, not in it; otherwise it would be stored once with the folder
    // and again as the token.
    write("own/__quendrel.json",
          orvo::Json::write(orvo::Value(orvo::Dictionary{{"feedback_id", orvo::Value(4711)}})));

    std::optional<fs::path> archive =
        archiveFolder(at("S"), at("S.tar.gz"), at("own/__quendrel.json"));
    ASSERT_EQ(archive, std::optional(at("S.tar.gz")));

    // Names sort by byte value: the dot first, then capitals, then small letters, so "D/A/B/f"
    // comes before "D/A/note". An underscore would sort before "block.bin", so the token's last
    // place comes from being added last, not from sorting.
    const Names expected = {".hidden",   "D/A/B/f",   "D/A/note", "X/big.bin",      "X/f",
                            "block.bin", "empty.txt", "top.log",  "__quendrel.json"};
    ReadBack back = readWithLibarchive(*archive);
    ASSERT_TRUE(back.opened);
    EXPECT_EQ(back.filter, ARCHIVE_FILTER_GZIP);
    EXPECT_EQ(back.format, ARCHIVE_FORMAT_TAR_USTAR);
    EXPECT_EQ(back.names, expected);
    EXPECT_EQ(back.fileTypes, std::vector<int>(expected.size(), AE_IFREG));  // no folder entries
    EXPECT_EQ(listWithTar(*archive), expected);
    // The literal is split because "\0" followed directly by two zeros would be read as one octal
    // escape. The length 8 is given because the string holds a NUL.
    EXPECT_EQ(ustarMagicAt(*archive, 0), std::string("ustar\0"
                                                     "00",
                                                     8));

    Contents expectedContents = files;
    expectedContents["__quendrel.json"] = R"({"feedback_id":4711})";
    back.contents.erase("");
    EXPECT_EQ(back.contents, expectedContents);
    ASSERT_THAT(orvo::Files::createDirectory(at("extracted")), IsOk());
    EXPECT_EQ(extractWithTar(*archive, at("extracted")), expectedContents);
    // Indexing a map adds a missing key, so this lookup comes after the comparisons of the whole
    // map.
    EXPECT_EQ(orvo::Json::parse(back.contents["__quendrel.json"]).valueOr(orvo::Value()),
              orvo::Value(orvo::Dictionary{{"feedback_id", orvo::Value(4711)}}));
}

TEST_F(ArchiveTest, AnArchiveOfManyCompressionChunksKeepsItsOrderAndItsMarkerLast) {
    // Text that compresses, random bytes that do not, and small files between them, so that
    // entries start and end inside and across the chunks compressed in parallel.
    std::string text;
    // Lines are about 60 bytes, so roughly 52,000 are needed. The largest product is then near 415
    // million and fits an int; a target more than five times as large would overflow it.
    for (int line = 0; text.size() < 3 * 1024 * 1024; ++line) {
        text += "2024-03-01 12:00:" + std::to_string(line % 60) + " kernel[0] <Notice>: state " +
                std::to_string(line * 7919 % 100003) + " changed\n";
    }
    // The sizes are chosen for alignment. capture.bin ends 333 bytes into a 512-byte tar block and
    // needs 179 bytes of padding, while c.txt together with its 512-byte header comes to exactly
    // kChunkSize.
    const Contents files = {
        {"a/system.log", text},
        {"a/tiny.txt", "tiny"},
        {"b/capture.bin", randomBytes(2 * 1024 * 1024 + 333, 7)},
        {"b/empty", ""},
        {"c.txt", std::string(QVKArchiveGzipStream::kChunkSize - 512, 'c')},
    };
    for (const auto& [name, bytes] : files) {
        write("S/" + name, bytes);
    }
    write("own/__quendrel.json", R"({"feedback_id":7})");
    ASSERT_EQ(archiveFolder(at("S"), at("S.tar.gz"), at("own/__quendrel.json")),
              std::optional(at("S.tar.gz")));

    const Names expected = {"a/system.log", "a/tiny.txt", "b/capture.bin",
                            "b/empty",      "c.txt",      "__quendrel.json"};
    ReadBack back = readWithLibarchive(at("S.tar.gz"));
    EXPECT_EQ(back.filter, ARCHIVE_FILTER_GZIP);
    EXPECT_EQ(back.names, expected);
    EXPECT_EQ(listWithTar(at("S.tar.gz")), expected);
    Contents expectedContents = files;
    expectedContents["__quendrel.json"] = R"({"feedback_id":7})";
    EXPECT_EQ(back.contents, expectedContents);
    ASSERT_THAT(orvo::Files::createDirectory(at("extracted")), IsOk());
    EXPECT_EQ(extractWithTar(at("S.tar.gz"), at("extracted")), expectedContents);
    // One gzip member: GNU gzip's own check, and nothing after the end of the tar stream.
    EXPECT_EQ(run("gzip -t " + quoted(at("S.tar.gz")) + " && echo ok"), "ok\n");
    struct stat status {};
    ASSERT_EQ(::stat(at("S.tar.gz").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(ArchiveTest, AFailedWriteOfTheCompressedFileRemovesTheArchive) {
    // The file may grow to 256 KiB only: writing past it fails with EFBIG, as a full disk would.
    write("S/capture.bin", randomBytes(2 * 1024 * 1024, 8));
    // Sorts after capture.bin, so one more add call follows the large file, whose random bytes
    // cannot be compressed below the limit.
    write("S/late.txt", "late");
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards without special rights.
    limited.rlim_cur = 256 * 1024;
    // By default SIGXFSZ ends the process, and the write would never return EFBIG. The signal is
    // therefore ignored before the limit is set and restored only after the limit is lifted.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::optional<fs::path> archive;
    std::string log = logOf([&] { archive = archiveFolder(at("S"), at("S.tar.gz")); });
    // The limit holds for every file the process writes, so it is lifted before the checks, which
    // may print output of their own.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(archive, std::nullopt);
    EXPECT_FALSE(orvo::Files::exists(at("S.tar.gz")));
    EXPECT_NE(log.find("Error writing archive at path " + at("S.tar.gz").string() + ": "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("File too large"), std::string::npos) << log;
}

TEST_F(ArchiveTest, EntriesCarryTheFileStatusWithoutOwnerNames) {
    write("S/script.sh", "#!/bin/sh\n");
    // 0751 reads as rwx for the owner, r-x for the group and --x for others, which is the mode
    // string expected below. The differing digits would expose a fixed default mode.
    ASSERT_EQ(::chmod(at("S/script.sh").c_str(), 0751), 0);
    std::unique_ptr<QVKArchive> archive = QVKArchive::initWithPath(at("a.tar.gz"));
    ASSERT_TRUE(archive);
    archive->addFileToArchive(at("S/script.sh"), "script.sh");
    ASSERT_TRUE(archive->closeArchive());

    std::string listing = run("tar -tvzf " + quoted(at("a.tar.gz")) + " --numeric-owner");
    EXPECT_EQ(listing.substr(0, 10), "-rwxr-x--x") << listing;
    EXPECT_NE(listing.find(std::to_string(::getuid()) + "/" + std::to_string(::getgid())),
              std::string::npos)
        << listing;
    std::string header = run("gzip -dc " + quoted(at("a.tar.gz")));
    // substr throws when its start lies past the end, so the length is checked first. The two name
    // fields are 32 bytes each and adjacent: 265 + 32 = 297.
    ASSERT_GE(header.size(), 512u);
    EXPECT_EQ(header.substr(265, 32), std::string(32, '\0'));  // user name
    EXPECT_EQ(header.substr(297, 32), std::string(32, '\0'));  // group name
}

TEST_F(ArchiveTest, AFolderOfEmptyFoldersGivesAnArchiveWithoutEntries) {
    ASSERT_THAT(orvo::Files::createDirectory(at("S/A/B")), IsOk());
    ASSERT_THAT(orvo::Files::createDirectory(at("S/C")), IsOk());
    std::optional<fs::path> archive = archiveFolder(at("S"), at("S.tar.gz"));
    ASSERT_TRUE(archive);
    ReadBack back = readWithLibarchive(*archive);
    // An archive that failed to open would also have no names, so opening is checked separately.
    // For the same reason tar is run directly here: listWithTar returns an empty list on failure
    // too.
    EXPECT_TRUE(back.opened);
    EXPECT_EQ(back.names, Names{});
    EXPECT_EQ(run("tar -tzf " + quoted(*archive)), "");
}

TEST_F(ArchiveTest, AMissingParentFolderGivesNoArchive) {
    fs::path path = at("missing/S.tar.gz");
    std::unique_ptr<QVKArchive> archive;
    std::string log = logOf([&] { archive = QVKArchive::initWithPath(path); });
    EXPECT_FALSE(archive);
    // -30 is the value of libarchive's ARCHIVE_FATAL. The newline in the expected text makes sure
    // nothing follows the code on that line.
    EXPECT_NE(log.find("Error creating archive at path " + path.string() + " -30\n"),
              std::string::npos)
        << log;
    EXPECT_FALSE(orvo::Files::exists(path));
}

TEST_F(ArchiveTest, ReplacesAnEarlierArchive) {
    // The old file is not an archive and is far larger than the new one will be, so the new
    // archive has to take its place completely.
    write("S.tar.gz", randomBytes(100'000, 3));
    write("S/new.txt", "new");
    ASSERT_TRUE(archiveFolder(at("S"), at("S.tar.gz")));
    EXPECT_EQ(readWithLibarchive(at("S.tar.gz")).names, Names{"new.txt"});
}

TEST_F(ArchiveTest, LinksAreFollowedOnlyInsideTheFolderAndCyclesEnd) {
    write("outside/secret.txt", "secret");
    write("D/f", "f");
    write("D/sub/g", "g");
    link("sub", "D/alias");     // inside: its files again
    link("sub/g", "D/inside");  // inside: the file again
    link(".", "D/loop");        // the folder itself: a cycle
    link("..", "D/sub/back");   // an ancestor: a cycle
    link("..", "D/up");         // out of the folder
    link(at("outside/secret.txt").string(), "D/out");
    link("../outside", "D/outdir");
    link("nothing", "D/dangling");

    std::unique_ptr<QVKArchive> archive = QVKArchive::initWithPath(at("D.tar.gz"));
    ASSERT_TRUE(archive);
    std::string log = logOf([&] { archive->addDirectoryToArchive(at("D"), "D"); });
    ASSERT_TRUE(archive->closeArchive());

    const Names expected = {"D/alias/g", "D/f", "D/inside", "D/sub/g"};
    EXPECT_EQ(readWithLibarchive(at("D.tar.gz")).names, expected);
    EXPECT_EQ(listWithTar(at("D.tar.gz")), expected);
    // The trailing space belongs to the search: without it "D/out" would also be found in the line
    // for "D/outdir", and a missing message would go unnoticed.
    for (const char* name : {"D/out ", "D/outdir ", "D/up "}) {
        EXPECT_NE(log.find(std::string("Not following link ") + at(name).string()),
                  std::string::npos)
            << name << "\n"
            << log;
    }
    EXPECT_NE(log.find("Not following link " + at("D/loop").string() + " back into"),
              std::string::npos)
        << log;
    // This covers the log as well as the entries: neither the content of the outside file nor its
    // name, secret.txt, may appear in the messages about links.
    EXPECT_EQ(log.find("secret"), std::string::npos);
}

TEST_F(ArchiveTest, AFileThatCannotBeReadIsLeftOutWithTheLogLine) {
    write("S/a.txt", "a");
    write("S/z.txt", "z");
    ASSERT_THAT(orvo::Files::createDirectory(at("S/folder")), IsOk());
    // A plain open of a FIFO for reading waits for a writer, and there is none here, so the add
    // call must refuse it without waiting.
    ASSERT_EQ(::mkfifo(at("S/pipe").c_str(), 0600), 0);
    struct Case {
        fs::path path;
        int error;
    };
    std::vector<Case> cases = {
        {at("S/missing.txt"), ENOENT},
        {at("S/folder"), EISDIR},
        {at("S/pipe"), EINVAL},
        {"/proc/self/mem", EIO},  // opens, even for root, but its first read fails
    };
    if (::geteuid() != 0) {  // permissions do not stop root
        write("S/locked.txt", "locked");
        ASSERT_EQ(::chmod(at("S/locked.txt").c_str(), 0), 0);
        cases.push_back({at("S/locked.txt"), EACCES});
    }

    std::unique_ptr<QVKArchive> archive = QVKArchive::initWithPath(at("S.tar.gz"));
    ASSERT_TRUE(archive);
    archive->addFileToArchive(at("S/a.txt"), "a.txt");
    // Bad files are added between two good ones. A header written before the failure would show up
    // as an entry named "bad" or spoil the reading of z.txt, and the archive must still close
    // successfully.
    for (const Case& c : cases) {
        std::string log = logOf([&] { archive->addFileToArchive(c.path, "bad"); });
        EXPECT_NE(log.find("Error opening file " + c.path.string() + ":" + std::to_string(c.error) +
                           "\n"),
                  std::string::npos)
            << log;
    }
    archive->addFileToArchive(at("S/z.txt"), "z.txt");
    ASSERT_TRUE(archive->closeArchive());
    ReadBack back = readWithLibarchive(at("S.tar.gz"));
    EXPECT_EQ(back.names, (Names{"a.txt", "z.txt"}));
    EXPECT_EQ(back.contents, (Contents{{"a.txt", "a"}, {"z.txt", "z"}}));
    EXPECT_EQ(listWithTar(at("S.tar.gz")), (Names{"a.txt", "z.txt"}));
}

TEST_F(ArchiveTest, ANameUstarCannotHoldIsLeftOut) {
    write("S/a.txt", "a");
    // A ustar name field holds 100 bytes, and a longer path can be split only at a slash. The same
    // source file is then added under a short name, so only the name can be the cause.
    const std::string longName(120, 'n');  // one component: ustar cannot split it
    std::unique_ptr<QVKArchive> archive = QVKArchive::initWithPath(at("S.tar.gz"));
    ASSERT_TRUE(archive);
    std::string log = logOf([&] {
        archive->addFileToArchive(at("S/a.txt"), longName);
        archive->addFileToArchive(at("S/a.txt"), "a.txt");
    });
    EXPECT_NE(log.find("Error adding file " + at("S/a.txt").string() + ": "), std::string::npos)
        << log;
    ASSERT_TRUE(archive->closeArchive());
    EXPECT_EQ(readWithLibarchive(at("S.tar.gz")).names, Names{"a.txt"});
}

TEST_F(ArchiveTest, AWriteFailureOnTheNthCallRemovesTheArchive) {
    // Calls: a.txt header and data (1, 2), b.bin header and three chunks (3 to 6), close (7).
    write("S/a.txt", "a");
    write("S/b.bin", randomBytes(8192 * 2 + 100, 4));
    // 16484 bytes are read as 8192, 8192 and 100, which gives the three data calls. 4 and 6 hit
    // the first and last of them. Setting the counter in each round starts the count afresh.
    for (int n : {1, 2, 3, 4, 6, 7}) {
        QVKArchive::failNthWrite(n);
        std::optional<fs::path> archive;
        std::string log = logOf([&] { archive = archiveFolder(at("S"), at("S.tar.gz")); });
        EXPECT_EQ(archive, std::nullopt) << n;
        EXPECT_FALSE(orvo::Files::exists(at("S.tar.gz"))) << n;
        EXPECT_NE(log.find("Error writing archive at path " + at("S.tar.gz").string() +
                           ": injected write failure\n"),
                  std::string::npos)
            << n << "\n"
            << log;
    }
    // Together with the failure at 7, this success fixes the number of write calls at seven; one
    // more call in the archive code would make this round fail.
    QVKArchive::failNthWrite(8);  // one past the last call: nothing fails
    ASSERT_EQ(archiveFolder(at("S"), at("S.tar.gz")), std::optional(at("S.tar.gz")));
    EXPECT_EQ(readWithLibarchive(at("S.tar.gz")).names, (Names{"a.txt", "b.bin"}));
}

TEST_F(ArchiveTest, AfterAFailureLaterCallsDoNothing) {
    write("S/a.txt", "a");
    std::unique_ptr<QVKArchive> archive = QVKArchive::initWithPath(at("S.tar.gz"));
    ASSERT_TRUE(archive);
    // Only the first write is set to fail. The adds that follow must not bring the archive back to
    // life, and closeArchive must still report the earlier failure.
    QVKArchive::failNthWrite(1);
    archive->addFileToArchive(at("S/a.txt"), "a.txt");
    archive->addFileToArchive(at("S/a.txt"), "again.txt");
    archive->addDirectoryToArchive(at("S"), "S");
    EXPECT_EQ(archive->closeArchive(), std::nullopt);
    EXPECT_FALSE(orvo::Files::exists(at("S.tar.gz")));
}

TEST_F(ArchiveTest, AnArchiveNeverClosedLeavesNoFile) {
    write("S/a.txt", "a");
    {
        std::unique_ptr<QVKArchive> archive = QVKArchive::initWithPath(at("S.tar.gz"));
        ASSERT_TRUE(archive);
        archive->addFileToArchive(at("S/a.txt"), "a.txt");
    }
    EXPECT_FALSE(orvo::Files::exists(at("S.tar.gz")));
}

}  // namespace
