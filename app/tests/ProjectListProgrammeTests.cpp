// The project list in the running app with the local programme: the participant logs in while
// the list waits under its cover, the list asks for the projects, and the send-feedback row opens
// the editor on the project's form, as a person would.
#include <gtest/gtest.h>

#include "app/QVKBugFormTableViewController.h"
#include "app/QVKProjectListViewController.h"
#include "app/tests/AppTestbed.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TestDrivers.h"
#include "sync/QVKData.h"

namespace apptest {
namespace {

using ProjectListProgrammeTest = LoggedInAppTest;

TEST_F(ProjectListProgrammeTest, ALoginBringsTheProjectsAndTheSendRowOpensTheEditorOnTheirForm) {
    (void)orvo::UserDefaults::standard()->set("AgreedLegalVersion", 5);
    programme_.portal().addProject(orvo::Dictionary{
        {"id", 7},
        {"project_name", "Orvo Beta"},
        {"status", "Active"},
        {"tech", "orvo"},
        {"seeded_builds", orvo::Array{orvo::Dictionary{{"id", 70}, {"build_number", "21A100"}}}}});
    ASSERT_TRUE(loop().launch(false).ok());
    auto master =
        std::dynamic_pointer_cast<orvo::NavigationController>(root()->viewControllers().front());
    auto list =
        std::dynamic_pointer_cast<QVKProjectListViewController>(master->rootViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_NE(list->loadingView(), nullptr) << "no projects yet";
    const std::size_t before = projectRequests();

    ASSERT_TRUE(logIn());
    ASSERT_TRUE(await([&] { return !list->sortedProjects().empty() && !list->loadingView(); }));
    EXPECT_GT(projectRequests(), before) << "the list asked for the projects on the login";
    EXPECT_EQ(list->sortedProjects().front()->ID(), 7);
    // The project's forms come with its details; the next refresh (the app becoming active)
    // shows them.
    auto data = QVKData::sharedInstance();
    std::optional<bool> details;
    data->refreshProjectDetailsForProject(
        list->sortedProjects().front(),
        [&details](const auto&, const auto& error) { details = !error; });
    ASSERT_TRUE(await([&] { return details.has_value(); }));
    ASSERT_TRUE(*details);
    ASSERT_TRUE(loop().becomeActive().ok());
    ASSERT_TRUE(await([&] { return list->tableView()->cellForRow({0, 3}) != nullptr; }));
    EXPECT_TRUE(list->navigationItem().rightBarButtonItem()->isEnabled());
    settle();

    auto table = list->tableView();
    const std::size_t last = table->numberOfRows(0) - 1;
    ASSERT_TRUE(orvo::driver::tapRow(*table, {0, last}).ok());
    ASSERT_TRUE(await([&] { return list->presentedViewController() != nullptr; }));
    auto stack =
        std::dynamic_pointer_cast<orvo::SplitViewController>(list->presentedViewController());
    ASSERT_NE(stack, nullptr);
    auto editor = std::dynamic_pointer_cast<QVKBugFormTableViewController>(
        std::dynamic_pointer_cast<orvo::NavigationController>(stack->viewControllers()[0])
            ->topViewController());
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->seedBugForm(), nullptr);
    EXPECT_EQ(editor->seedBugForm()->ID(), 3);
    EXPECT_FALSE(table->selectedRow().has_value()) << "deselected as the editor opens";
    settle();
}

}  // namespace
}  // namespace apptest
