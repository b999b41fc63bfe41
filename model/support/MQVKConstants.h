// The phone app's own constants on top of QVKSharedConstants: tint colour, the current
// legal-terms version and document, and the single-sign-on application id and key of the
// running environment.
//
// The application key and id are secrets of the app's single-sign-on registration: they are
// settings (user defaults "JXAuthAppKey.production", "JXAuthAppKey.acceptance",
// "JXAuthAppID.production", "JXAuthAppID.acceptance") whose built-in defaults are the registered
// values, and they are never logged. Class-level only; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/support/QVKSharedConstants.h"
#include "platform/core/Color.h"
#include "platform/core/Url.h"

class MQVKConstants : public QVKSharedConstants {
public:
    MQVKConstants() = delete;

    static const orvo::Color& tintColor();
    static std::int64_t currentOrvoLegalVersion();
    // The legal document delivered with the app, empty when the resource is missing.
    static std::optional<orvo::Url> currentOrvoLegalDoc();

    static std::string JXAuthAppKey();
    static std::int64_t JXAuthAppID();
};
