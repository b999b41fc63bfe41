#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/security/Certificate.h"
#include "platform/security/Trust.h"
#include "platform/security/tests/RsaTestCertificate.h"

namespace {

TEST(CertificateTest, MadeFromExactlyOneDerCertificateOrFromPemText) {
    const auto first = TestCertificate::make("First");
    const auto second = TestCertificate::make("Second");
    const auto& der = first.certificate.der();
    EXPECT_EQ(orvo::Certificate::fromDer(der), first.certificate);

    auto trailing = der;
    trailing.push_back(0);
    EXPECT_EQ(orvo::Certificate::fromDer(trailing), std::nullopt);
    const orvo::Data cut(der.begin(), der.end() - 1);
    EXPECT_EQ(orvo::Certificate::fromDer(cut), std::nullopt);
    EXPECT_EQ(orvo::Certificate::fromDer(orvo::Data{}), std::nullopt);

    const auto both = orvo::Certificate::fromPem(first.pem() + "\n" + second.pem());
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], first.certificate);
    EXPECT_EQ(both[1], second.certificate);
    EXPECT_TRUE(orvo::Certificate::fromPem("no certificate here").empty());
}

struct SummaryCase {
    std::string commonName;
    std::string unit;
    std::string summary;
};

TEST(CertificateTest, SubjectSummaryPrefersTheCommonName) {
    const std::vector<SummaryCase> cases = {
        {"Sign-On Server", "Keys", "Sign-On Server"},
        {"", "Keys", "Keys"},
        {"", "", "Tolvane"},
        {"Zürich Schlüssel", "", "Zürich Schlüssel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summary);
        EXPECT_EQ(TestCertificate::make(c.commonName, c.unit).certificate.subjectSummary(),
                  c.summary);
    }
}

TEST(PublicKeyTest, Pkcs1EncryptionSealsOneBlockForThePrivateKey) {
    const auto rsa = TestCertificate::make("Key");
    const auto key = rsa.certificate.publicKey();
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->isRsa());
    EXPECT_EQ(key->blockSize(), 256u);

    const orvo::Data message(245, 0x5A);  // the longest plain text for 2048 bits
    const auto sealed = key->encryptPkcs1(message);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->size(), 256u);
    EXPECT_EQ(rsa.decrypt(*sealed), message);
    EXPECT_NE(key->encryptPkcs1(message), sealed);  // fresh padding every time
    EXPECT_EQ(key->encryptPkcs1(orvo::Data(246, 0x5A)), std::nullopt);
    const auto empty = key->encryptPkcs1(orvo::Data{});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(rsa.decrypt(*empty).empty());
}

TEST(TrustTest, BasicPolicyVerdictsAndTheLeafsKey) {
    const auto server = TestCertificate::make("Self-Signed Server");
    auto trust = orvo::Trust::make({server.certificate});
    ASSERT_TRUE(trust);
    const auto untrusted = trust->evaluate();
    ASSERT_TRUE(untrusted);
    EXPECT_EQ(*untrusted, orvo::TrustResult::recoverableTrustFailure);
    EXPECT_EQ(trust->publicKey()->der(), server.certificate.publicKey()->der());

    trust->setAnchorCertificates({server.certificate});
    const auto anchored = trust->evaluate();
    ASSERT_TRUE(anchored);
    EXPECT_EQ(*anchored, orvo::TrustResult::unspecified);

    const auto empty = orvo::Trust::make({});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().domain, orvo::kTrustErrorDomain);
}

}  // namespace
