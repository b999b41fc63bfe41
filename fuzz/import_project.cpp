// One project's details, imported by the project's own importer.
#include "fuzz/PortalImport.h"
#include "model/entities/QVKManagedFeedbackObject.h"
#include "model/entities/QVKProject.h"

// Unparsable input skips the importer but still reaches the rollback, so each run ends with the
// shared context's pending changes dropped and the next starts without them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto json = orvo::fuzz::portalJson(data, size)) {
        QVKManagedFeedbackObject::importFromJSONObject<QVKProject>(*json,
                                                                   orvo::fuzz::portalContext());
    }
    orvo::fuzz::portalContext().rollback();
    return 0;
}
