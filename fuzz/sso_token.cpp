// The ticket-granting token of a sign-in reply ("pt"): the input is the decrypted property list,
// sealed here with the key the client derives, so the reader of its fields sees every input; the
// raw input is also tried as the sealed bytes themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "sso/core/HXFCrypt.h"
#include "sso/core/HXMFactory.h"
#include "sso/core/HXMFactoryProtocol.h"
#include "sso/core/HXMSSOToken.h"
#include "sso/core/HXMSystemInfo.h"

namespace {

class FixedDevice : public HXMSystemInfo {
public:
    std::string uniqueDeviceIdentifier() override { return "0123456789abcdef0123456789abcdef"; }
};

class DeviceOnlyFactory : public HXMFactoryProtocol {
public:
    std::shared_ptr<HXMSettings> settings() override { return nullptr; }
    std::shared_ptr<HXMKeychainManager> keychain() override { return nullptr; }
    std::shared_ptr<HXMProvisionManagerProtocol> provisionManager() override { return nullptr; }
    std::shared_ptr<HXMSystemInfoProtocol> systemInfo() override { return device_; }
    std::shared_ptr<HXMCryptographProtocol> cryptograph() override { return nullptr; }

private:
    std::shared_ptr<HXMSystemInfoProtocol> device_ = std::make_shared<FixedDevice>();
};

constexpr const char* kNonce = "fuzz-nonce";
constexpr const char* kPassword = "secret";
const orvo::Date kCreated(1'700'000'000.0);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto factory = [] {
        std::string pattern = "/tmp/orvo-fuzz-sso-token-XXXXXX";
        ::setenv("ORVO_ROOT", ::mkdtemp(pattern.data()), 1);
        auto made = std::make_shared<DeviceOnlyFactory>();
        HXMFactory::setDefaultFactory(made);
        return made;
    }();
    (void)factory;
    const std::span<const std::uint8_t> input(data, size);
    (void)HXMSSOToken::tokenWithCreationDate(kCreated, kNonce, input, kPassword, false);

    HXMSSOToken keyed;
    keyed.setNonce(kNonce);
    keyed.setCreationDate(kCreated);
    const auto key = keyed.encryptionKeyWithKeyCode(kPassword, false);
    if (!key) {
        std::abort();  // the fixed device and nonce always give a key
    }
    const auto sealed = HXFAES128_ECB_Encrypt(input, *key, kHXFCryptOptionPKCS7Padding);
    if (!sealed) {
        return 0;
    }
    const auto token =
        HXMSSOToken::tokenWithCreationDate(kCreated, kNonce, *sealed, kPassword, false);
    if (token) {
        (void)token->validateTokenWithKeyCode(kPassword, false);
    }
    return 0;
}
