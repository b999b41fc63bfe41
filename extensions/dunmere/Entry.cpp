// Dunmere's entry: the service makes its provider through this module's entry function.
#include "extensions/dunmere/GXAStackShotExtension.h"
#include "platform/diagext/ExtensionEntry.h"

ORVO_DIAGNOSTIC_EXTENSION(dunmere::GXAStackShotExtension)
