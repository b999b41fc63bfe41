#include "platform/diagext/LogMover.h"

#include <mutex>
#include <utility>

namespace orvo::diagext {
namespace {

std::mutex gHookMutex;  // guards gHook
LogMover::Hook gHook;

}  // namespace

bool LogMover::moveSystemLogs(const Extensions& extensions) {
    Hook hook;
    {
        std::lock_guard guard(gHookMutex);
        hook = gHook;
    }
    return !hook || hook(extensions);
}

void LogMover::setHook(Hook hook) {
    std::lock_guard guard(gHookMutex);
    gHook = std::move(hook);
}

}  // namespace orvo::diagext
