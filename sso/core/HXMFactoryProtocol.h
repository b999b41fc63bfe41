// HXMFactoryProtocol: the single-sign-on library's service factory, the one place every class
// reaches the shared services through (see HXMFactory).
//
// Each operation answers the shared service of its kind, the same object on every call until the
// factory drops it. The services are the settings, the keychain manager, the provision manager,
// the device facts and the cryptograph. The factory decides which classes serve and keeps the
// services alive; callers hold references only while they use them.
#pragma once

#include <memory>

class HXMSettings;
class HXMKeychainManager;
class HXMProvisionManagerProtocol;
class HXMSystemInfoProtocol;
class HXMCryptographProtocol;

class HXMFactoryProtocol {
public:
    virtual ~HXMFactoryProtocol() = default;

    virtual std::shared_ptr<HXMSettings> settings() = 0;
    virtual std::shared_ptr<HXMKeychainManager> keychain() = 0;
    virtual std::shared_ptr<HXMProvisionManagerProtocol> provisionManager() = 0;
    virtual std::shared_ptr<HXMSystemInfoProtocol> systemInfo() = 0;
    virtual std::shared_ptr<HXMCryptographProtocol> cryptograph() = 0;
};
