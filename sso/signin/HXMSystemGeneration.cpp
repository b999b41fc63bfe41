/*
 * Asks the default factory's system information for the generation; a missing factory or missing
 * information gives false.
 */
#include "sso/signin/HXMSystemGeneration.h"

#include "sso/core/HXMFactory.h"
#include "sso/core/HXMSystemInfoProtocol.h"

bool HXMIsRunningOnModernMobileSystem() {
    auto factory = HXMFactory::defaultFactory();
    auto systemInfo = factory ? factory->systemInfo() : nullptr;
    return systemInfo && systemInfo->isRunningOnModernMobileSystem();
}
