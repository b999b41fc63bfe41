// QVKProjectRequiredFiles: the files a project's issue catalogue ties to one issue type or issue
// area: the distinct union of the file requirements of the project's issue definitions whose
// `issueTypeID` (or `issueAreaID`) equals the type's (or area's) ID. The project's own look-ups
// by issue definition, kept beside the project class. Run on the project's context queue.
#pragma once

#include "model/entities/QVKManagedFeedbackObject.h"

class QVKFileRequirement;
class QVKIssueArea;
class QVKIssueType;
class QVKProject;

class QVKProjectRequiredFiles {
public:
    QVKProjectRequiredFiles() = delete;

    static QVKObjectSet<QVKFileRequirement> fileRequirementsForIssueType(QVKProject& project,
                                                                         QVKIssueType& issueType);
    static QVKObjectSet<QVKFileRequirement> fileRequirementsForIssueArea(QVKProject& project,
                                                                         QVKIssueArea& issueArea);
};
