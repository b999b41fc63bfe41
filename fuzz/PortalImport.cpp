/*
 * Opens one feedback store on the first request for its context and hands that same context to
 * every later caller, so the cost of set-up is paid once per process. Parsing an input touches no
 * store, so a target can reject bad text before it needs one. Changes left in the context would be
 * seen by the next input.
 */
#include "fuzz/PortalImport.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "model/entities/QVKFeedbackModel.h"
#include "platform/core/Json.h"
#include "platform/store/PersistentStoreCoordinator.h"

namespace orvo::fuzz {

namespace {

struct PortalStore {
    PortalStore() {
        std::string folder = (std::filesystem::temp_directory_path() / "orvo-fuzz-XXXXXX").string();
        // mkdtemp replaces the X's in place, hence the writable string; the finished path is
        // copied into root.
        root = ::mkdtemp(folder.data());
        ::setenv("ORVO_ROOT", root.c_str(), 1);
        auto model = QVKFeedbackModel::makeModel();
        QVKFeedbackModel::addAnswerRoleFetchedProperties(*model);
        coordinator = std::make_shared<orvo::store::PersistentStoreCoordinator>(model);
        if (!coordinator->addStore(root + "/feedback.sqlite").ok()) {
            std::abort();  // the harness itself is broken
        }
        context = orvo::store::ObjectContext::make(
            orvo::store::ObjectContext::ConcurrencyType::MainQueue, coordinator);
    }

    std::string root;
    std::shared_ptr<orvo::store::PersistentStoreCoordinator> coordinator;
    std::shared_ptr<orvo::store::ObjectContext> context;
};

PortalStore& store() {
    static auto* made = new PortalStore();  // lives for the process
    return *made;
}

}  // namespace

orvo::store::ObjectContext& portalContext() {
    return *store().context;
}

std::shared_ptr<orvo::store::ObjectContext> sharedPortalContext() {
    return store().context;
}

std::optional<orvo::Value> portalJson(const std::uint8_t* data, std::size_t size) {
    auto json = orvo::Json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    // Text that does not parse becomes nullopt, which lets a target skip its import.
    if (!json) {
        return std::nullopt;
    }
    return std::move(json).value();
}

}  // namespace orvo::fuzz
