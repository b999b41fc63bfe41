/*
 * Opens a libdwfl session for each call, reports the process's images into it, and then either
 * walks the threads' stacks or looks up one symbol. Attaching comes after the report, since
 * unwinding relies on the images. The callbacks reach their results through a void pointer to a
 * Walk or to the image vector. The session's owner ends it on every return path, which also
 * detaches from the process.
 */
#include "platform/kernel/StackUnwinder.h"

#include <elfutils/libdwfl.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace orvo {

namespace {

char* debuginfoPath = nullptr;
const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                  &debuginfoPath};

struct DwflDeleter {
    void operator()(Dwfl* dwfl) const { dwfl_end(dwfl); }
};
using Session = std::unique_ptr<Dwfl, DwflDeleter>;

Error failure(int code, const std::string& what) {
    return Error{kPosixErrorDomain, code, {{kLocalizedDescriptionKey, Value(what)}}};
}

// A session with the process's images reported.
Result<Session> report(pid_t pid) {
    Session dwfl(dwfl_begin(&callbacks));
    if (!dwfl) {
        return failure(EIO, dwfl_errmsg(-1));
    }
    // A positive code is an errno value and is passed on; a negative one is libdwfl's own failure
    // and becomes EIO.
    if (int code = dwfl_linux_proc_report(dwfl.get(), pid); code != 0) {
        return failure(code > 0 ? code : EIO, "cannot read the images of the process");
    }
    if (dwfl_report_end(dwfl.get(), nullptr, nullptr) != 0) {
        return failure(EIO, dwfl_errmsg(-1));
    }
    return dwfl;
}

struct Walk {
    std::size_t maxFrames;
    std::vector<std::uint64_t>* frames;
    StackUnwinder::Stacks* stacks;
};

int onFrame(Dwfl_Frame* frame, void* argument) {
    auto* walk = static_cast<Walk*>(argument);
    Dwarf_Addr pc = 0;
    if (!dwfl_frame_pc(frame, &pc, nullptr)) {
        return DWARF_CB_ABORT;
    }
    walk->frames->push_back(pc);
    // The limit is tested after the push: with maxFrames 2 the first frame continues and the
    // second aborts the walk, leaving two entries.
    return walk->frames->size() < walk->maxFrames ? DWARF_CB_OK : DWARF_CB_ABORT;
}

int onThread(Dwfl_Thread* thread, void* argument) {
    auto* walk = static_cast<Walk*>(argument);
    // Indexing creates the entry before any frame is read, so a thread whose stack cannot be read
    // still appears, with an empty list.
    auto& frames = walk->stacks->framesByThread[dwfl_thread_tid(thread)];
    walk->frames = &frames;
    (void)dwfl_thread_getframes(thread, onFrame, walk);  // a partial stack is kept
    return DWARF_CB_OK;
}

int onModule(Dwfl_Module* module, void**, const char*, Dwarf_Addr start, void* argument) {
    auto* images = static_cast<std::vector<stackshot::LoadInfo>*>(argument);
    stackshot::LoadInfo info;
    info.address = start;
    const unsigned char* bits = nullptr;
    GElf_Addr vaddr = 0;
    int length = dwfl_module_build_id(module, &bits, &vaddr);
    if (length > 0) {
        // A 20-byte build id is cut to 16 bytes, and an 8-byte one leaves the last 8 bytes zero;
        // without a build id the image is kept with an all-zero uuid.
        std::memcpy(info.uuid.data(), bits, std::min<std::size_t>(length, 16));
    }
    images->push_back(info);
    return DWARF_CB_OK;
}

}  // namespace

Result<StackUnwinder::Stacks> StackUnwinder::unwind(pid_t pid, std::size_t maxFrames) {
    auto dwfl = report(pid);
    if (!dwfl) {
        return dwfl.error();
    }
    if (int code = dwfl_linux_proc_attach(dwfl->get(), pid, false); code != 0) {
        return failure(code > 0 ? code : EIO,
                       std::string("cannot attach to the process: ") +
                           (code > 0 ? std::strerror(code) : dwfl_errmsg(-1)));
    }
    Stacks stacks;
    Walk walk{maxFrames, nullptr, &stacks};
    // An error in the thread walk counts only when no thread was recorded; otherwise the stacks
    // gathered so far are returned.
    if (dwfl_getthreads(dwfl->get(), onThread, &walk) != 0 && stacks.framesByThread.empty()) {
        return failure(EIO, dwfl_errmsg(-1));
    }
    dwfl_getmodules(dwfl->get(), onModule, &stacks.images, 0);
    return stacks;
}

std::optional<std::string> StackUnwinder::nameOf(pid_t pid, std::uint64_t address) {
    auto dwfl = report(pid);
    if (!dwfl) {
        return std::nullopt;
    }
    Dwfl_Module* module = dwfl_addrmodule(dwfl->get(), address);
    const char* name = module ? dwfl_module_addrname(module, address) : nullptr;
    if (!name) {
        return std::nullopt;
    }
    // The text belongs to the session, so it is copied before the session ends with this function.
    return std::string(name);
}

}  // namespace orvo
