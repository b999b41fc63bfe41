/*
 * Checks the gzip stream by writing real files into a temporary folder and reading them back with
 * zlib and the gzip command. The fixture's gzipped() does the writing and also checks that a
 * finished stream refuses more work. The size test compares the result with plain zlib, and the
 * last test covers a path that cannot be created.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Files.h"
#include "sync/QVKArchiveGzipStream.h"
#include "sync/tests/ArchiveReadBack.h"
#include "testing/support/TemporaryFolder.h"

namespace {

using namespace archive_testing;

constexpr std::size_t kChunk = QVKArchiveGzipStream::kChunkSize;

// Log-like lines that compress well, with random stretches that do not.
std::string mixedBytes(std::size_t size, unsigned seed) {
    std::string bytes;
    for (unsigned line = 0; bytes.size() < size; ++line) {
        bytes += line % 40 == 0 ? randomBytes(200, seed + line)
                                : "12:00:" + std::to_string(line % 60) + " upload session " +
                                      std::to_string(line * 31 % 977) + " state changed\n";
    }
    bytes.resize(size);
    return bytes;
}

// Inflates one gzip member with zlib; none when the data is not exactly one whole member.
std::optional<std::string> inflateOneMember(const std::string& gzip) {
    z_stream stream{};
    // Adding 16 to the 15 window bits makes zlib accept the gzip wrapper only, so a bare zlib or
    // deflate stream fails.
    if (inflateInit2(&stream, 15 + 16) != Z_OK) {
        return std::nullopt;
    }
    std::string out;
    std::vector<unsigned char> buffer(1 << 16);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
    stream.avail_in = static_cast<uInt>(gzip.size());
    int status = Z_OK;
    // Cut-off input cannot loop for ever: once inflate() can make no progress it returns
    // Z_BUF_ERROR, which ends the loop.
    while (status == Z_OK) {
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - stream.avail_out);
    }
    // Bytes left in the input mean a second member or trailing data, so the stream end alone is
    // not enough.
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole ? std::optional(out) : std::nullopt;
}

// The size of the bytes gzipped by zlib on one thread at level 6.
std::size_t singleThreadSize(const std::string& bytes) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // With deflateBound() bytes of room, the single Z_FINISH call below can finish the whole
    // stream.
    std::vector<unsigned char> out(deflateBound(&stream, bytes.size()));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    const std::size_t size = stream.total_out;
    deflateEnd(&stream);
    return size;
}

// Runs `work` with the calling thread (and so the workers it starts) on one processor.
template <class Work>
void onOneProcessor(Work&& work) {
    cpu_set_t saved;
    ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the first processor of the saved mask, since processor 0 may be closed to this
    // process.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    work();
    ASSERT_EQ(::sched_setaffinity(0, sizeof saved, &saved), 0);
}

class ArchiveGzipStreamTest : public ::testing::Test {
protected:
    fs::path at(const std::string& name) const { return folder_.path() / name; }

    // Writes the bytes in pieces of `piece` bytes (the whole at once for 0) and finishes.
    std::string gzipped(const std::string& bytes, std::size_t piece) const {
        std::unique_ptr<QVKArchiveGzipStream> stream = QVKArchiveGzipStream::create(at("s.gz"));
        EXPECT_TRUE(stream);
        if (!stream) {
            return {};
        }
        // With 2500 bytes and a piece of 1000 the writes are 1000, 1000 and 500. Empty input skips
        // the loop, so finish() runs without any write.
        for (std::size_t offset = 0; offset < bytes.size();) {
            const std::size_t size =
                piece == 0 ? bytes.size() : std::min(piece, bytes.size() - offset);
            EXPECT_TRUE(stream->write(bytes.data() + offset, size));
            offset += size;
        }
        EXPECT_TRUE(stream->finish()) << stream->errorText();
        EXPECT_FALSE(stream->finish());  // once only
        EXPECT_FALSE(stream->write("x", 1));
        // The stream object still exists here, so finish() itself must have brought the bytes to
        // the file. Reading after the two refused calls also shows anything they might have added.
        const orvo::Result<orvo::Data> file = orvo::Files::read(at("s.gz"));
        return file ? std::string(file->begin(), file->end()) : std::string();
    }

    orvo::testing::TemporaryFolder folder_;
};

TEST_F(ArchiveGzipStreamTest, EverySizeIsOneGzipMemberThatZlibAndGnuGzipRead) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t piece;
    };
    // The sizes lie on and beside the chunk boundary, where an off-by-one would show; the
    // many-chunk cases end in a short chunk of 17 or 5 bytes.
    const std::vector<Case> cases = {
        {"empty", "", 0},
        {"one byte", "x", 0},
        {"one chunk less a byte", mixedBytes(kChunk - 1, 1), 8192},
        {"one chunk", mixedBytes(kChunk, 2), 8192},
        {"one chunk and a byte", mixedBytes(kChunk + 1, 3), 0},
        {"many chunks in small writes", mixedBytes(40 * kChunk + 17, 4), 1000},
        {"many chunks in one write", mixedBytes(9 * kChunk + 5, 5), 0},
    };
    for (const bool oneProcessor : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (oneProcessor ? ", one processor" : ""));
            std::string gzip;
            if (oneProcessor) {
                onOneProcessor([&] { gzip = gzipped(c.bytes, c.piece); });
            } else {
                gzip = gzipped(c.bytes, c.piece);
            }
            // An empty optional differs from one holding "", so a broken file cannot pass as the
            // empty case.
            EXPECT_EQ(inflateOneMember(gzip), std::optional(c.bytes));
            // Reads the file the latest gzipped() call left; every case reuses that name, so this
            // must stay ahead of the next one.
            EXPECT_EQ(run("gzip -dc " + quoted(at("s.gz"))), c.bytes);
            EXPECT_EQ(run("gzip -t " + quoted(at("s.gz")) + " && echo ok"), "ok\n");
            struct stat status {};
            ASSERT_EQ(::stat(at("s.gz").c_str(), &status), 0);
            // The mask drops the file-type bits, leaving read and write for the owner alone.
            EXPECT_EQ(status.st_mode & 0777, 0600u);
        }
    }
}

TEST_F(ArchiveGzipStreamTest, AsSmallAsOneThreadOfZlibAtLevelSix) {
    const std::string bytes = mixedBytes(24 * kChunk, 6);
    const std::size_t ours = gzipped(bytes, 8192).size();
    const std::size_t single = singleThreadSize(bytes);
    // The margin is 1% either way: a zlib size of 1,000,000 allows 990,000 to 1,010,000.
    EXPECT_NEAR(static_cast<double>(ours), static_cast<double>(single),
                static_cast<double>(single) * 0.01);
    EXPECT_LT(ours, bytes.size() / 2);  // it did compress
}

TEST_F(ArchiveGzipStreamTest, AFileThatCannotBeCreatedGivesNoStream) {
    // Cleared first so that an ENOENT left by an earlier call cannot satisfy the check below.
    errno = 0;
    EXPECT_FALSE(QVKArchiveGzipStream::create(at("missing/s.gz")));
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
