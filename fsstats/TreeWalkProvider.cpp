/*
 * Measures a folder tree once with several threads and answers requests from the totals.
 * walkOnce() hands out directories through a WorkList; readDirectory() and measureEntry() add what
 * they find to the calling thread's own Walk, and the parts are summed after the threads are
 * joined. query() then picks the totals for the request type and writes them as 32-bit words,
 * taking the space figures from a fresh statvfs. A Walk needs no lock because one thread at a time
 * uses it, while the WorkList guards its state with a mutex.
 */
#include "fsstats/TreeWalkProvider.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <limits>
#include <thread>
#include <vector>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace {

constexpr std::uint64_t kExtentBytes = 128ull << 20;
constexpr std::size_t kBuckets = 51;

using Histogram = std::array<std::uint64_t, kBuckets>;

// Bucket b above 0 holds the values from 2^(b-1) to 2^b - 1, so 1023 goes to 10 and 1024 to 11.
// The last bucket takes whatever is larger, which keeps the index inside the histogram.
std::size_t bucketOf(std::uint64_t value, std::size_t buckets = 42) {
    if (value == 0) {
        return 0;
    }
    return std::min<std::size_t>(static_cast<std::size_t>(std::bit_width(value)), buckets - 1);
}

// A plain cast would wrap a large 64-bit total to a small word.
std::uint32_t saturated(std::uint64_t value) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

orvo::Error posixError(int code, const std::string& what) {
    return orvo::Error{orvo::kPosixErrorDomain, code,
                       orvo::Dictionary{{orvo::kLocalizedDescriptionKey, orvo::Value(what)}}};
}

}  // namespace

// What one walk found; each walking thread fills its own and they are added up at the end.
struct TreeWalkProvider::Walk {
    std::uint64_t regularFiles = 0, directories = 0, symlinks = 0, others = 0;
    std::uint64_t multiplyLinked = 0, withXattrs = 0;
    std::uint64_t directoryBytes = 0, symlinkBytes = 0, xattrBytes = 0;
    std::uint64_t dataExtents = 0, catalogExtents = 0;
    Histogram extentsCount{}, extentsSize{}, fileSize{}, valence{}, nameSize{}, xattrSize{},
        symlinkSize{};

    // A new field of Walk must be added here too, or its figures are lost when the parts are
    // summed.
    void add(const Walk& other) {
        regularFiles += other.regularFiles;
        directories += other.directories;
        symlinks += other.symlinks;
        others += other.others;
        multiplyLinked += other.multiplyLinked;
        withXattrs += other.withXattrs;
        directoryBytes += other.directoryBytes;
        symlinkBytes += other.symlinkBytes;
        xattrBytes += other.xattrBytes;
        dataExtents += other.dataExtents;
        catalogExtents += other.catalogExtents;
        for (std::size_t i = 0; i < kBuckets; ++i) {
            extentsCount[i] += other.extentsCount[i];
            extentsSize[i] += other.extentsSize[i];
            fileSize[i] += other.fileSize[i];
            valence[i] += other.valence[i];
            nameSize[i] += other.nameSize[i];
            xattrSize[i] += other.xattrSize[i];
            symlinkSize[i] += other.symlinkSize[i];
        }
    }
};

namespace {

// Directories still to read, shared by the walking threads.
class WorkList {
public:
    explicit WorkList(std::string root) { pending_.push_back(std::move(root)); }

    // The next directory, or none when every directory has been read (or the walk stopped).
    std::optional<std::string> take() {
        orvo::MutexLock lock(mutex_);
        // An empty list means the end only when busy_ is 0, since a directory still being read may
        // yield more.
        changed_.wait(lock.native(), [&]() ORVO_REQUIRES(mutex_) { return !pending_.empty() || busy_ == 0 || stopped_; });
        if (pending_.empty() || stopped_) {
            return std::nullopt;
        }
        // From here the caller owes one done(); without it busy_ stays above 0 and the other
        // walkers wait for ever.
        ++busy_;
        auto next = std::move(pending_.back());
        pending_.pop_back();
        return next;
    }
    void add(std::vector<std::string> folders) {
        {
            orvo::MutexLock lock(mutex_);
            for (auto& folder : folders) {
                pending_.push_back(std::move(folder));
            }
        }
        changed_.notify_all();
    }
    void done() {
        {
            orvo::MutexLock lock(mutex_);
            --busy_;
        }
        // The last done() must wake all the waiters, so that each can see the end and leave.
        changed_.notify_all();
    }
    void stop() {
        {
            orvo::MutexLock lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }

private:
    orvo::Mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> pending_ ORVO_GUARDED_BY(mutex_);
    int busy_ ORVO_GUARDED_BY(mutex_) = 0;
    bool stopped_ ORVO_GUARDED_BY(mutex_) = false;
};

// Adds one entry to the figures. A directory is only passed on in subfolders: readDirectory()
// counts it once it has been opened, so one that cannot be opened is missing from the directory
// count. A file with several names is counted once per name.
void measureEntry(TreeWalkProvider::Walk& walk, const std::string& path, const char* name,
                  const struct stat& info, std::vector<std::string>& subfolders) {
    // Name lengths use 5-byte steps, not bit widths: 12 bytes go to bucket 2, and 255 bytes would
    // give 51, so the index is held at 50.
    walk.nameSize[std::min<std::size_t>(std::strlen(name) / 5, 50)] += 1;
    // On Linux st_blocks counts units of 512 bytes, whatever the file system's block size.
    const auto allocated = static_cast<std::uint64_t>(info.st_blocks) * 512;
    // Size 0 asks only for the length of the name list, which includes a zero byte after each
    // name. A negative result counts as no attributes.
    const auto names = ::llistxattr(path.c_str(), nullptr, 0);
    if (names > 0) {
        walk.withXattrs += 1;
        walk.xattrBytes += static_cast<std::uint64_t>(names);
        walk.xattrSize[bucketOf(static_cast<std::uint64_t>(names))] += 1;
    }
    if (S_ISDIR(info.st_mode)) {
        subfolders.push_back(path);
    } else if (S_ISREG(info.st_mode)) {
        walk.regularFiles += 1;
        // Rounds up: 200 MiB allocated give 2 extents of 102400 KiB, so extentsCount[2] and
        // extentsSize[17] go up by one. The extent count is its own index, not a bit width. A file
        // without blocks has 0 extents and skips extentsSize, which would divide by 0.
        const auto extents = (allocated + kExtentBytes - 1) / kExtentBytes;
        walk.dataExtents += extents;
        walk.extentsCount[std::min<std::uint64_t>(extents, 41)] += 1;
        if (extents > 0) {
            walk.extentsSize[bucketOf(allocated / extents / 1024)] += 1;
        }
        walk.fileSize[bucketOf(static_cast<std::uint64_t>(info.st_size))] += 1;
        if (info.st_nlink > 1) {
            walk.multiplyLinked += 1;
        }
    } else if (S_ISLNK(info.st_mode)) {
        walk.symlinks += 1;
        walk.symlinkBytes += allocated;
        walk.symlinkSize[bucketOf(static_cast<std::uint64_t>(info.st_size))] += 1;
    } else {
        walk.others += 1;
    }
}

// Reads one directory: its own figures, and its entries'.
void readDirectory(TreeWalkProvider::Walk& walk, const std::string& folder,
                   std::vector<std::string>& subfolders, const Interruption* interruption) {
    // The flags refuse an entry that has become a link or another kind of file since it was
    // listed.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return;
    }
    struct stat own {};
    if (::fstat(fd, &own) == 0) {
        walk.directories += 1;
        walk.directoryBytes += static_cast<std::uint64_t>(own.st_blocks) * 512;
        if (own.st_blocks > 0) {
            walk.catalogExtents += 1;
        }
    }
    // On success the stream owns fd, which fstatat() below may use until closedir() closes it;
    // only a failure leaves it to be closed here.
    DIR* directory = ::fdopendir(fd);
    if (directory == nullptr) {
        ::close(fd);
        return;
    }
    std::uint64_t entries = 0;
    while (const dirent* entry = ::readdir(directory)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
            continue;
        }
        // Counted before the stat, so valence includes entries that vanish before they are
        // measured.
        ++entries;
        // Asks at every 256th entry, so a huge directory can be left midway. The partial figures
        // are dropped, because walkOnce() asks again after the join.
        if (interruption != nullptr && (entries & 255) == 0 && interruption->requested()) {
            break;
        }
        struct stat info {};
        if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        measureEntry(walk, folder + "/" + name, name, info, subfolders);
    }
    walk.valence[bucketOf(entries)] += 1;
    ::closedir(directory);
}

}  // namespace

// hardware_concurrency() may return 0 when it cannot tell; the clamp then gives one thread.
TreeWalkProvider::TreeWalkProvider(unsigned threads)
    : threads_(threads != 0 ? threads : std::clamp(std::thread::hardware_concurrency(), 1u, 4u)) {}

TreeWalkProvider::~TreeWalkProvider() = default;

// Walks on the first call and repeats that outcome afterwards, success or error. walk_ is set only
// when 0 is returned, so callers must test the result before using it. Later calls do not look at
// the volume, so a provider goes with one volume.
int TreeWalkProvider::walkOnce(const std::string& volume, const Interruption* interruption) {
    if (walked_) {
        return walkError_;
    }
    walked_ = true;
    struct stat root {};
    if (::stat(volume.c_str(), &root) != 0) {
        walkError_ = errno;
        return walkError_;
    }
    if (!S_ISDIR(root.st_mode)) {
        walkError_ = ENOTDIR;
        return walkError_;
    }
    WorkList work(volume);
    std::atomic<bool> interrupted{false};
    // Each walker writes only its own element, and the vector keeps its size while they run.
    std::vector<Walk> parts(threads_);
    std::vector<std::thread> walkers;
    for (unsigned i = 0; i < threads_; ++i) {
        walkers.emplace_back([&, i] {
            while (auto folder = work.take()) {
                if (interruption != nullptr && interruption->requested()) {
                    interrupted = true;
                    work.stop();
                } else {
                    std::vector<std::string> subfolders;
                    readDirectory(parts[i], *folder, subfolders, interruption);
                    // Must come before done(): otherwise busy_ could reach 0 with an empty list,
                    // and waiting walkers would leave while folders are still to come.
                    work.add(std::move(subfolders));
                }
                work.done();
            }
        });
    }
    for (auto& walker : walkers) {
        walker.join();
    }
    // The second test catches a stop that broke off readDirectory(), which does not set the flag.
    if (interrupted || (interruption != nullptr && interruption->requested())) {
        walkError_ = EINTR;
        return walkError_;
    }
    walk_ = std::make_unique<Walk>();
    for (const auto& part : parts) {
        walk_->add(part);
    }
    return 0;
}

orvo::Result<VolumeCounts> TreeWalkProvider::volumeCounts(const std::string& volume) {
    if (const int error = walkOnce(volume, nullptr); error != 0) {
        return posixError(error, "cannot walk " + volume);
    }
    return VolumeCounts{walk_->regularFiles + walk_->symlinks + walk_->others, walk_->directories};
}

orvo::Result<VolumeStatistics> TreeWalkProvider::volumeStatistics(const std::string& volume) {
    struct statvfs info {};
    if (::statvfs(volume.c_str(), &info) != 0) {
        return posixError(errno, "statvfs " + volume);
    }
    // statvfs counts blocks in units of f_frsize, which can differ from f_bsize. f_bavail leaves
    // out blocks reserved for privileged users.
    return VolumeStatistics{info.f_frsize, info.f_blocks, info.f_bavail};
}

int TreeWalkProvider::query(const std::string& volume, FileSystemInfoRequest& request,
                            const Interruption& interruption) {
    // If volumeCounts() has already walked, this returns at once and the interruption is not
    // asked.
    if (const int error = walkOnce(volume, &interruption); error != 0) {
        return error;
    }
    struct statvfs space {};
    if (::statvfs(volume.c_str(), &space) != 0) {
        return errno;
    }
    // Keeps inBlocks from dividing by 0. It rounds up: with 4096-byte blocks, 4097 bytes make 2.
    const auto blockSize = std::max<std::uint64_t>(space.f_frsize, 1);
    const auto inBlocks = [&](std::uint64_t bytes) { return (bytes + blockSize - 1) / blockSize; };
    const auto percent = [](std::uint64_t part, std::uint64_t whole) {
        // A total of 0, as from a file system without a fixed number of nodes, gives 0 percent.
        return whole == 0 ? 0 : part * 100 / whole;
    };
    const auto words = [&](std::initializer_list<std::uint64_t> values) {
        std::size_t j = 0;
        for (const auto value : values) {
            request.setWord(j++, saturated(value));
        }
    };
    const auto histogram = [&](const Histogram& buckets, std::size_t count) {
        for (std::size_t j = 0; j < count; ++j) {
            request.setWord(j, saturated(buckets[j]));
        }
    };
    const Walk& walk = *walk_;
    switch (request.type()) {
        case 1:
            words({inBlocks(walk.directoryBytes), inBlocks(walk.symlinkBytes),
                   inBlocks(walk.xattrBytes), 0, 0});
            return 0;
        case 2:
            words({walk.dataExtents, walk.catalogExtents, 0, walk.withXattrs});
            return 0;
        case 3: {
            const auto freeNodes = percent(space.f_ffree, space.f_files);
            words({percent(space.f_bavail, space.f_blocks), freeNodes, 0, freeNodes});
            return 0;
        }
        case 11:
            words({walk.regularFiles, walk.directories, walk.symlinks, walk.others,
                   walk.multiplyLinked, walk.withXattrs});
            return 0;
        case 4:
            histogram(walk.extentsCount, 42);
            return 0;
        case 5:
            histogram(walk.extentsSize, 42);
            return 0;
        case 6:
            histogram(walk.fileSize, 42);
            return 0;
        case 7:
            histogram(walk.valence, 42);
            return 0;
        case 8:
            histogram(walk.nameSize, 51);
            return 0;
        case 9:
            histogram(walk.xattrSize, 42);
            return 0;
        case 10: {
            Histogram free{};
            // One GiB free is 262144 units of 4 KiB, so bucket 19 alone holds a 1.
            free[bucketOf(static_cast<std::uint64_t>(space.f_bfree) * blockSize / 4096)] = 1;
            histogram(free, 42);
            return 0;
        }
        case 12:
            histogram(walk.symlinkSize, 42);
            return 0;
        default:
            return EINVAL;
    }
}
