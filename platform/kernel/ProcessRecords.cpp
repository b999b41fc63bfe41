/*
 * Gathers facts about one process from several /proc files and from the ELF image of its
 * executable. Each public question first asks fixtureFor() for a test's answer and reads the
 * system only without one. Bounded reads keep the memory used in check, and the ELF helpers work
 * on the bytes so read. Facts come from separate reads, so a process that ends midway can leave an
 * answer partly filled with defaults.
 */
#include "platform/kernel/ProcessRecords.h"

#include <elf.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {

namespace {

Mutex fixturesMutex;
std::map<pid_t, ProcessRecords::Fixture> fixtures ORVO_GUARDED_BY(fixturesMutex);

// Hands out a copy, so the caller can use it after the mutex is released, even if the fixture is
// replaced.
std::optional<ProcessRecords::Fixture> fixtureFor(pid_t pid) {
    MutexLock guard(fixturesMutex);
    auto found = fixtures.find(pid);
    if (found == fixtures.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string procPath(pid_t pid, const char* file) {
    return "/proc/" + std::to_string(pid) + "/" + file;
}

std::optional<std::string> readBounded(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // Files in /proc report a size of 0, so the length cannot be asked beforehand: the buffer
    // starts at the limit and is cut to the bytes that arrived. Only a failed open gives no
    // answer; a failed read gives a shorter or empty text.
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

std::optional<std::int64_t> bootTime() {
    std::ifstream in("/proc/stat");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("btime ")) {
            return std::stoll(line.substr(6));
        }
    }
    return std::nullopt;
}

// The ELF header of the executable: its class and machine.
struct ElfFacts {
    bool is64Bit = false;
    std::uint16_t machine = 0;
};

std::optional<ElfFacts> elfFacts(pid_t pid) {
    auto header = readBounded(procPath(pid, "exe"), sizeof(Elf64_Ehdr));
    // The 20 bytes reach just past the machine number, 2 bytes at offset 18. Up to there the
    // 32-bit and 64-bit headers are laid out alike, so one reading serves both.
    if (!header || header->size() < 20 || header->compare(0, 4, ELFMAG) != 0) {
        return std::nullopt;
    }
    ElfFacts facts;
    facts.is64Bit = (*header)[EI_CLASS] == ELFCLASS64;
    std::memcpy(&facts.machine, header->data() + 18, 2);
    return facts;
}

std::int32_t cpuTypeOf(std::uint16_t machine) {
    switch (machine) {
        case EM_386:
        case EM_X86_64:
            return ProcessRecords::kCpuTypeX86;
        case EM_ARM:
        case EM_AARCH64:
            return ProcessRecords::kCpuTypeArm;
        default:
            return machine;
    }
}

// Walks the program headers to the note segments and, in these, note by note to the GNU build id.
// Only 64-bit images are understood. The bytes may be just the start of the file, so offsets are
// checked against what was read.
std::optional<ProcessRecords::Uuid> buildIdIn(const std::string& elf) {
    if (elf.size() < sizeof(Elf64_Ehdr) || elf[EI_CLASS] != ELFCLASS64) {
        return std::nullopt;
    }
    Elf64_Ehdr header;
    std::memcpy(&header, elf.data(), sizeof header);
    for (std::uint64_t i = 0; i < header.e_phnum; ++i) {
        std::uint64_t at = header.e_phoff + i * sizeof(Elf64_Phdr);
        // Compares first and then subtracts, since adding the header size to a huge offset could
        // wrap around.
        if (at > elf.size() || elf.size() - at < sizeof(Elf64_Phdr)) {
            return std::nullopt;
        }
        Elf64_Phdr program;
        std::memcpy(&program, elf.data() + at, sizeof program);
        // A note segment that reaches beyond the bytes read is passed over, and the search goes on
        // with the next header.
        if (program.p_type != PT_NOTE || program.p_offset > elf.size() ||
            program.p_filesz > elf.size() - program.p_offset) {
            continue;
        }
        std::uint64_t note = program.p_offset;
        std::uint64_t end = program.p_offset + program.p_filesz;
        while (end - note >= sizeof(Elf64_Nhdr)) {
            Elf64_Nhdr n;
            std::memcpy(&n, elf.data() + note, sizeof n);
            std::uint64_t name = note + sizeof n;
            // Name and descriptor are each padded to a multiple of 4: a 12-byte header, a 4-byte
            // name and a 20-byte id put the next note 36 bytes on.
            std::uint64_t desc = name + ((n.n_namesz + 3) & ~3u);
            std::uint64_t next = desc + ((n.n_descsz + 3) & ~3u);
            // Stopping here keeps the position from passing the end, so the unsigned difference in
            // the loop condition cannot wrap.
            if (next > end) {
                break;
            }
            // The length of 4 counts the terminating zero of "GNU", which the comparison covers
            // too.
            if (n.n_type == NT_GNU_BUILD_ID && n.n_namesz == 4 &&
                std::memcmp(elf.data() + name, "GNU", 4) == 0) {
                // Starts as zeros, so an id shorter than 16 bytes keeps a zero tail; a 20-byte id
                // loses its last 4.
                ProcessRecords::Uuid uuid{};
                std::memcpy(uuid.data(), elf.data() + desc, std::min<std::size_t>(16, n.n_descsz));
                return uuid;
            }
            note = next;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<ProcessRecords::KernelRecord> ProcessRecords::kernelRecord(pid_t pid) {
    // A fixture without a record answers "absent" and does not fall through to /proc.
    if (auto fixture = fixtureFor(pid)) {
        return fixture->kernelRecord;
    }
    auto stat = readBounded(procPath(pid, "stat"), 4096);
    auto status = readBounded(procPath(pid, "status"), 16384);
    // The last ')' ends the command name, which may itself contain parentheses and spaces.
    std::size_t close = stat ? stat->rfind(')') : std::string::npos;
    if (!status || close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(stat->substr(close + 2));
    std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
    // The values start at field 3 of stat(5), the state: index 1 is field 4, the parent, and index
    // 19 is field 22, the start time. Hence at least 20 are needed.
    if (values.size() < 20) {
        return std::nullopt;
    }
    KernelRecord record;
    record.parent = static_cast<pid_t>(std::stol(values[1]));
    std::istringstream lines(*status);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Uid:")) {
            std::istringstream ids(line.substr(4));
            std::uint32_t real = 0;
            // The line lists the real user first and the effective one second, so the first is
            // read only to get past it.
            ids >> real >> record.effectiveUser;
        }
    }
    long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    std::uint64_t started = std::stoull(values[19]);
    if (auto boot = bootTime(); boot && ticksPerSecond > 0) {
        // The start is counted in ticks since boot: at 100 ticks per second, 12345 ticks are 123
        // seconds and 45 ticks, thus 450000 microseconds. Without a boot time both fields stay 0.
        record.startSeconds = *boot + static_cast<std::int64_t>(started / ticksPerSecond);
        record.startMicroseconds =
            static_cast<std::int32_t>(started % ticksPerSecond * 1'000'000 / ticksPerSecond);
    }
    auto elf = elfFacts(pid);
    // When the executable cannot be read, the width of this program's own pointers is the answer.
    record.is64Bit = elf ? elf->is64Bit : sizeof(void*) == 8;
    return record;
}

std::optional<ProcessRecords::Information> ProcessRecords::information(pid_t pid) {
    if (auto fixture = fixtureFor(pid)) {
        return fixture->information;
    }
    auto comm = readBounded(procPath(pid, "comm"), 64);
    if (!comm) {
        return std::nullopt;
    }
    Information info;
    info.tableName = comm->substr(0, comm->find('\n'));
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink(procPath(pid, "exe"), error);
    // The link is often unreadable for another user's process; the path is then empty and the
    // table name serves as the name.
    info.executablePath = error ? "" : exe.string();
    info.name = error ? info.tableName : exe.filename().string();
    if (auto environ = readBounded(procPath(pid, "environ"), kMaxEnvironment)) {
        std::size_t start = 0;
        // Each entry ends in a zero byte: in "A=1\0B=2\0" the first ends at 3 and the second
        // starts at 4. An unreadable environment leaves the list empty.
        while (start < environ->size() && info.environment.size() < kMaxEnvironmentEntries) {
            std::size_t end = environ->find('\0', start);
            if (end == std::string::npos) {
                break;  // an entry cut by the bound is left out
            }
            info.environment.push_back(environ->substr(start, end - start));
            start = end + 1;
        }
    }
    // The type stays 0 when the executable's header cannot be read.
    if (auto elf = elfFacts(pid)) {
        info.cpuType = cpuTypeOf(elf->machine);
    }
    return info;
}

std::optional<ProcessRecords::Uuid> ProcessRecords::executableUuid(pid_t pid) {
    if (auto fixture = fixtureFor(pid)) {
        return fixture->executableUuid;
    }
    // Only the first MiB is searched, so a build id stored further on gives no answer.
    auto elf = readBounded(procPath(pid, "exe"), 1024 * 1024);
    return elf ? buildIdIn(*elf) : std::nullopt;
}

Result<std::uint32_t> ProcessRecords::dirtyFlags(pid_t pid) {
    // Unlike the optional answers, an absent value here falls through to the ENOTSUP error.
    if (auto fixture = fixtureFor(pid); fixture && fixture->dirtyFlags) {
        return *fixture->dirtyFlags;
    }
    return Error{kPosixErrorDomain,
                 ENOTSUP,
                 {{kLocalizedDescriptionKey, Value(std::string(std::strerror(ENOTSUP)))}}};
}

std::uint32_t ProcessRecords::codeSigningFlags(pid_t pid) {
    auto fixture = fixtureFor(pid);
    return fixture ? fixture->codeSigningFlags : 0;
}

void ProcessRecords::setFixtureForTesting(pid_t pid, Fixture fixture) {
    MutexLock guard(fixturesMutex);
    // Replaces the pid's earlier fixture whole; answers set before are not merged in.
    fixtures[pid] = std::move(fixture);
}

void ProcessRecords::clearFixturesForTesting() {
    MutexLock guard(fixturesMutex);
    fixtures.clear();
}

}  // namespace orvo
