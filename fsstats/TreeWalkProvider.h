// TreeWalkProvider: the real file-system information provider on Linux, which measures a volume
// folder by walking it (Linux keeps no such figures for a file system).
//
// The first request of a provider walks the folder once (several threads, each directory read
// with getdents and each entry stat'ed without following links, its extended-attribute names
// listed) and answers every later request from that walk; volumeStatistics() is statvfs(3) of
// the folder (the fragment size as block size). A walk that sees interruption.requested() stops
// and answers EINTR, and so does every later request. Entries that vanish or cannot be read
// during the walk are passed over. What the answer words mean here:
//   counts:  files = every entry that is not a directory; directories = every directory below
//            the folder, the folder itself included
//   type 1:  words 0-2: blocks of directories, of symbolic links, of extended-attribute names
//            (in block-size units, rounded up); words 3-4: 0
//   type 2:  extents of regular files (one per started 128 MiB of allocation), directories that
//            hold blocks, 0, entries with extended attributes
//   type 3:  percent of free blocks, percent of free file nodes, 0, percent of free file nodes
//   type 11: regular files, directories, symbolic links, other entries, files with more than
//            one link, entries with extended attributes
//   histograms (bucket 0 for 0, else the bit width of the value, at most the last bucket):
//            4 extents per regular file; 5 KiB per extent; 6 file size in bytes; 7 entries per
//            directory; 8 name length in bytes (5 bytes a bucket); 9 extended-attribute name
//            bytes per entry that has any; 10 free space in 4 KiB units (one free extent);
//            12 symbolic link target length
// Answer words saturate at 2^32 - 1.
//
// Threads: one request at a time (the worker's); the walk's own threads end before it returns.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fsstats/FileSystemInfoProvider.h"

class TreeWalkProvider : public FileSystemInfoProvider {
public:
    struct Walk;

    explicit TreeWalkProvider(unsigned threads = 0);  // 0: up to 4, by the machine's cores
    ~TreeWalkProvider() override;

    orvo::Result<VolumeCounts> volumeCounts(const std::string& volume) override;
    orvo::Result<VolumeStatistics> volumeStatistics(const std::string& volume) override;
    int query(const std::string& volume, FileSystemInfoRequest& request,
              const Interruption& interruption) override;

private:
    // 0, or the errno that ended the walk.
    int walkOnce(const std::string& volume, const Interruption* interruption);

    const unsigned threads_;
    std::unique_ptr<Walk> walk_;
    int walkError_ = 0;
    bool walked_ = false;
};
