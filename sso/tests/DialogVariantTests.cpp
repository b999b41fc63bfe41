// Each dialog family picks its modern or legacy variant from the library's system information:
// the modern one from base framework version 994 on, the legacy one below it or without a factory.
#include <gtest/gtest.h>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"
#include "sso/core/HXMFactory.h"
#include "sso/core/HXMFactoryProtocol.h"
#include "sso/core/HXMSystemInfo.h"
#include "sso/signin/HXMSignInDialogSimple_Modern.h"
#include "sso/signin/HXMSignInWidget_Modern.h"
#include "sso/signin/HXMSonvaleSignInDialog_Modern.h"
#include "sso/tests/SsoSandbox.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

// A factory that serves the real system information only.
class SystemInfoFactory : public HXMFactoryProtocol {
public:
    // The services that return null are not needed here: the variants are chosen from the system
    // information alone.
    std::shared_ptr<HXMSettings> settings() override { return nullptr; }
    std::shared_ptr<HXMKeychainManager> keychain() override { return nullptr; }
    std::shared_ptr<HXMProvisionManagerProtocol> provisionManager() override { return nullptr; }
    std::shared_ptr<HXMSystemInfoProtocol> systemInfo() override { return info_; }
    std::shared_ptr<HXMCryptographProtocol> cryptograph() override { return nullptr; }

private:
    std::shared_ptr<HXMSystemInfo> info_ = std::make_shared<HXMSystemInfo>();
};

// Stores the version as a floating-point value under one key, creating the directory first.
// ASSERT_THAT returns from this helper only, so a failed write is recorded but the calling test
// goes on.
void writeFrameworkVersion(double version) {
    const auto path = orvo::DeviceRoot::path("/System/version.plist");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_THAT(orvo::Files::writeAtomically(
        path, *orvo::PropertyList::write(
                  orvo::Value(orvo::Dictionary{{"frameworkVersion", orvo::Value(version)}}),
                  orvo::PropertyList::Format::Xml)), IsOk());
}

TEST(DialogVariantTest, FrameworkVersionPicksTheVariantOfEveryFamily) {
    SsoSandbox sandbox;
    struct Case {
        std::optional<double> version;  // none: no factory at all
        bool modern;
    };
    // 993.9 shows that the version is not rounded: rounded to 994 it would pick the modern
    // variant. The case without a factory comes last, when the file still says 994, so its legacy
    // result is due to the missing factory and not to a low version.
    const Case cases[] = {{993.0, false}, {993.9, false}, {994.0, true}, {std::nullopt, false}};
    for (const auto& c : cases) {
        // The -1 only labels the case without a version in failure output.
        SCOPED_TRACE(c.version.value_or(-1));
        // A new factory brings its own HXMSystemInfo, so nothing held by the previous one can
        // carry over to this version.
        auto factory = std::make_shared<SystemInfoFactory>();
        if (c.version) {
            writeFrameworkVersion(*c.version);
            HXMFactory::setDefaultFactory(factory);
        }
        EXPECT_EQ(dynamic_cast<HXMSignInWidget_Modern*>(HXMSignInWidget::widget().get()) != nullptr,
                  c.modern);
        EXPECT_EQ(dynamic_cast<HXMSonvaleSignInDialog_Modern*>(
                      HXMSonvaleSignInDialog::dialog().get()) != nullptr,
                  c.modern);
        EXPECT_EQ(dynamic_cast<HXMSignInDialogSimple_Modern*>(
                      HXMSignInDialogSimple::dialog().get()) != nullptr,
                  c.modern);
        // The default factory is shared by the whole process. Clearing it prepares the last case
        // and leaves nothing behind for other tests.
        HXMFactory::setDefaultFactory(nullptr);
    }
}

}  // namespace
