// TestFactory: a service factory for the single-sign-on tests, made of this system's service
// classes, installed as the default factory while it lives.
#pragma once

#include <memory>

#include "sso/core/HXMExternalProvisionManager.h"
#include "sso/core/HXMExternalSettings.h"
#include "sso/core/HXMFactory.h"
#include "sso/core/HXMKeychainManager.h"
#include "sso/core/HXMMobileCryptograph.h"
#include "sso/core/HXMSystemInfo.h"

class TestFactory : public HXMFactoryProtocol {
public:
    // Returns the same object it installs, so a test can hold it for as long as it needs the
    // factory. The previous default is not saved here.
    static std::shared_ptr<TestFactory> install() {
        auto factory = std::make_shared<TestFactory>();
        HXMFactory::setDefaultFactory(factory);
        return factory;
    }
    // The system information keeps a device identifier for the whole process, so it is dropped
    // with the factory and the next test works out its own.
    ~TestFactory() override { HXMSystemInfo::resetForTesting(); }

    std::shared_ptr<HXMSettings> settings() override { return settings_; }
    std::shared_ptr<HXMKeychainManager> keychain() override { return keychain_; }
    std::shared_ptr<HXMProvisionManagerProtocol> provisionManager() override { return provision_; }
    std::shared_ptr<HXMSystemInfoProtocol> systemInfo() override { return systemInfo_; }
    std::shared_ptr<HXMCryptographProtocol> cryptograph() override { return cryptograph_; }

private:
    // The services are built once with the factory and each getter returns the same instance, so
    // state that one caller leaves in a service is seen by the next caller.
    std::shared_ptr<HXMSettings> settings_ = std::make_shared<HXMExternalSettings>();
    std::shared_ptr<HXMKeychainManager> keychain_ = std::make_shared<HXMKeychainManager>();
    std::shared_ptr<HXMProvisionManagerProtocol> provision_ =
        std::make_shared<HXMExternalProvisionManager>();
    std::shared_ptr<HXMSystemInfoProtocol> systemInfo_ = std::make_shared<HXMSystemInfo>();
    std::shared_ptr<HXMCryptographProtocol> cryptograph_ = std::make_shared<HXMMobileCryptograph>();
};
