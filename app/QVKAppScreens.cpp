/*
 * Registers factories for the app's screens under their class names and then loads the main layout
 * from the bundle. The two templates differ in what a screen's constructor takes: nothing, or the
 * properties handed to the factory. mainLayout() is the entry that does both steps in order.
 */
#include "app/QVKAppScreens.h"

#include "app/MQVKLegalViewController.h"
#include "app/MQVKNonParticipantViewController.h"
#include "app/MQVKSummaryViewController.h"
#include "app/MQVKPreferencesViewController.h"
#include "app/QVKBugFormDetailTableViewController.h"
#include "app/QVKBugFormTableViewController.h"
#include "app/QVKEmptyViewController.h"
#include "app/QVKInboxItemsViewController.h"
#include "app/QVKLoginFlowViewController.h"
#include "app/QVKLoginViewController.h"
#include "app/QVKProjectListViewController.h"
#include "app/QVKRootSplitViewController.h"
#include "app/QVKSimpleTextNoticeController.h"
#include "app/QVKSubmissionAgreementViewController.h"
#include "app/QVKBugFormTextTableViewController.h"
#include "platform/core/Bundle.h"

namespace {

template <class T>
void plain(const char* name) {
    orvo::Storyboard::registerClass(name,
                                    [](const orvo::Dictionary&) { return std::make_shared<T>(); });
}

// For screens whose constructor takes the properties; with plain() the dictionary is dropped.
template <class T>
void withProperties(const char* name) {
    orvo::Storyboard::registerClass(
        name, [](const orvo::Dictionary& properties) { return std::make_shared<T>(properties); });
}

}  // namespace

// The strings are lookup keys, separate from the C++ type names, so renaming a class must leave
// its string as the layout has it.
void QVKAppScreens::registerClasses() {
    plain<QVKRootSplitViewController>("QVKRootSplitViewController");
    plain<QVKLoginFlowViewController>("QVKLoginFlowViewController");
    plain<QVKEmptyViewController>("QVKEmptyViewController");
    plain<QVKProjectListViewController>("QVKProjectListViewController");
    plain<QVKInboxItemsViewController>("QVKInboxItemsViewController");
    plain<MQVKSummaryViewController>("MQVKSummaryViewController");
    withProperties<QVKBugFormTableViewController>("QVKBugFormTableViewController");
    plain<MQVKLegalViewController>("MQVKLegalViewController");
    plain<MQVKPreferencesViewController>("MQVKPreferencesViewController");
    plain<QVKSubmissionAgreementViewController>("QVKSubmissionAgreementViewController");
    plain<QVKBugFormTextTableViewController>("QVKBugFormTextTableViewController");
    plain<QVKBugFormDetailTableViewController>("QVKBugFormDetailTableViewController");
    withProperties<QVKSimpleTextNoticeController>("QVKSimpleTextNoticeController");
    withProperties<MQVKNonParticipantViewController>("MQVKNonParticipantViewController");
    QVKLoginViewController::registerClass();
}

orvo::Result<std::shared_ptr<orvo::Storyboard>> QVKAppScreens::mainLayout() {
    // Registration comes before loading, so the factories are in place by the time the layout's
    // screens are made. It runs again on each call.
    registerClasses();
    const auto file = orvo::Bundle::main()->urlForResource("Main", "layout.json");
    if (!file) {
        // A missing file gets its own description under the unreadable code; failures inside
        // load() are returned as they are.
        return orvo::Error{orvo::kStoryboardErrorDomain,
                           orvo::Storyboard::kUnreadable,
                           {{orvo::kLocalizedDescriptionKey, "the main layout is missing"}}};
    }
    return orvo::Storyboard::load(file->path());
}
