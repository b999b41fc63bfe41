/*
 * Sends the data manager's requests to the portal and applies the replies to the store. An
 * operation on one object reads the IDs it needs on that object's queue, sends the request with
 * those plain values and, where the reply changes the object, does so in a block on its context.
 * Replies hold the data manager weakly and lock it on arrival, so a pending request does not
 * prolong its life. A project refresh is the long chain: its reply stores the user's projects,
 * then queues the purge and the three follow-ups on the private context before telling listeners.
 * An atomic flag keeps project refreshes from overlapping, and a mutex guards the set of project
 * IDs whose details have been fetched.
 */
#include "sync/QVKDataRefreshes.h"

#include <utility>

#include "model/support/QVKLog.h"
#include "model/support/QVKSharedConstants.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/Predicate.h"
#include "sync/QVKData.h"
#include "sync/QVKDataSupport.h"

using orvo::store::FetchRequest;
using orvo::store::key;
using orvo::store::ObjectContext;
using namespace QVKDataSupport;

// The result points into the data manager and owns nothing, so it may be used only while a
// shared_ptr keeps the manager alive.
QVKDataRefreshes* QVKDataRefreshes::of(const std::shared_ptr<QVKData>& data) {
    return data ? &data->refreshes_ : nullptr;
}

// Returns a copy made under the lock, so a caller can search it without holding the mutex; IDs
// added later do not appear in it.
std::set<std::int64_t> QVKDataRefreshes::projectsWithDetailsIDs() const {
    orvo::MutexLock guard(detailsMutex_);
    return projectsWithDetailsIDs_;
}

// Replaces the whole set. An ID missing from the new one has its details requested again on the
// next refreshProjectDetailsForProject.
void QVKDataRefreshes::setProjectsWithDetailsIDs(std::set<std::int64_t> identifiers) {
    orvo::MutexLock guard(detailsMutex_);
    projectsWithDetailsIDs_ = std::move(identifiers);
}

void QVKDataRefreshes::refreshProjects() {
    bool idle = false;
    // The user is tested first: with nobody logged in the flag is never raised, and no reply would
    // come to lower it. The exchange is atomic, so of two simultaneous callers one turns false
    // into true and sends the request, while the other finds true and returns.
    if (!data_.currentUser() || !refreshingProjects_.compare_exchange_strong(idle, true)) {
        return;
    }
    std::weak_ptr<QVKData> weakSelf = data_.weak_from_this();
    data_.api()->updateProjectsWithSuccess(
        [weakSelf](const QVKObjectSet<QVKProject>& projects) {
            if (auto self = weakSelf.lock()) {
                of(self)->projectsDidArrive(projects);
            }
        },
        [weakSelf](const orvo::Error& error) {
            QVK_LOG_DEBUG("Error fetching and saving projects: %@", error);
            if (auto self = weakSelf.lock()) {
                // A failure must lower the flag too, or each later refreshProjects would return at
                // its guard. No notification is posted on this path.
                of(self)->refreshingProjects_ = false;
            }
        });
}

void QVKDataRefreshes::projectsDidArrive(const QVKObjectSet<QVKProject>& projects) {
    // Lowered before the early returns below, so whichever way the reply ends, another refresh can
    // start.
    refreshingProjects_ = false;
    const auto user = data_.currentUser();
    if (!user) {
        return;  // logged out meanwhile: nothing is stored and nothing is told
    }
    bool hasProjects = false;
    // A user whose object cannot be read is taken as gone, like one logged out meanwhile.
    auto stored = std::dynamic_pointer_cast<QVKUser>(
        data_.privateQueueContext()->existingObject(user->objectID()).valueOr(nullptr));
    if (stored) {
        stored->setProjects(projects);
        (void)data_.privateQueueContext()->save();  // ignored: the set stays in the context
        // Read back from the stored user, not from the reply, so an unreadable user and an empty
        // project list both leave this false.
        hasProjects = !stored->projects().empty();
    }
    // With no projects the chain stops here: the purge does not run, so an empty reply deletes no
    // local project or response.
    if (!hasProjects) {
        data_.post(QVKUserNoProjects);
        return;
    }
    // The order matters: purging first spares the later steps work on objects that are about to
    // go. Each step queues its own block on the same private context.
    purgeOrphanedEntities();
    updateResolversForLocalBugForms();
    cleanUpFormResponsesReadyToComplete();
    refreshKnownBugForms();
    data_.post(QVKLocalDataDidChangeNotification);
}

void QVKDataRefreshes::purgeOrphanedEntities() {
    const auto context = data_.privateQueueContext();
    // The block captures the context rather than this, so it can still run if the data manager has
    // gone by then.
    context->perform([context] {
        // What the device alone holds stays: a project with such a response keeps it (and its
        // bug forms) whole, and such a response stays without a project.
        for (const auto& project :
             fetchAll<QVKProject>(*context, FetchRequest("Project", key("user") == nullptr))) {
            if (!holdsLocalResponses(*project)) {
                // Responses are handed over while the project can still list them; the project
                // itself is deleted afterwards.
                deleteResponses(project->formResponses());
                context->deleteObject(project);
            }
        }
        // The loop above reaches responses through their projects, so those with no project need
        // this second fetch.
        deleteResponses(fetchAll<QVKFormResponse>(
            *context, FetchRequest("FormResponse", key("project") == nullptr)));
        (void)context->save();  // ignored: the next refresh purges again
    });
}

void QVKDataRefreshes::updateResolversForLocalBugForms() {
    const auto context = data_.privateQueueContext();
    context->perform([context] {
        // Works on fully loaded, active forms; the active stubs are left to refreshKnownBugForms.
        // A single save after the loop covers all the forms updated.
        for (const auto& bugForm : fetchAll<QVKBugForm>(
                 *context,
                 FetchRequest("BugForm", key("isStub") == false && key("active") == true))) {
            bugForm->updateResolvableQuestions();
        }
        if (const orvo::Status saved = context->save(); !saved.ok()) {
            QVK_LOG_DEBUG("Error saving local resolver updates: %@", saved.error());
        }
    });
}

void QVKDataRefreshes::cleanUpFormResponsesReadyToComplete() {
    const auto context = data_.privateQueueContext();
    std::weak_ptr<QVKData> weakSelf = data_.weak_from_this();
    context->perform([context, weakSelf] {
        const auto self = weakSelf.lock();
        // The user is read when the block runs, not when it is queued, so a logout in between
        // stops the markers from being sent.
        const auto user = self ? self->currentUser() : nullptr;
        if (!user) {
            return;
        }
        // Only the current participant's markers go in their session.
        const auto participant = context->existingObject(user->objectID()).valueOr(nullptr);
        for (const auto& formResponse : fetchAll<QVKFormResponse>(
                 *context, FetchRequest("FormResponse", key("localSubmissionStage") ==
                                                            QVKSubmissionStageCompletionPending))) {
            const auto project = formResponse->project();
            // The users are compared as object pointers, which is why the participant was looked
            // up in the same context as the responses. With three pending responses, one of this
            // user's, one of another user's and one without a project, just the first is sent.
            if (participant && project && project->user() == participant) {
                self->markFormResponseComplete(formResponse, true, nullptr);
            }
        }
    });
}

void QVKDataRefreshes::refreshKnownBugForms() {
    const auto context = data_.privateQueueContext();
    const auto portal = data_.api();
    context->perform([context, portal] {
        for (const auto& bugForm : fetchAll<QVKBugForm>(
                 *context,
                 FetchRequest("BugForm", key("isStub") == true && key("active") == true))) {
            const std::int64_t bugFormID = bugForm->ID();
            // There is no success handler because nobody waits for the result. A form that is
            // still an active stub after a failure is picked up again by the next project refresh
            // that gets this far.
            portal->updateBugFormWithID(bugFormID, nullptr, [bugFormID](const orvo::Error& error) {
                QVK_LOG_DEBUG("Error fetching bug form with ID=%@: %@", bugFormID, error);
            });
        }
    });
}

void QVKDataRefreshes::refreshBugForm(const std::shared_ptr<QVKBugForm>& bugForm,
                                      BugFormCompletion completion) {
    bool isStub = false;
    std::int64_t bugFormID = 0;
    // The lambda fills locals by reference and they are used right after, so onContextOf has to
    // finish the work before it returns.
    onContextOf(bugForm, [&] {
        isStub = bugForm->isStub();
        bugFormID = bugForm->ID();
    });
    // A form that is already loaded needs no request, so callers may ask for a refresh without
    // checking first.
    if (!isStub) {
        complete(completion, bugForm, std::nullopt);
        return;
    }
    data_.api()->updateBugFormWithID(
        bugFormID,
        [bugForm, completion](const std::shared_ptr<QVKBugForm>&) {
            complete(completion, bugForm, std::nullopt);
        },
        errorTo(completion, bugForm));
}

void QVKDataRefreshes::refreshProjectDetailsForProject(const std::shared_ptr<QVKProject>& project,
                                                       ProjectCompletion completion) {
    std::int64_t projectID = 0;
    onContextOf(project, [&] { projectID = project->ID(); });
    // An ID enters this set when a details reply succeeds, so a failed fetch can be retried by
    // calling again. The set lives in memory and starts empty with each data manager.
    if (projectsWithDetailsIDs().contains(projectID)) {
        complete(completion, project, std::nullopt);
        return;
    }
    std::weak_ptr<QVKData> weakSelf = data_.weak_from_this();
    data_.api()->updateProjectDetailsWithID(
        projectID,
        [weakSelf, project, completion](const std::shared_ptr<QVKProject>& imported) {
            if (QVKDataRefreshes* refreshes = of(weakSelf.lock())) {
                // The reply may arrive on a different thread from the callers that read the set,
                // hence the lock around the insertion.
                orvo::MutexLock guard(refreshes->detailsMutex_);
                refreshes->projectsWithDetailsIDs_.insert(imported->ID());
            }
            complete(completion, project, std::nullopt);
        },
        errorTo(completion, project));
}

void QVKDataRefreshes::newFormResponseForBugForm(const std::shared_ptr<QVKBugForm>& bugForm,
                                                 FormResponseCompletion completion) {
    // A form without a context no longer belongs to a store, so it is refused before anything is
    // sent to the portal.
    if (!bugForm || !bugForm->context()) {
        complete(completion, nullptr, draftNotFound());
        return;
    }
    const auto context = data_.mainQueueContext();
    const auto portal = data_.api();
    // The portal call receives the form object itself rather than its ID, so the call is made on
    // the form's own queue; the object ID captured for the reply is read there too.
    onContextOf(bugForm, [&] {
        portal->createFormResponseForBugForm(
            bugForm,
            [context, bugFormID = bugForm->objectID(), bugForm,
             completion](const std::shared_ptr<QVKFormResponse>& created) {
                // Stored at once, on the import's own queue, so that a refresh's orphan purge
                // (which reads the store) keeps the new draft before its first answers save.
                tieNewDraft(*created, bugFormID);
                // The created response belongs to the import's context. Its object ID is what
                // crosses to the main queue, where that context finds its own instance to give the
                // caller.
                const orvo::store::ObjectID createdID = created->objectID();
                context->perform([context, createdID, bugForm, completion] {
                    const auto found = context->existingObject(createdID);
                    if (!found.ok()) {
                        complete(completion, nullptr, found.error());
                        return;
                    }
                    // An object of another type, or a null one, casts to null and is reported as
                    // not found.
                    auto formResponse = std::dynamic_pointer_cast<QVKFormResponse>(*found);
                    if (!formResponse) {
                        complete(completion, nullptr, draftNotFound());
                        return;
                    }
                    QVK_LOG_DEBUG("Bug Form ID %@", bugForm->ID());
                    QVK_LOG_DEBUG("New Form Response ID %@", formResponse->ID());
                    complete(completion, formResponse, std::nullopt);
                });
            },
            errorTo(completion, std::shared_ptr<QVKFormResponse>()));
    });
}

void QVKDataRefreshes::refreshFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                                           FormResponseCompletion completion) {
    bool isStub = false;
    std::int64_t formResponseID = 0;
    std::shared_ptr<QVKBugForm> bugForm;
    onContextOf(formResponse, [&] {
        isStub = formResponse->isStub();
        formResponseID = formResponse->ID();
        bugForm = formResponse->bugForm();
    });
    // A loaded response may still have a stub form, so the form alone is refreshed. An error here
    // is passed on together with the response, unlike in the stub case below, where an error comes
    // with null.
    if (!isStub) {
        refreshBugForm(bugForm,
                       [formResponse, completion](const std::shared_ptr<QVKBugForm>&,
                                                  const std::optional<orvo::Error>& error) {
                           complete(completion, formResponse, error);
                       });
        return;
    }
    std::weak_ptr<QVKData> weakSelf = data_.weak_from_this();
    data_.api()->updateFormResponseWithID(
        formResponseID,
        [weakSelf, formResponse, bugForm,
         completion](const std::shared_ptr<QVKFormResponse>& imported) {
            const auto self = weakSelf.lock();
            if (!self) {
                return;
            }
            // The bug form the import tied the response to (on the import's queue), else the one
            // it had before.
            std::shared_ptr<QVKBugForm> importedForm = imported ? imported->bugForm() : nullptr;
            // The second step starts once the response is in, and refreshBugForm decides whether
            // it needs the network: a stub response with a loaded form costs one request, one with
            // a stub form costs two.
            of(self)->refreshBugForm(
                importedForm ? importedForm : bugForm,
                [formResponse, completion](const std::shared_ptr<QVKBugForm>& refreshed,
                                           const std::optional<orvo::Error>& error) {
                    if (error) {
                        std::int64_t bugFormID = 0;
                        onContextOf(refreshed, [&] { bugFormID = refreshed->ID(); });
                        QVK_LOG_DEBUG("Error fetching Bug Form with ID=%@: %@", bugFormID, *error);
                    }
                    complete(completion, error ? nullptr : formResponse, error);
                });
        },
        [formResponseID, completion](const orvo::Error& error) {
            QVK_LOG_DEBUG("Error fetching Form Response with ID=%@: %@", formResponseID, error);
            complete(completion, nullptr, error);
        });
}

// The portal deletes first and the local copy follows on success, so a failed request leaves the
// local response and its files in place.
void QVKDataRefreshes::deleteFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                                          ErrorCompletion completion) {
    std::int64_t formResponseID = 0;
    onContextOf(formResponse, [&] { formResponseID = formResponse->ID(); });
    std::weak_ptr<QVKData> weakSelf = data_.weak_from_this();
    data_.api()->deleteFormResponseWithID(
        formResponseID,
        [weakSelf, formResponse, completion] {
            const auto context = formResponse->context();
            if (!context) {
                return;  // deleted already, by an earlier reply to the same request
            }
            context->perform([weakSelf, context, formResponse, completion] {
                // Checked again on the queue, because another block may have deleted the response
                // between the test above and this point.
                if (formResponse->context() != context) {
                    return;
                }
                // The upload record goes with the response, and its files with it.
                if (const auto record = formResponse->uploadTask()) {
                    // Done before the response is deleted, while its record can still be reached.
                    // A failure is logged and does not stop the deletion.
                    if (const orvo::Status removed = removeSubmissionFiles(*record); !removed) {
                        QVK_LOG_ERROR("Error removing the files of a deleted response: %@",
                                      removed.error());
                    }
                }
                context->deleteObject(formResponse);
                const orvo::Status saved = context->save();
                complete(completion, saved.errorIfAny());
                const auto self = weakSelf.lock();
                // Listeners are told only after a successful save, and after the completion has
                // been called.
                if (saved.ok() && self) {
                    self->post(QVKLocalDataDidChangeNotification);
                }
            });
        },
        errorTo(completion));
}

void QVKDataRefreshes::optOutAnswer(bool optOut, const std::shared_ptr<QVKAnswer>& answer,
                                    ErrorCompletion completion) {
    // With no answer there is nothing to change, which counts as success and sends nothing.
    if (!answer) {
        complete(completion, std::nullopt);
        return;
    }
    std::int64_t questionID = 0;
    std::int64_t answerID = 0;
    onContextOf(answer, [&] {
        // An answer without a question ID is sent with 0 in its place.
        questionID = answer->questionID().value_or(0);
        answerID = answer->ID();
    });
    data_.api()->updateAnswerForQuestionID(
        questionID, answerID, orvo::Dictionary{{"ignore_required", optOut}},
        [optOut, answer, completion] {
            const auto context = answer->context();
            if (!context) {
                return;
            }
            context->perform([optOut, answer, context, completion] {
                if (answer->isOptedOut() != optOut) {
                    answer->setOptedOut(optOut);
                }
                const orvo::Status saved =
                    hasUnsavedChanges(*answer) ? context->save() : orvo::Status::success();
                complete(completion, saved.errorIfAny());
            });
        },
        errorTo(completion));
}

void QVKDataRefreshes::markAnnouncementRead(const std::shared_ptr<QVKAnnouncement>& announcement,
                                            ErrorCompletion completion) {
    std::int64_t announcementID = 0;
    onContextOf(announcement, [&] { announcementID = announcement->ID(); });
    std::weak_ptr<QVKData> weakSelf = data_.weak_from_this();
    data_.api()->acknowledgeAnnouncementWithID(
        announcementID,
        [weakSelf, announcement, completion] {
            const auto context = announcement->context();
            if (!context) {
                return;
            }
            context->perform([weakSelf, announcement, context, completion] {
                orvo::Status saved;
                // Tested when the reply arrives, so an announcement already read is still
                // acknowledged to the portal but causes no save and no notification. Here the
                // notification goes out before the completion, the reverse of deleteFormResponse.
                if (announcement->unread()) {
                    announcement->setUnread(false);
                    saved = context->save();
                    const auto self = weakSelf.lock();
                    if (saved.ok() && self) {
                        self->post(QVKLocalDataDidChangeNotification);
                    }
                }
                complete(completion, saved.errorIfAny());
            });
        },
        errorTo(completion));
}
