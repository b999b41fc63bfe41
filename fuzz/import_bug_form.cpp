// One bug form with its question groups and responses, imported by the form's importer.
#include "fuzz/PortalImport.h"
#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKManagedFeedbackObject.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto json = orvo::fuzz::portalJson(data, size)) {
        QVKManagedFeedbackObject::importFromJSONObject<QVKBugForm>(*json,
                                                                   orvo::fuzz::portalContext());
    }
    orvo::fuzz::portalContext().rollback();
    return 0;
}
