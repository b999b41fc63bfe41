// QVKObjectDescription: the generic description of a store object that the entity classes start
// their own descriptions with:
//   "<QVKQuestion: 0x5581c2d0> (entity: Question; id: x-orvo-store://<store>/Question/p3)"
// Read on the object's context queue, like every other use of the object.
#pragma once

#include <string>
#include <typeinfo>

#include "platform/store/ManagedObject.h"

std::string QVKObjectDescription(const orvo::store::ManagedObject& object);

// The readable C++ name of a type ("QVKQuestion").
std::string QVKClassName(const std::type_info& type);
