// The portal's list of projects, imported as the projects refresh does.
#include "fuzz/PortalImport.h"
#include "model/entities/QVKManagedFeedbackObject.h"
#include "model/entities/QVKProject.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto json = orvo::fuzz::portalJson(data, size);
    if (json && json->isArray()) {
        QVKManagedFeedbackObject::importFromJSONArray<QVKProject>(*json->array(),
                                                                  orvo::fuzz::portalContext());
    }
    orvo::fuzz::portalContext().rollback();
    return 0;
}
