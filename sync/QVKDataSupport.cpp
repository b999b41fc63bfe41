/*
 * Moves work onto a store object's queue, finds the participant behind a response, clears up an
 * archive with its folder, builds the answers body and sets up a new draft. Apart from
 * onContextOf, these functions touch store objects on the thread they are called on, so a caller
 * elsewhere wraps the call in onContextOf. No state is kept between calls.
 */
#include "sync/QVKDataSupport.h"

#include <cerrno>
#include <string>

#include "model/entities/QVKAnswer.h"
#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKQuestion.h"
#include "model/entities/QVKUser.h"
#include "model/support/QVKLog.h"
#include "platform/core/Date.h"
#include "platform/core/Files.h"
#include "platform/core/StringFormat.h"
#include "sync/QVKData.h"

namespace QVKDataSupport {

void onContextOf(const std::shared_ptr<orvo::store::ManagedObject>& object,
                 const std::function<void()>& block) {
    // A null object and one without a context both skip the block without telling the caller, so a
    // result filled in by the block needs a sensible starting value. Since performAndWait returns
    // after the block has run, the block may capture locals by reference.
    if (const auto context = object ? object->context() : nullptr) {
        context->performAndWait(block);
    }
}

bool hasUnsavedChanges(const orvo::store::ManagedObject& object) {
    return object.isInserted() || object.isUpdated();
}

std::optional<std::int64_t> participantOf(QVKFormResponse& formResponse) {
    const auto project = formResponse.project();
    const auto user = project ? project->user() : nullptr;
    return user ? std::optional(user->ID()) : std::nullopt;
}

bool holdsLocalResponses(QVKProject& project) {
    for (const auto& formResponse : project.formResponses()) {
        if (formResponse->isHeldLocally()) {
            return true;
        }
    }
    return false;
}

std::filesystem::path submissionFolderOf(const std::filesystem::path& archive) {
    // One stem strips a single extension, so two are needed: /a/42.tar.gz gives 42.tar, then 42,
    // and the folder is /a/42.
    return archive.parent_path() / archive.stem().stem();
}

orvo::Status removeSubmissionFiles(QVKUploadTask& record) {
    const auto archive = record.fileURL();
    if (!archive) {
        return orvo::Status::success();
    }
    orvo::Status error;  // the last failure other than a file already gone
    // The loop goes on after a failure, so an archive that cannot be removed does not keep the
    // folder from being tried. ENOENT passes as success, which lets a half-done removal be
    // repeated.
    for (const auto& path : {archive->path(), submissionFolderOf(archive->path()).string()}) {
        orvo::Status removed = orvo::Files::remove(path);
        if (!removed.ok() && !(removed.error().domain == orvo::kPosixErrorDomain &&
                               removed.error().code == ENOENT)) {
            error = removed.error();
        }
    }
    return error;
}

orvo::Dictionary answersBody(QVKFormResponse& formResponse) {
    orvo::Dictionary answers;
    for (const auto& answer : formResponse.answers()) {
        const std::optional<orvo::Array> values = answer->values();
        const std::optional<std::int64_t> questionID = answer->questionID();
        if (!values || values->empty() || !questionID) {
            continue;
        }
        // Question 7 gives the attr_name question7_answer. The entry's key further down is the
        // answer's ID as text, because JSON keys are strings.
        orvo::Dictionary entry{{"id", answer->ID()},
                               {"question_id", *questionID},
                               {"values", *values},
                               {"attr_name", orvo::formatString("question%@_answer", *questionID)}};
        const auto question = answer->question();
        if (const auto role = question ? question->role() : std::nullopt) {
            entry.emplace("tat", *role);
        }
        answers.emplace(std::to_string(answer->ID()), std::move(entry));
    }
    return orvo::Dictionary{{"answers", std::move(answers)}};
}

orvo::Error archiveNotWritten() {
    return orvo::Error{QVKSubmissionErrorDomain, QVKSubmissionErrorArchiveNotWritten, {}};
}

orvo::Error draftNotFound() {
    return orvo::Error{QVKSubmissionErrorDomain, QVKSubmissionErrorNoDraft, {}};
}

void tieNewDraft(QVKFormResponse& formResponse, const orvo::store::ObjectID& bugFormID) {
    const auto& context = formResponse.context();
    // The form is looked up by ID in the response's own context, so that both ends of the relation
    // belong to one context. If it is not found, form and project become null and the draft is
    // saved all the same.
    auto bugForm =
        std::dynamic_pointer_cast<QVKBugForm>(context->existingObject(bugFormID).valueOr(nullptr));
    formResponse.setBugForm(bugForm);
    formResponse.setProject(bugForm ? bugForm->project() : nullptr);
    formResponse.setCompleted(false);
    formResponse.setCreatedAt(orvo::Date::now());
    formResponse.setLocalSubmissionStage(QVKSubmissionStageNone);
    if (const orvo::Status saved = context->save(); !saved.ok()) {
        QVK_LOG_ERROR("Error saving the new form response: %@", saved.error());
    }
}

}  // namespace QVKDataSupport
