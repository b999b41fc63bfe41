// What the portal-import fuzz targets share: a feedback store in a fresh folder, opened once for
// the process, and the reading of an input as portal JSON. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/core/Value.h"
#include "platform/store/ObjectContext.h"

namespace orvo::fuzz {

// The main-queue context of the store; every import's changes are rolled back by the caller.
orvo::store::ObjectContext& portalContext();
std::shared_ptr<orvo::store::ObjectContext> sharedPortalContext();
std::optional<orvo::Value> portalJson(const std::uint8_t* data, std::size_t size);

}  // namespace orvo::fuzz
