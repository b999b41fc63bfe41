// HXMSystemInfoProtocol: what the single-sign-on library puts into its tokens about the device,
// and whether the device runs the modern generation of the system (the dialogs' variant).
#pragma once

#include <optional>
#include <string>

class HXMSystemInfoProtocol {
public:
    virtual ~HXMSystemInfoProtocol() = default;

    virtual std::optional<std::string> MACAddress() = 0;
    virtual std::string IPAddress() = 0;
    virtual std::string uniqueDeviceIdentifier() = 0;
    virtual std::string deviceModel() = 0;
    virtual std::string systemVersion() = 0;
    virtual bool isRunningOnModernMobileSystem() = 0;
};
