// orvo::net::Task: one transfer of a session, as its owner sees it: identifier, request, state,
// byte counts and, once completed, the reply or the error.
//
// A task is made suspended by its session and starts with resume(); cancel() ends it with the
// error kUrlErrorCancelled (a completed task stays as it is). Its identifier is unique within its
// session; a background session's identifiers stay the same across processes.
//
// Ownership: held by std::shared_ptr; the session keeps a task alive until its completion has been
// delivered. Threads: every member may be called from any thread; the readers give a snapshot.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/core/Error.h"
#include "platform/dispatch/Mutex.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/UrlRequest.h"

namespace orvo::net {

enum class TaskState { running = 0, suspended = 1, canceling = 2, completed = 3 };

class Task {
public:
    virtual ~Task() = default;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    std::uint64_t taskIdentifier() const { return identifier_; }
    const UrlRequest& originalRequest() const { return request_; }
    TaskState state() const;
    std::optional<HttpResponse> response() const;
    std::optional<Error> error() const;
    std::int64_t countOfBytesSent() const;
    std::int64_t countOfBytesExpectedToSend() const;

    virtual void resume() = 0;
    virtual void cancel() = 0;

protected:
    Task(std::uint64_t identifier, UrlRequest request, TaskState state);

    // Moves a suspended task to running; false for a task in any other state.
    bool markResumed();
    // Moves a running or suspended task to canceling and gives the state it had; empty for a task
    // that is canceling or completed already.
    std::optional<TaskState> markCanceling();
    void recordProgress(std::int64_t sent, std::int64_t expected);
    void recordCompletion(std::optional<HttpResponse> response, std::optional<Error> error);

private:
    const std::uint64_t identifier_;
    const UrlRequest request_;
    mutable Mutex mutex_;
    TaskState state_ ORVO_GUARDED_BY(mutex_);
    std::optional<HttpResponse> response_ ORVO_GUARDED_BY(mutex_);
    std::optional<Error> error_ ORVO_GUARDED_BY(mutex_);
    std::int64_t bytesSent_ ORVO_GUARDED_BY(mutex_) = 0;
    std::int64_t bytesExpectedToSend_ ORVO_GUARDED_BY(mutex_) = 0;
};

}  // namespace orvo::net
