/*
 * Keeps what is known of one transfer behind a single mutex, so that readers on any thread get
 * copies while a subclass moves the task on. The mark functions are gates: each tests and changes
 * the state under one lock, and the result tells the caller whether it was the one to change it.
 */
#include "platform/net/Task.h"

#include "platform/dispatch/MutexLock.h"

namespace orvo::net {

Task::Task(std::uint64_t identifier, UrlRequest request, TaskState state)
    : identifier_(identifier), request_(std::move(request)), state_(state) {}

TaskState Task::state() const {
    MutexLock lock(mutex_);
    return state_;
}

std::optional<HttpResponse> Task::response() const {
    MutexLock lock(mutex_);
    return response_;
}

std::optional<Error> Task::error() const {
    MutexLock lock(mutex_);
    return error_;
}

std::int64_t Task::countOfBytesSent() const {
    MutexLock lock(mutex_);
    return bytesSent_;
}

std::int64_t Task::countOfBytesExpectedToSend() const {
    MutexLock lock(mutex_);
    return bytesExpectedToSend_;
}

bool Task::markResumed() {
    MutexLock lock(mutex_);
    // Of two racing calls only the first finds the task suspended; the other gets false.
    if (state_ != TaskState::suspended) {
        return false;
    }
    state_ = TaskState::running;
    return true;
}

std::optional<TaskState> Task::markCanceling() {
    MutexLock lock(mutex_);
    if (state_ != TaskState::running && state_ != TaskState::suspended) {
        return std::nullopt;
    }
    const TaskState previous = state_;
    state_ = TaskState::canceling;
    return previous;
}

void Task::recordProgress(std::int64_t sent, std::int64_t expected) {
    MutexLock lock(mutex_);
    bytesSent_ = sent;
    bytesExpectedToSend_ = expected;
}

void Task::recordCompletion(std::optional<HttpResponse> response, std::optional<Error> error) {
    MutexLock lock(mutex_);
    // State, response and error change under one lock, so a reader that has seen completed finds
    // the outcome in place.
    state_ = TaskState::completed;
    response_ = std::move(response);
    error_ = std::move(error);
}

}  // namespace orvo::net
