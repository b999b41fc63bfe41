// A project's JSON through the one-pass mapper: project, forms, responses and announcements.
#include "fuzz/PortalImport.h"
#include "model/import/QVKJSONEncoding.h"

// Parses the input, maps it into the shared context and then discards the result; the three sets
// only receive the mapper's output.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto json = orvo::fuzz::portalJson(data, size)) {
        QVKJSONEncoding mapper;
        mapper.setManagedObjectContext(orvo::fuzz::sharedPortalContext());
        QVKObjectSet<QVKBugForm> forms;
        QVKObjectSet<QVKFormResponse> responses;
        QVKObjectSet<QVKAnnouncement> announcements;
        mapper.projectAndBugForms(&forms, &responses, &announcements, *json);
    }
    // Outside the condition, so the long-lived context is reset whether or not the input parsed.
    orvo::fuzz::portalContext().rollback();
    return 0;
}
