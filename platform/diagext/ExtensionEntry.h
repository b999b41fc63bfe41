// The entry function of a diagnostic extension module.
//
// A module defines its provider class and writes, at namespace scope in one source file,
//   ORVO_DIAGNOSTIC_EXTENSION(MyProvider)
// which exports the C function kEntryFunctionName. The service opens the module with dlopen,
// looks the function up and calls it once, on the thread that loads the extension; it returns a new
// provider owned by the caller, or null when the provider cannot be made. No exception leaves
// the module: one thrown by the provider's constructor is turned into null.
#pragma once

#include "platform/diagext/Provider.h"

namespace orvo::diagext {

inline constexpr const char* kEntryFunctionName = "orvo_diagext_make_provider";
using EntryFunction = Provider* (*)();

}  // namespace orvo::diagext

#define ORVO_DIAGNOSTIC_EXTENSION(ProviderClass)                               \
    extern "C" __attribute__((visibility("default"))) orvo::diagext::Provider* \
    orvo_diagext_make_provider() noexcept {                                    \
        try {                                                                  \
            return new ProviderClass();                                        \
        } catch (...) {                                                        \
            return nullptr;                                                    \
        }                                                                      \
    }
