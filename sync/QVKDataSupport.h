// QVKDataSupport: the helpers that the data manager's refreshes and submissions share (internal
// to sync/QVKData*.cpp).
//
// Store objects given to them are used on their own context's queue (the caller is there unless
// a helper says it goes there itself). Completions follow the data manager's rule: an empty
// completion is absent and never called; complete() and errorTo() are the one way to call one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKProject.h"
#include "model/entities/QVKUploadTask.h"
#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/core/Value.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/ObjectID.h"

namespace QVKDataSupport {

// Calls the completion with the arguments, unless it is empty.
template <class Completion, class... Arguments>
void complete(const Completion& completion, Arguments&&... arguments) {
    if (completion) {
        completion(std::forward<Arguments>(arguments)...);
    }
}

// The failure block of a portal request: hands the request's error to the completion (unless it
// is empty), after the leading arguments given, such as the object the completion reports on.
template <class Completion, class... Leading>
std::function<void(const orvo::Error&)> errorTo(Completion completion, Leading... leading) {
    return [completion = std::move(completion), leading...](const orvo::Error& error) {
        complete(completion, leading..., std::optional<orvo::Error>(error));
    };
}

// Runs the block on the object's context's queue and waits for it (at once when already there);
// nothing when the object has left its context.
void onContextOf(const std::shared_ptr<orvo::store::ManagedObject>& object,
                 const std::function<void()>& block);

bool hasUnsavedChanges(const orvo::store::ManagedObject& object);

template <class Entity>
std::vector<std::shared_ptr<Entity>> fetchAll(orvo::store::ObjectContext& context,
                                              orvo::store::FetchRequest request) {
    std::vector<std::shared_ptr<Entity>> typed;
    for (const auto& object : context.fetch(request).valueOr(orvo::store::ObjectList{})) {
        typed.push_back(std::dynamic_pointer_cast<Entity>(object));
    }
    return typed;
}

// The participant whose project the response belongs to; nothing without one.
std::optional<std::int64_t> participantOf(QVKFormResponse& formResponse);

bool holdsLocalResponses(QVKProject& project);

// The submission folder of an archive: its location without the "tar.gz".
std::filesystem::path submissionFolderOf(const std::filesystem::path& archive);

// Removes the record's archive and submission folder; one that is gone already counts as
// removed. The folder's error replaces the archive's when both fail.
orvo::Status removeSubmissionFiles(QVKUploadTask& record);

// Deletes the responses that the device does not alone hold (an upload record goes with its
// files).
template <class Responses>
void deleteResponses(const Responses& formResponses) {
    for (const auto& formResponse : formResponses) {
        if (formResponse->isHeldLocally()) {
            continue;
        }
        if (const auto context = formResponse->context()) {
            context->deleteObject(formResponse);
        }
    }
}

// {"answers": {"<answer id>": {"id", "question_id", "values", "tat", "attr_name"}}} for the
// answers that have values and a question; "tat" is left out for a question without a role.
orvo::Dictionary answersBody(QVKFormResponse& formResponse);

orvo::Error archiveNotWritten();

orvo::Error draftNotFound();

// On the queue of the new response's context (the import's): ties it to the bug form and its
// project as a draft in stage 0 and saves that context; a failed save is logged.
void tieNewDraft(QVKFormResponse& formResponse, const orvo::store::ObjectID& bugFormID);

}  // namespace QVKDataSupport
