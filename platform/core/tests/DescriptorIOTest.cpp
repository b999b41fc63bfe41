#include "platform/core/DescriptorIO.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace {

struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(ends), 0); }
    ~Pipe() {
        for (int fd : ends) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    void closeWriteEnd() {
        ::close(ends[1]);
        ends[1] = -1;
    }
    int ends[2] = {-1, -1};
};

TEST(DescriptorIO, ReadsAcrossShortReadsUntilTheCountOrTheEnd) {
    Pipe pipe;
    // A writer that hands the bytes over in pieces: each read(2) sees only part of them.
    std::thread writer([&] {
        for (const char* piece : {"ab", "cde", "f"}) {
            ASSERT_TRUE(
                orvo::writeFully(pipe.ends[1], piece, std::char_traits<char>::length(piece)));
            std::this_thread::yield();
        }
        pipe.closeWriteEnd();
    });
    char buffer[4] = {};
    EXPECT_EQ(orvo::readFully(pipe.ends[0], buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    char rest[8] = {};
    EXPECT_EQ(orvo::readFully(pipe.ends[0], rest, sizeof rest), 2);  // the end of the data
    EXPECT_EQ(std::string(rest, 2), "ef");
    writer.join();
}

TEST(DescriptorIO, ErrorsAreReportedWithErrno) {
    char buffer[1];
    errno = 0;
    EXPECT_EQ(orvo::readFully(-1, buffer, 1), -1);
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_FALSE(orvo::writeFully(-1, "x", 1));
    EXPECT_EQ(errno, EBADF);
    EXPECT_TRUE(orvo::writeFully(-1, "", 0));  // nothing to write is done at once
}

}  // namespace
