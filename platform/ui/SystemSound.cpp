/*
 * Keeps a process-wide table of sound files by number and a list of the names played, all behind
 * one mutex. A sound must be created before it can be given a completion, played or disposed of;
 * play() records the name under the lock and posts the completion to the main queue.
 */
#include "platform/ui/SystemSound.h"

#include <system_error>

#include "platform/dispatch/MutexLock.h"
#include "platform/dispatch/Queue.h"

namespace orvo {

namespace {

struct Sound {
    std::filesystem::path file;
    SystemSound::Completion completion;
};

struct Sounds {
    Mutex mutex;
    // Counts up and is left alone by dispose() and resetForTesting(), so an old identifier does
    // not come to name a newer sound.
    std::uint32_t next ORVO_GUARDED_BY(mutex) = 1;
    std::map<std::uint32_t, Sound> registered ORVO_GUARDED_BY(mutex);
    std::vector<std::string> played ORVO_GUARDED_BY(mutex);
};

Sounds& sounds() {
    static Sounds* all = new Sounds();  // lives for the process
    return *all;
}

Error soundError(std::string what) {
    return Error{kSystemSoundErrorDomain, 1, {{kLocalizedDescriptionKey, std::move(what)}}};
}

// Callers hold the mutex here, so this must not lock it.
Status unknown(std::uint32_t soundID) {
    return soundError("no system sound " + std::to_string(soundID) + " is registered");
}

}  // namespace

Result<std::uint32_t> SystemSound::create(const std::filesystem::path& file) {
    std::error_code error;
    // The error_code form does not throw; a path that cannot be examined is reported as missing
    // too.
    if (!std::filesystem::is_regular_file(file, error)) {
        return soundError("the sound file " + file.string() + " does not exist");
    }
    auto& all = sounds();
    MutexLock lock(all.mutex);
    const std::uint32_t soundID = all.next++;
    all.registered[soundID] = Sound{file, nullptr};
    return soundID;
}

Status SystemSound::setCompletion(std::uint32_t soundID, Completion completion) {
    auto& all = sounds();
    MutexLock lock(all.mutex);
    auto it = all.registered.find(soundID);
    if (it == all.registered.end()) {
        return unknown(soundID);
    }
    it->second.completion = std::move(completion);
    return {};
}

Status SystemSound::play(std::uint32_t soundID) {
    Completion completion;
    {
        auto& all = sounds();
        MutexLock lock(all.mutex);
        auto it = all.registered.find(soundID);
        if (it == all.registered.end()) {
            return unknown(soundID);
        }
        all.played.push_back(it->second.file.filename().string());
        // Copied so that it can be used after the lock is released; disposing of the sound later
        // does not cancel a completion already queued.
        completion = it->second.completion;
    }
    if (completion) {
        Queue::main()->async([completion, soundID] { completion(soundID); });
    }
    return {};
}

Status SystemSound::dispose(std::uint32_t soundID) {
    auto& all = sounds();
    MutexLock lock(all.mutex);
    return all.registered.erase(soundID) ? Status{} : unknown(soundID);
}

std::vector<std::string> SystemSound::played() {
    auto& all = sounds();
    MutexLock lock(all.mutex);
    return all.played;
}

bool SystemSound::isRegistered(std::uint32_t soundID) {
    auto& all = sounds();
    MutexLock lock(all.mutex);
    return all.registered.count(soundID) != 0;
}

void SystemSound::resetForTesting() {
    auto& all = sounds();
    MutexLock lock(all.mutex);
    all.registered.clear();
    all.played.clear();
}

}  // namespace orvo
