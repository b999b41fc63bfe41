// orvo::SystemSound: short sound files the app plays for feedback (a submit "whoosh"). create()
// registers a file and answers its identifier (never 0); play() starts it, and the completion set
// with setCompletion() runs on the main queue once it has finished; dispose() forgets the sound.
//
// This device has no sound output of its own: a played sound is recorded by its file name
// (played(), for tests and scripted runs) and finishes on the next turn of the main run loop.
//
// Errors (domain kSystemSoundErrorDomain): a file that does not exist or is not a regular file,
// and an identifier that is not registered. Threads: any thread; the record is locked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Result.h"
#include "platform/dispatch/Mutex.h"

namespace orvo {

inline constexpr const char* kSystemSoundErrorDomain = "OrvoSystemSoundErrorDomain";

class SystemSound {
public:
    using Completion = std::function<void(std::uint32_t soundID)>;

    SystemSound() = delete;

    [[nodiscard]] static Result<std::uint32_t> create(const std::filesystem::path& file);
    [[nodiscard]] static Status setCompletion(std::uint32_t soundID, Completion completion);
    [[nodiscard]] static Status play(std::uint32_t soundID);
    [[nodiscard]] static Status dispose(std::uint32_t soundID);

    // The file names of the sounds played, in order; and whether a sound is registered.
    static std::vector<std::string> played();
    static bool isRegistered(std::uint32_t soundID);
    static void resetForTesting();
};

}  // namespace orvo
