// KeyWindowFixture: a screen of the app on its own for a test: the app's resources as the main
// bundle, the virtual clock, and a key window whose root is a navigation stack; at the end of the
// test (while the derived fixture's members still live) the work left is run out and the
// process-wide state is put back.
//
// ScreenFixture: a child editor of the bug form on screen: a store with a question and its
// answer, and at the bottom of the stack a stand-in for the editor that records what it is told.
// The child editor is pushed above it (leaving by the back button pops it) or shown in a modal
// stack over it (its own done button dismisses it). Main thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/QVKBugFormChildViewControllerDelegate.h"
#include "model/entities/QVKAnswer.h"
#include "model/entities/QVKQuestion.h"
#include "model/tests/FeedbackStoreFixture.h"
#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace apptest {

class EditorStandIn : public orvo::ViewController, public QVKBugFormChildViewControllerDelegate {
public:
    void answerDidChangeForQuestion(const std::shared_ptr<QVKQuestion>& question) override {
        reported.push_back(question);
    }
    void attachedFilesDidChange() override { ++filesChanged; }

    std::vector<std::shared_ptr<QVKQuestion>> reported;
    int filesChanged = 0;
};

class KeyWindowFixture : public ::testing::Test {
protected:
    KeyWindowFixture() {
        orvo::Bundle::setMain(std::make_shared<orvo::Bundle>(VELMAR_APP_RESOURCES_DIR));
        orvo::Clock::useVirtual();
        orvo::Application::shared().resetForTesting();
        orvo::Screen::main().resetForTesting();
    }
    void TearDown() override {
        settle();
        orvo::Clock::useReal();
        orvo::Application::shared().resetForTesting();
        orvo::Bundle::setMain(nullptr);
    }

    // The stack, holding `root` alone, becomes the key window's root.
    void show(std::shared_ptr<orvo::ViewController> root) {
        stack_->setViewControllers({std::move(root)});
        window_->setRootViewController(stack_);
        window_->makeKeyAndVisible();
    }
    static void settle() {
        for (int step = 0; step < 4; ++step) {
            orvo::runMainUntilIdle();
            orvo::Clock::advance(orvo::ViewController::kTransitionDuration);
        }
        orvo::runMainUntilIdle();
    }

    std::shared_ptr<orvo::NavigationController> stack_ =
        std::make_shared<orvo::NavigationController>();
    std::shared_ptr<orvo::Window> window_ = orvo::Window::make();
};

class ScreenFixture : public KeyWindowFixture {
protected:
    ScreenFixture() {
        show(editor_);
        question_->setRemoteID(31);
        question_->setText("What happened?");
        answer_->setQuestionID(31);
    }

    std::string storedText() {
        const orvo::Value value = answer_->value();
        return value.isText() ? *value.text() : "<none>";
    }

    FeedbackStore store_;
    std::shared_ptr<QVKQuestion> question_ = store_.insert<QVKQuestion>("Question");
    std::shared_ptr<QVKAnswer> answer_ = store_.insert<QVKAnswer>("Answer");
    std::shared_ptr<EditorStandIn> editor_ = std::make_shared<EditorStandIn>();
};

}  // namespace apptest
