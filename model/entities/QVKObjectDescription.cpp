/*
 * Builds the text for one store object from its dynamic class name, address, entity name and store
 * ID.
 */
#include "model/entities/QVKObjectDescription.h"

#include <cxxabi.h>

#include <cstdlib>

#include "platform/core/StringFormat.h"
#include "platform/store/EntityDescription.h"

std::string QVKClassName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 ? demangled : type.name();
    // The demangler allocates its result with malloc, so it is freed here; after a failure it is
    // null, which free ignores.
    std::free(demangled);
    return name;
}

std::string QVKObjectDescription(const orvo::store::ManagedObject& object) {
    return orvo::formatString("<%@: %p> (entity: %@; id: %@)", QVKClassName(typeid(object)),
                              static_cast<const void*>(&object), object.entity().name(),
                              object.objectID().uriRepresentation());
}
