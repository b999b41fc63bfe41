// SsoSandbox: a fresh device root for one single-sign-on test, with the library's process-wide
// state put back to its start (log overrides, home-directory access, preference store, text
// lookup) and the system log captured; messages() returns what the log sent so far.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/defaults/PreferenceStore.h"
#include "platform/syslog/SystemLog.h"
#include "sso/core/HXFHomeDirectory.h"
#include "sso/core/HXFLogSettings.h"
#include "sso/signin/HXMBaseLocale.h"
#include "testing/support/DeviceSandbox.h"

class SsoSandbox {
public:
    SsoSandbox() {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");  // keys of test keychains stay in their files
        reset();
        orvo::SystemLog::startCapturingForTesting();
    }
    ~SsoSandbox() {
        orvo::SystemLog::stopCapturingForTesting();
        reset();
    }
    SsoSandbox(const SsoSandbox&) = delete;
    SsoSandbox& operator=(const SsoSandbox&) = delete;

    // The records sent to the system log since the last call.
    std::vector<orvo::SystemLog::Record> records() {
        auto sent = orvo::SystemLog::stopCapturingForTesting();
        orvo::SystemLog::startCapturingForTesting();
        return sent;
    }

    // The messages of the records, without the kind in front and the call site behind:
    // "ERROR: Invalid parameter! <HXUnknown:...>" gives "Invalid parameter!".
    std::vector<std::string> messages() {
        std::vector<std::string> texts;
        for (const auto& record : records()) {
            const auto kind = record.message.find(": ");
            const auto start = kind == std::string::npos ? 0 : kind + 2;
            texts.push_back(record.message.substr(start, record.message.rfind(" <") - start));
        }
        return texts;
    }

    const std::filesystem::path& root() const { return device_.root(); }

private:
    static void reset() {
        orvo::PreferenceStore::resetForTesting();
        HXFLogSettingsResetOverridesForTesting();
        HXFSetHomedirAccess(true);
        HXMBaseLocale::resetForTesting(HXMBaseLocale::Facts{});
    }

    DeviceSandbox device_;
};
