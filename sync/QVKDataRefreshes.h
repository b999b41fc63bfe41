// QVKDataRefreshes: the data manager's refreshes, which bring portal data into the store and send
// small changes back (one per QVKData, which forwards its refresh operations here; QVKData.h
// describes each of them).
//
// The project refresh runs one at a time; its follow-ups purge orphans, update the local
// resolvers, send the completion markers still owed and fetch the known stub bug forms, in that
// order, on the private queue. The other refreshes are those of one bug form, project or
// response, new responses, deletion, the answer opt-out and the announcement acknowledgement.
//
// Threads: as QVKData's (every operation may be called from any thread and touches store
// objects only on their own context's queue). The set of projects whose details were fetched is
// guarded by its mutex. Lifetime: a member of its data manager; replies that arrive after the
// data manager is gone change nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "model/entities/QVKAnnouncement.h"
#include "model/entities/QVKAnswer.h"
#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKProject.h"
#include "platform/core/Error.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/ThreadSafety.h"

class QVKData;

class QVKDataRefreshes {
public:
    // The same completions as QVKData's.
    using ErrorCompletion = std::function<void(const std::optional<orvo::Error>& error)>;
    using BugFormCompletion = std::function<void(const std::shared_ptr<QVKBugForm>& bugForm,
                                                 const std::optional<orvo::Error>& error)>;
    using ProjectCompletion = std::function<void(const std::shared_ptr<QVKProject>& project,
                                                 const std::optional<orvo::Error>& error)>;
    using FormResponseCompletion =
        std::function<void(const std::shared_ptr<QVKFormResponse>& formResponse,
                           const std::optional<orvo::Error>& error)>;

    explicit QVKDataRefreshes(QVKData& data) : data_(data) {}
    QVKDataRefreshes(const QVKDataRefreshes&) = delete;
    QVKDataRefreshes& operator=(const QVKDataRefreshes&) = delete;

    bool isRefreshingProjects() const { return refreshingProjects_; }
    std::set<std::int64_t> projectsWithDetailsIDs() const;
    void setProjectsWithDetailsIDs(std::set<std::int64_t> identifiers);

    void refreshProjects();
    void purgeOrphanedEntities();
    void updateResolversForLocalBugForms();
    void cleanUpFormResponsesReadyToComplete();
    void refreshKnownBugForms();
    void refreshBugForm(const std::shared_ptr<QVKBugForm>& bugForm, BugFormCompletion completion);
    void refreshProjectDetailsForProject(const std::shared_ptr<QVKProject>& project,
                                         ProjectCompletion completion);
    void newFormResponseForBugForm(const std::shared_ptr<QVKBugForm>& bugForm,
                                   FormResponseCompletion completion);
    void refreshFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                             FormResponseCompletion completion);
    void deleteFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                            ErrorCompletion completion);
    void optOutAnswer(bool optOut, const std::shared_ptr<QVKAnswer>& answer,
                      ErrorCompletion completion);
    void markAnnouncementRead(const std::shared_ptr<QVKAnnouncement>& announcement,
                              ErrorCompletion completion);

private:
    // The project refresh's reply, on the private-queue context's queue.
    void projectsDidArrive(const QVKObjectSet<QVKProject>& projects);
    // The data manager's refreshes, for a reply that holds it (null once it is gone).
    static QVKDataRefreshes* of(const std::shared_ptr<QVKData>& data);

    QVKData& data_;
    std::atomic<bool> refreshingProjects_{false};
    mutable orvo::Mutex detailsMutex_;
    std::set<std::int64_t> projectsWithDetailsIDs_ ORVO_GUARDED_BY(detailsMutex_);
};
