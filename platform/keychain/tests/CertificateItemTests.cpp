/*
 * Checks certificate items that are given to the keychain by reference, that is as DER bytes under
 * kKeychainValueRef. Each test makes a DeviceSandbox before its Keychain, so that the device root
 * is a temporary folder and the key stays in a file. One test follows labels, duplicates and the
 * shapes of a search result, the other the references that add() refuses.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/core/DeviceRoot.h"
#include "platform/keychain/Keychain.h"
#include "platform/keychain/KeychainCertificates.h"
#include "platform/security/tests/RsaTestCertificate.h"
#include "testing/support/TemporaryFolder.h"

namespace {

class DeviceSandbox {
public:
    DeviceSandbox() {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");  // keys of test keychains stay in their files
        orvo::DeviceRoot::setForTesting(root_.path().string());
    }
    // Runs before root_ is destroyed, so the device root stops naming the folder first.
    ~DeviceSandbox() { orvo::DeviceRoot::setForTesting(""); }

private:
    orvo::testing::TemporaryFolder root_;
};

using orvo::Dictionary;
using orvo::Value;

Dictionary certificateItem(const orvo::Certificate& certificate) {
    return {{orvo::kKeychainClass, Value(orvo::kKeychainClassCertificate)},
            {orvo::kKeychainValueRef, Value(certificate.der())}};
}

TEST(CertificateItemTest, ACertificateIsLabelledWithItsSubjectAndAnsweredAsItsReference) {
    DeviceSandbox sandbox;
    const orvo::Keychain keychain;
    const auto server = TestCertificate::make("Sign-On Server");
    ASSERT_EQ(keychain.add(certificateItem(server.certificate)), orvo::kKeychainSuccess);
    // The label plays no part here: the same DER bytes are enough to make a duplicate.
    EXPECT_EQ(keychain.add(certificateItem(server.certificate)), orvo::kKeychainDuplicate);
    // A label given by the caller wins over the subject, so this item is found as "Chosen Label"
    // below and not as "Other".
    auto labelled = certificateItem(TestCertificate::make("Other").certificate);
    labelled[orvo::kKeychainLabel] = Value("Chosen Label");
    ASSERT_EQ(keychain.add(labelled), orvo::kKeychainSuccess);

    Value found;
    const Dictionary byLabel = {{orvo::kKeychainClass, Value(orvo::kKeychainClassCertificate)},
                                {orvo::kKeychainLabel, Value("Sign-On Server")},
                                {orvo::kKeychainReturnRef, Value(true)}};
    ASSERT_EQ(keychain.search(byLabel, &found), orvo::kKeychainSuccess);
    EXPECT_EQ(found, Value(server.certificate.der()));

    // Asking for attributes as well turns the answer from bare bytes into a dictionary that holds
    // the reference. The value data was not asked for, so its key is absent.
    auto withAttributes = byLabel;
    withAttributes[orvo::kKeychainReturnAttributes] = Value(true);
    ASSERT_EQ(keychain.search(withAttributes, &found), orvo::kKeychainSuccess);
    ASSERT_TRUE(found.dictionary());
    EXPECT_EQ(*found.find(orvo::kKeychainValueRef), Value(server.certificate.der()));
    EXPECT_EQ(*found.find(orvo::kKeychainLabel), Value("Sign-On Server"));
    EXPECT_EQ(found.find(orvo::kKeychainValueData), nullptr);

    Dictionary chosen = byLabel;
    chosen[orvo::kKeychainLabel] = Value("Chosen Label");
    EXPECT_EQ(keychain.search(chosen), orvo::kKeychainSuccess);
}

TEST(CertificateItemTest, AReferenceThatIsNoCertificateIsRefused) {
    DeviceSandbox sandbox;
    const orvo::Keychain keychain;
    Dictionary item = {{orvo::kKeychainClass, Value(orvo::kKeychainClassCertificate)},
                       {orvo::kKeychainValueRef, Value(orvo::Data{1, 2, 3})}};
    // Three refusals follow: bytes that do not parse as a certificate, a value of the wrong type,
    // and a real certificate under the password class.
    EXPECT_EQ(keychain.add(item), orvo::kKeychainBadParameter);
    item[orvo::kKeychainValueRef] = Value("not bytes");
    EXPECT_EQ(keychain.add(item), orvo::kKeychainBadParameter);
    auto password = certificateItem(TestCertificate::make("Server").certificate);
    password[orvo::kKeychainClass] = Value(orvo::kKeychainClassGenericPassword);
    EXPECT_EQ(keychain.add(password), orvo::kKeychainBadParameter);
}

}  // namespace
