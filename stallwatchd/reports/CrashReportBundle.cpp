// CrashReport: the bundle and app-registry facts, and whether symbols are wanted.
#include <filesystem>

#include "platform/core/Bundle.h"
#include "platform/defaults/PreferenceStore.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/kernel/ApplicationRegistry.h"
#include "stallwatchd/reports/CrashReport.h"
#include "stallwatchd/reports/ReportLog.h"

namespace stallwatch {

namespace {

orvo::Mutex symbolicateMutex;
// Empty means the preference has not been read yet, which differs from a stored false.
std::optional<bool> symbolicate ORVO_GUARDED_BY(symbolicateMutex);

// The innermost folder above the executable that holds a bundle's information.
std::shared_ptr<orvo::Bundle> bundleHolding(const std::string& executablePath) {
    if (executablePath.empty()) {
        return nullptr;
    }
    std::filesystem::path folder = std::filesystem::path(executablePath).parent_path();
    // Looks in the executable's own folder first, then upwards through at most eight folders. For
    // "/Applications/A.app/A" the first place tried is "/Applications/A.app".
    for (int depth = 0; depth < 8 && !folder.empty(); ++depth) {
        // With an error code, a folder that cannot be examined counts as having no Info.plist
        // instead of throwing.
        std::error_code error;
        if (std::filesystem::is_regular_file(folder / "Info.plist", error)) {
            return std::make_shared<orvo::Bundle>(folder.string());
        }
        // The root is its own parent, so the walk has to stop here.
        if (folder == folder.root_path()) {
            break;
        }
        folder = folder.parent_path();
    }
    return nullptr;
}

}  // namespace

bool CrashReport::symbolicateCrashes() {
    orvo::MutexLock guard(symbolicateMutex);
    // The preference is read once and the answer kept, so a later change goes unnoticed until the
    // cache is forgotten. The notice is therefore logged once per read, not once per report.
    if (!symbolicate) {
        auto value = orvo::PreferenceStore::value("SymbolicateCrashes", kPellowtrackerDomain,
                                                  orvo::PreferenceStore::User::current(),
                                                  orvo::PreferenceStore::Host::any());
        // A missing value, or one that is not a boolean, counts as false.
        symbolicate = value && value->isBool() && value->asBool() == true;
        if (*symbolicate) {
            logSafely([] {
                ReportLog::write(ReportLog::kNotice,
                                 "Symbolication has been requested by preference.");
            });
        }
    }
    return *symbolicate;
}

void CrashReport::forgetSymbolicateCrashesForTesting() {
    orvo::MutexLock guard(symbolicateMutex);
    symbolicate.reset();
}

void CrashReport::loadBundleInfo() {
    if (auto bundle = bundleHolding(userAppName_)) {
        bundle_id_ = bundle->identifier();
        bundle_vers_ = bundle->build();
        short_vers_ = bundle->version();
    }
    // Stays true when no bundle identifier or no app record is found; only a record can change it.
    is_first_party_ = true;
    if (bundle_id_.empty()) {
        return;
    }
    auto app = orvo::ApplicationRegistry::appRecord(bundle_id_);
    // A plug-in has no app of its own, so the record of its containing app is used. If no plug-in
    // record exists either, an app record without a bundle is still used as it is.
    if (!app || !app->hasBundle) {
        if (auto plugin = orvo::ApplicationRegistry::pluginRecord(bundle_id_)) {
            app = orvo::ApplicationRegistry::appRecord(plugin->containingAppIdentifier);
        }
    }
    if (!app) {
        return;
    }
    store_item_id_ = app->storeItemIdentifier;
    vendor_id_ = app->vendorIdentifier.value_or("");
    cohort_id_ = app->storeCohort.value_or("");
    is_first_party_ = app->type == orvo::ApplicationRegistry::Type::system ||
                      app->type == orvo::ApplicationRegistry::Type::internal;
    auto beta = app->entitlements.find("beta-reports-active");
    // A missing entitlement, or one that is not true, means no beta.
    is_beta_ = beta != app->entitlements.end() && beta->second.asBool() == true;
}

}  // namespace stallwatch
