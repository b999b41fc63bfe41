// One form response with its answers, imported by the response's importer.
#include "fuzz/PortalImport.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKManagedFeedbackObject.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto json = orvo::fuzz::portalJson(data, size)) {
        QVKManagedFeedbackObject::importFromJSONObject<QVKFormResponse>(
            *json, orvo::fuzz::portalContext());
    }
    orvo::fuzz::portalContext().rollback();
    return 0;
}
