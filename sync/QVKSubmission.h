// QVKSubmission: one run of the data manager's submission pipeline for a form response (or of a
// completion marker or a resumed upload on its own): the response, the caller's completion and
// what has happened so far.
//
// A portal request may report more than once: a reply with the portal's code 16 reaches the
// request's error block, and the login manager later replays the request with the same blocks,
// once per code-16 entry, so an error can be followed by a success or by another error, and two
// replays can both succeed. A run therefore takes each step's outcome once: the first success of
// a step (also after an error of it), an error only while the step has neither succeeded nor
// failed. Each stage is recorded at most once per run, and the completion is called once, with
// the first outcome handed to it.
//
// Threads: every member may be called from any thread (one lock guards the state). The response
// is only held here, never touched. Ownership: shared by the blocks of the run's requests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "model/entities/QVKFormResponse.h"
#include "platform/core/Error.h"
#include "platform/dispatch/Mutex.h"

class QVKSubmission {
public:
    enum class Step { answers, uploadToken, completionMarker };
    using Completion = std::function<void(const std::optional<orvo::Error>& error)>;

    // An empty completion is absent and never called.
    QVKSubmission(std::shared_ptr<QVKFormResponse> formResponse, Completion completion);

    const std::shared_ptr<QVKFormResponse>& formResponse() const { return formResponse_; }

    // True the first time the step succeeds.
    bool takeSuccess(Step step);
    // True when the step has neither succeeded nor failed before.
    bool takeFailure(Step step);
    // True the first time the stage is asked for.
    bool takeStage(std::uint64_t stage);
    // Calls the completion the first time only.
    void complete(const std::optional<orvo::Error>& error);

private:
    const std::shared_ptr<QVKFormResponse> formResponse_;
    orvo::Mutex mutex_;
    Completion completion_ ORVO_GUARDED_BY(mutex_);
    std::set<Step> succeeded_ ORVO_GUARDED_BY(mutex_);
    std::set<Step> failed_ ORVO_GUARDED_BY(mutex_);
    std::set<std::uint64_t> stages_ ORVO_GUARDED_BY(mutex_);
};
