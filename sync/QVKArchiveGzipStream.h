// QVKArchiveGzipStream: writes one gzip file from a stream of bytes, compressing on every core.
//
// The bytes given to write() are cut into chunks of kChunkSize; each chunk is deflated (zlib,
// level 6) by a pool of worker threads, primed with the last 32 KiB of the chunk before it so
// that matches reach across the cut as in one deflate stream, and ended on a byte boundary (a
// sync flush; the last chunk ends the stream). The compressed chunks are written in order behind
// one gzip header and followed by the CRC-32 and length of all the bytes: the file is one
// standard gzip member that any reader takes, about as small as a single-threaded level 6 one.
// A stream shorter than one chunk is compressed on the calling thread and starts no workers; at
// most two chunks per worker wait in memory.
//
// Errors: create() gives null with errno set when the file cannot be created. A failed write of
// the file (or no memory for zlib) makes write() and finish() return false from then on, with
// errorText() saying what failed. The object never removes its file: its owner does that.
//
// Threads: one thread owns the object and calls every member; the workers are its own, joined
// before the destructor returns.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/Mutex.h"

struct z_stream_s;

class QVKArchiveGzipStream {
public:
    static constexpr std::size_t kChunkSize = 256 * 1024;

    // Creates or truncates the file (mode 0600).
    static std::unique_ptr<QVKArchiveGzipStream> create(const std::filesystem::path& path);

    QVKArchiveGzipStream(const QVKArchiveGzipStream&) = delete;
    QVKArchiveGzipStream& operator=(const QVKArchiveGzipStream&) = delete;
    ~QVKArchiveGzipStream();

    // Appends bytes to the uncompressed stream; false once the stream has failed.
    bool write(const char* bytes, std::size_t size);
    // Compresses what is left, writes the trailer and closes the file; true when all of it was
    // written. Further calls do nothing and return false.
    bool finish();
    // What made the stream fail; empty while it has not.
    std::string errorText() const { return error_; }

private:
    struct Chunk {
        std::vector<unsigned char> input;
        std::vector<unsigned char> dictionary;  // the previous chunk's last 32 KiB
        bool last = false;
        // Filled by a worker:
        std::vector<unsigned char> output;
        std::uint32_t crc = 0;
        bool done = false;
        bool failed = false;
    };

    explicit QVKArchiveGzipStream(int fd);

    void submit(bool last);
    void startWorkers();
    void work();
    static void compress(z_stream_s& stream, Chunk& chunk);
    // Writes the finished chunks at the head of the queue; with `wait`, waits for the head.
    bool drain(bool wait);
    bool writeOut(const Chunk& chunk);
    bool writeAll(const unsigned char* bytes, std::size_t size);
    bool fail(const std::string& error);
    void stopWorkers();

    int fd_;
    std::vector<unsigned char> pending_;  // the chunk being filled
    std::vector<unsigned char> tail_;     // the last 32 KiB of the chunk submitted before
    std::uint32_t crc_;
    std::uint64_t length_ = 0;
    std::string error_;
    bool finished_ = false;

    std::vector<std::thread> workers_;
    std::size_t maxInFlight_ = 0;
    orvo::Mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable compressed_;
    std::deque<std::shared_ptr<Chunk>> queue_ ORVO_GUARDED_BY(mutex_);  // in stream order
    // The index into queue_ of the first chunk not taken.
    std::size_t nextToCompress_ ORVO_GUARDED_BY(mutex_) = 0;
    bool stopping_ ORVO_GUARDED_BY(mutex_) = false;
};
