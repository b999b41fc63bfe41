// FeedbackStore: a store file in a fresh device sandbox, opened with a model (the Feedback model
// with its four role lists unless told otherwise) by a coordinator, and a main-queue context on
// it. Tests run on the main thread, which runs the main queue, so they use the context directly.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "model/entities/QVKFeedbackModel.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "testing/support/DeviceSandbox.h"
#include "testing/support/ResultMatchers.h"

class FeedbackStore {
public:
    using ModelMaker = std::function<std::shared_ptr<orvo::store::Model>()>;

    static std::shared_ptr<orvo::store::Model> feedbackModel() {
        auto model = QVKFeedbackModel::makeModel();
        QVKFeedbackModel::addAnswerRoleFetchedProperties(*model);
        return model;
    }

    explicit FeedbackStore(ModelMaker makeModel = feedbackModel)
        : makeModel_(std::move(makeModel)) {
        open();
    }

    std::filesystem::path file() const { return sandbox_.root() / "feedback.sqlite"; }
    orvo::store::ObjectContext& context() { return *context_; }
    orvo::store::PersistentStoreCoordinator& coordinator() { return *coordinator_; }

    template <class T>
    std::shared_ptr<T> insert(std::string_view entityName) {
        auto object = std::dynamic_pointer_cast<T>(context_->insertObject(entityName));
        EXPECT_NE(object, nullptr) << entityName;
        return object;
    }

    void save() { ASSERT_THAT(context_->save(), orvo::testing::IsOk()); }

    // Closes the store and opens the same file with a new coordinator and context.
    void reopen() {
        context_.reset();
        coordinator_.reset();
        open();
    }

private:
    void open() {
        coordinator_ = std::make_shared<orvo::store::PersistentStoreCoordinator>(makeModel_());
        ASSERT_THAT(coordinator_->addStore(file()), orvo::testing::IsOk());
        context_ = orvo::store::ObjectContext::make(
            orvo::store::ObjectContext::ConcurrencyType::MainQueue, coordinator_);
    }

    DeviceSandbox sandbox_;
    ModelMaker makeModel_;
    std::shared_ptr<orvo::store::PersistentStoreCoordinator> coordinator_;
    std::shared_ptr<orvo::store::ObjectContext> context_;
};
