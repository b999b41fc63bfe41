/*
 * Reads the debug switch from the user defaults and routes each formatted line either to an
 * in-memory capture, guarded by a mutex, or to standard error.
 */
#include "accessory/framework/JQSLogging.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace {

orvo::Mutex captureMutex;
std::optional<std::vector<std::string>> captured ORVO_GUARDED_BY(captureMutex);

}  // namespace

bool JQSLogging::isEnabled() {
    const auto standard = orvo::UserDefaults::standard();
    // A key present in the standard defaults wins even when it is false; the suite counts only
    // when the key is absent there.
    if (standard->object(kDebugKey)) {
        return standard->boolean(kDebugKey);
    }
    return orvo::UserDefaults::suite(kSuiteName)->boolean(kDebugKey);
}

void JQSLogging::write(std::string line) {
    {
        orvo::MutexLock lock(captureMutex);
        if (captured) {
            captured->push_back(std::move(line));
            return;
        }
    }
    // The mutex is already released here, so a slow standard error does not block other threads
    // that log.
    const auto text = std::string(program_invocation_short_name) + "[" +
                      std::to_string(::getpid()) + "] " + line + "\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text.data(), text.size());
}

void JQSLogging::startCapturingForTesting() {
    orvo::MutexLock lock(captureMutex);
    // Starting again during a capture drops the lines kept so far.
    captured.emplace();
}

std::vector<std::string> JQSLogging::stopCapturingForTesting() {
    orvo::MutexLock lock(captureMutex);
    auto lines = captured.value_or(std::vector<std::string>{});
    captured.reset();
    return lines;
}
