#include "sync/QVKArchiveGzipStream.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/dispatch/MutexLock.h"

namespace {

constexpr int kLevel = 6;
constexpr int kRawDeflate = -15;  // window bits: deflate data without zlib's own wrapper
constexpr int kMemoryLevel = 8;
constexpr std::size_t kWindow = 32 * 1024;

// The processors this process may run on.
std::size_t processorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<std::size_t>(CPU_COUNT(&set));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

void putLittleEndian(unsigned char* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// A raw deflate stream at level 6, ended with deflateEnd.
class Deflater {
public:
    Deflater() {
        ok_ = deflateInit2(&stream_, kLevel, Z_DEFLATED, kRawDeflate, kMemoryLevel,
                           Z_DEFAULT_STRATEGY) == Z_OK;
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() {
        if (ok_) {
            deflateEnd(&stream_);
        }
    }
    bool ok() const { return ok_; }
    z_stream& get() { return stream_; }

private:
    z_stream stream_{};
    bool ok_ = false;
};

}  // namespace

std::unique_ptr<QVKArchiveGzipStream> QVKArchiveGzipStream::create(
    const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return nullptr;
    }
    std::unique_ptr<QVKArchiveGzipStream> stream(new QVKArchiveGzipStream(fd));
    // The gzip header: deflate, no flags, the time of writing, no extra flags, Unix.
    std::array<unsigned char, 10> header = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
    putLittleEndian(header.data() + 4, static_cast<std::uint32_t>(std::time(nullptr)));
    if (::fchmod(fd, 0600) != 0 || !stream->writeAll(header.data(), header.size())) {
        const int code = errno;
        stream.reset();
        errno = code;
        return nullptr;
    }
    return stream;
}

QVKArchiveGzipStream::QVKArchiveGzipStream(int fd) : fd_(fd), crc_(crc32_z(0, Z_NULL, 0)) {
    pending_.reserve(kChunkSize);
}

QVKArchiveGzipStream::~QVKArchiveGzipStream() {
    stopWorkers();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool QVKArchiveGzipStream::write(const char* bytes, std::size_t size) {
    if (finished_ || !error_.empty()) {
        return false;
    }
    length_ += size;
    while (size > 0) {
        const std::size_t room = kChunkSize - pending_.size();
        const std::size_t taken = std::min(room, size);
        pending_.insert(pending_.end(), bytes, bytes + taken);
        bytes += taken;
        size -= taken;
        if (pending_.size() == kChunkSize) {
            submit(false);
            if (!error_.empty()) {
                return false;
            }
        }
    }
    return true;
}

bool QVKArchiveGzipStream::finish() {
    if (finished_ || !error_.empty()) {
        return false;
    }
    finished_ = true;
    submit(true);
    while (error_.empty()) {
        {
            orvo::MutexLock lock(mutex_);
            if (queue_.empty()) {
                break;
            }
        }
        drain(true);
    }
    stopWorkers();
    std::array<unsigned char, 8> trailer{};
    putLittleEndian(trailer.data(), crc_);
    putLittleEndian(trailer.data() + 4, static_cast<std::uint32_t>(length_));  // modulo 2^32
    if (error_.empty()) {
        writeAll(trailer.data(), trailer.size());
    }
    if (::close(std::exchange(fd_, -1)) != 0 && error_.empty()) {
        fail(std::string("closing the file: ") + std::strerror(errno));
    }
    return error_.empty();
}

// Hands the filled chunk to the workers (or, for a stream of one chunk, compresses it here),
// keeping at most maxInFlight_ chunks in memory.
void QVKArchiveGzipStream::submit(bool last) {
    auto chunk = std::make_shared<Chunk>();
    chunk->input = std::exchange(pending_, {});
    chunk->dictionary = std::move(tail_);
    chunk->last = last;
    if (!last) {
        pending_.reserve(kChunkSize);
        tail_.assign(chunk->input.end() - static_cast<std::ptrdiff_t>(kWindow), chunk->input.end());
    }
    if (last && workers_.empty()) {
        Deflater deflater;
        chunk->failed = !deflater.ok();
        if (deflater.ok()) {
            compress(deflater.get(), *chunk);
        }
        writeOut(*chunk);
        return;
    }
    if (workers_.empty()) {
        startWorkers();
    }
    // Room for the chunk: write out what is done, and wait for the oldest while the queue is full.
    for (;;) {
        if (!drain(false)) {
            return;
        }
        {
            orvo::MutexLock lock(mutex_);
            if (queue_.size() < maxInFlight_) {
                queue_.push_back(std::move(chunk));
                break;
            }
        }
        if (!drain(true)) {
            return;
        }
    }
    queued_.notify_one();
}

void QVKArchiveGzipStream::startWorkers() {
    const std::size_t count = processorCount();
    maxInFlight_ = 2 * count;
    for (std::size_t i = 0; i < count; ++i) {
        workers_.emplace_back([this] { work(); });
    }
}

void QVKArchiveGzipStream::work() {
    Deflater deflater;
    orvo::MutexLock lock(mutex_);
    for (;;) {
        queued_.wait(lock.native(), [this]() ORVO_REQUIRES(mutex_) { return stopping_ || nextToCompress_ < queue_.size(); });
        if (stopping_) {
            return;
        }
        std::shared_ptr<Chunk> chunk = queue_[nextToCompress_++];
        lock.unlock();
        chunk->failed = !deflater.ok();
        if (deflater.ok()) {
            compress(deflater.get(), *chunk);
        }
        lock.lock();
        chunk->done = true;
        compressed_.notify_all();
    }
}

// Deflates the chunk after its dictionary, ending on a byte boundary (or, for the last chunk,
// ending the deflate stream), and takes its CRC-32.
void QVKArchiveGzipStream::compress(z_stream_s& stream, Chunk& chunk) {
    chunk.crc = crc32_z(0, chunk.input.data(), chunk.input.size());
    if (deflateReset(&stream) != Z_OK ||
        (!chunk.dictionary.empty() &&
         deflateSetDictionary(&stream, chunk.dictionary.data(),
                              static_cast<uInt>(chunk.dictionary.size())) != Z_OK)) {
        chunk.failed = true;
        return;
    }
    const int flush = chunk.last ? Z_FINISH : Z_SYNC_FLUSH;
    chunk.output.resize(deflateBound(&stream, chunk.input.size()) + 64);
    stream.next_in = chunk.input.data();
    stream.avail_in = static_cast<uInt>(chunk.input.size());
    std::size_t produced = 0;
    for (;;) {
        stream.next_out = chunk.output.data() + produced;
        stream.avail_out = static_cast<uInt>(chunk.output.size() - produced);
        const int status = deflate(&stream, flush);
        produced = chunk.output.size() - stream.avail_out;
        if (status == Z_STREAM_ERROR) {
            chunk.failed = true;
            return;
        }
        const bool complete =
            chunk.last ? status == Z_STREAM_END : stream.avail_in == 0 && stream.avail_out != 0;
        if (complete) {
            break;
        }
        if (stream.avail_out == 0) {
            chunk.output.resize(chunk.output.size() * 2);
        }
    }
    chunk.output.resize(produced);
}

// Writes out the compressed chunks at the head of the queue, in order; with `wait`, first waits
// for the head to be compressed. False once the stream has failed.
bool QVKArchiveGzipStream::drain(bool wait) {
    while (error_.empty()) {
        std::shared_ptr<Chunk> head;
        {
            orvo::MutexLock lock(mutex_);
            if (queue_.empty()) {
                return true;
            }
            if (wait) {
                compressed_.wait(lock.native(), [this]() ORVO_REQUIRES(mutex_) { return queue_.front()->done; });
            }
            if (!queue_.front()->done) {
                return true;
            }
            head = std::move(queue_.front());
            queue_.pop_front();
            --nextToCompress_;
        }
        wait = false;
        writeOut(*head);
    }
    return false;
}

bool QVKArchiveGzipStream::writeOut(const Chunk& chunk) {
    if (chunk.failed) {
        return fail("zlib could not compress (no memory)");
    }
    crc_ = crc32_combine(crc_, chunk.crc, static_cast<z_off_t>(chunk.input.size()));
    return writeAll(chunk.output.data(), chunk.output.size());
}

bool QVKArchiveGzipStream::writeAll(const unsigned char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return fail(std::string("writing the file: ") + std::strerror(n < 0 ? errno : EIO));
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool QVKArchiveGzipStream::fail(const std::string& error) {
    if (error_.empty()) {
        error_ = error;
    }
    return false;
}

void QVKArchiveGzipStream::stopWorkers() {
    {
        orvo::MutexLock lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
    workers_.clear();
}
