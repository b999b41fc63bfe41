// Reads the task and thread records of a stackshot (tests only): the user frames of every
// thread of one process.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/kernel/StackshotRecords.h"

// Walks the records in order and attaches each thread to the task record most recently seen, since
// a thread record is filed by position and not by a pid of its own.
struct StackshotReader {
    struct Process {
        std::string name;
        std::map<std::uint64_t, std::vector<std::uint64_t>> userFramesByThread;
        std::size_t loadInfos = 0;
    };

    // Expects whole records: the loop condition covers just the four bytes of the magic. A pid
    // that occurs twice shares one entry, where the later name and load info count win and the
    // thread frames add up.
    static std::map<std::int32_t, Process> read(const std::string& bytes) {
        using namespace orvo::stackshot;
        std::map<std::int32_t, Process> processes;
        // Stays valid while further processes are added, because std::map does not move its
        // elements.
        Process* current = nullptr;
        // Copies with memcpy because fields may be unaligned, such as the count at offset 289.
        auto u32 = [&](std::size_t at) {
            std::uint32_t v = 0;
            std::memcpy(&v, bytes.data() + at, 4);
            return v;
        };
        auto u64 = [&](std::size_t at) {
            std::uint64_t v = 0;
            std::memcpy(&v, bytes.data() + at, 8);
            return v;
        };
        for (std::size_t at = 0; at + 4 <= bytes.size();) {
            auto magic = u32(at);
            if (magic == kMemoryMagic) {
                at += kMemoryRecordSize;
            } else if (magic == kTaskMagic) {
                auto pid = static_cast<std::int32_t>(u32(at + 4));
                current = &processes[pid];
                // strnlen stops at 17 bytes, so a name that fills its field without a NUL is still
                // read correctly.
                current->name =
                    std::string(bytes.data() + at + 100, strnlen(bytes.data() + at + 100, 17));
                current->loadInfos = u32(at + 56);
                std::size_t address = (u32(at + 80) & kTaskFlag64BitAddresses) ? 8 : 4;
                // Steps over the variable lists behind the fixed part. Two load infos with 64-bit
                // addresses and two four-byte items take 2 * 24 + 2 * 4 = 56 bytes more.
                at += kTaskRecordSize + current->loadInfos * (address + 16) + u32(at + 289) * 4;
            } else if (magic == kThreadMagic && current) {
                auto kernel = u32(at + 4);
                auto user = u32(at + 8);
                auto tid = u64(at + 28);
                auto flags = static_cast<std::uint8_t>(bytes[at + 68]);
                std::size_t kernelWidth = (flags & kThreadFlag64BitKernelFrames) ? 8 : 4;
                std::size_t userWidth = (flags & kThreadFlag64BitUserFrames) ? 8 : 4;
                // User frames follow the kernel frames, so the kernel width matters even though
                // those frames are not kept: two four-byte kernel frames put the first user frame
                // 8 bytes after the fixed part.
                std::size_t frames = at + kThreadRecordSize + kernel * kernelWidth;
                // Creates the entry even when the thread has no user frames, so the map also tells
                // which threads were present.
                auto& list = current->userFramesByThread[tid];
                for (std::uint32_t i = 0; i < user; ++i) {
                    list.push_back(userWidth == 8 ? u64(frames + i * 8) : u32(frames + i * 4));
                }
                at = frames + user * userWidth;
            } else {
                // Without a known size there is no way to find the next record, so an unknown
                // magic ends the walk, as does a thread before the first task. What was read so
                // far is returned.
                break;
            }
        }
        return processes;
    }
};
