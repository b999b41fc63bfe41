/*
 * Makes fresh self-signed certificates and runs them through parsing, naming, encryption and trust
 * evaluation. Parsing and key tests compare results with the certificate or private key they came
 * from. Trust tests ask for a verdict with differing anchors: since each certificate signs itself,
 * it passes just when it is itself an anchor or stands in the system's authority file. The last
 * test changes the process environment and puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/security/Certificate.h"
#include "platform/security/Trust.h"
#include "platform/security/tests/RsaTestCertificate.h"
#include "testing/support/TemporaryFolder.h"

namespace {

TEST(CertificateTest, MadeFromExactlyOneDerCertificateOrFromPemText) {
    const auto first = TestCertificate::make("First");
    const auto second = TestCertificate::make("Second");
    const auto& der = first.certificate.der();
    EXPECT_EQ(orvo::Certificate::fromDer(der), first.certificate);

    // The DER form must be used up to its last byte: one byte too many is refused just as one too
    // few is.
    auto trailing = der;
    trailing.push_back(0);
    EXPECT_EQ(orvo::Certificate::fromDer(trailing), std::nullopt);
    const orvo::Data cut(der.begin(), der.end() - 1);
    EXPECT_EQ(orvo::Certificate::fromDer(cut), std::nullopt);
    EXPECT_EQ(orvo::Certificate::fromDer(orvo::Data{}), std::nullopt);

    // PEM text may hold several certificates, which come back in the order of the text. Text
    // without one gives an empty list, where fromDer gives nullopt.
    const auto both = orvo::Certificate::fromPem(first.pem() + "\n" + second.pem());
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], first.certificate);
    EXPECT_EQ(both[1], second.certificate);
    EXPECT_TRUE(orvo::Certificate::fromPem("no certificate here").empty());
}

// One subject and the summary expected of it. An empty commonName or unit leaves that field out of
// the certificate instead of adding an empty one.
struct SummaryCase {
    std::string commonName;
    std::string unit;
    std::string summary;
};

// The summary falls back from the common name to the unit and then to the organisation. With both
// inputs empty, only the O=Tolvane that make() puts in every subject is left to show.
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
    // The block is as long as the modulus: 2048 bits / 8 = 256 bytes.
    EXPECT_EQ(key->blockSize(), 256u);

    // PKCS#1 v1.5 padding takes at least 11 bytes of the block, so 256 - 11 = 245 bytes remain for
    // the message.
    const orvo::Data message(245, 0x5A);  // the longest plain text for 2048 bits
    const auto sealed = key->encryptPkcs1(message);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->size(), 256u);
    EXPECT_EQ(rsa.decrypt(*sealed), message);
    EXPECT_NE(key->encryptPkcs1(message), sealed);  // fresh padding every time
    // One byte more would need 246 + 11 = 257 bytes, which no longer fits the block, so the
    // message is refused and not split.
    EXPECT_EQ(key->encryptPkcs1(orvo::Data(246, 0x5A)), std::nullopt);
    const auto empty = key->encryptPkcs1(orvo::Data{});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(rsa.decrypt(*empty).empty());
}

TEST(TrustTest, BasicPolicyVerdictsAndTheLeafsKey) {
    const auto server = TestCertificate::make("Self-Signed Server");
    auto trust = orvo::Trust::make({server.certificate});
    ASSERT_TRUE(trust);
    // A chain that fails is still a successful evaluation: the Result holds a value, and the
    // refusal is in the verdict.
    const auto untrusted = trust->evaluate();
    ASSERT_TRUE(untrusted);
    EXPECT_EQ(*untrusted, orvo::TrustResult::recoverableTrustFailure);
    // The key is there to read although the verdict just given was a failure.
    EXPECT_EQ(trust->publicKey()->der(), server.certificate.publicKey()->der());

    // The same trust is evaluated again, which shows that anchors set after a first evaluation
    // count in the next.
    trust->setAnchorCertificates({server.certificate});
    const auto anchored = trust->evaluate();
    ASSERT_TRUE(anchored);
    EXPECT_EQ(*anchored, orvo::TrustResult::unspecified);

    const auto empty = orvo::Trust::make({});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().domain, orvo::kTrustErrorDomain);
}

// Builds a new trust for each call, so no anchors carry over from an earlier one. An evaluation
// that ends in an error comes back as invalid, a value no test here expects, so it shows up as a
// mismatch.
orvo::TrustResult verdict(const TestCertificate& server, std::vector<orvo::Certificate> anchors) {
    auto trust = orvo::Trust::make({server.certificate});
    trust->setAnchorCertificates(std::move(anchors));
    const auto result = trust->evaluate();
    return result ? *result : orvo::TrustResult::invalid;
}

// Evaluations of one process share the stores made for their anchors: a store must be the one of
// exactly the anchors given, however the evaluations before it were anchored.
TEST(TrustTest, EachEvaluationTrustsItsOwnAnchorsOnly) {
    const auto first = TestCertificate::make("First Server");
    const auto second = TestCertificate::make("Second Server");
    // The server is held by reference, so the certificates must outlive the list of cases; both
    // are declared before it.
    struct Case {
        const TestCertificate& server;
        std::vector<orvo::Certificate> anchors;
        orvo::TrustResult expected;
    };
    // The order of the cases matters. Case 1 keeps the anchors of case 0 but changes the server,
    // case 5 has no anchors right after two cases that had some, and cases 7 and 8 repeat 0 and 1
    // once other anchors have been used in between.
    const std::vector<Case> cases = {
        {first, {first.certificate}, orvo::TrustResult::unspecified},
        {second, {first.certificate}, orvo::TrustResult::recoverableTrustFailure},
        {second, {first.certificate, second.certificate}, orvo::TrustResult::unspecified},
        {first, {second.certificate, first.certificate}, orvo::TrustResult::unspecified},
        {first, {second.certificate}, orvo::TrustResult::recoverableTrustFailure},
        {second, {}, orvo::TrustResult::recoverableTrustFailure},
        {second, {second.certificate}, orvo::TrustResult::unspecified},
        {first, {first.certificate}, orvo::TrustResult::unspecified},
        {second, {first.certificate}, orvo::TrustResult::recoverableTrustFailure},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(verdict(cases[i].server, cases[i].anchors), cases[i].expected) << "case " << i;
    }
}

// The system's authorities are read again once their file is another: a certificate taken out of
// it is no longer trusted, one put in is.
TEST(TrustTest, TheSystemAuthoritiesAreReadAgainWhenTheirFileChanges) {
    const auto kept = TestCertificate::make("Authority Kept");
    const auto added = TestCertificate::make("Authority Added Later");
    const orvo::testing::TemporaryFolder folder;
    const auto file = folder.path() / "authorities.pem";
    const char* const variable = "SSL_CERT_FILE";
    const char* const before = std::getenv(variable);
    // Copied into a string because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    const std::optional<std::string> saved =
        before != nullptr ? std::optional<std::string>(before) : std::nullopt;
    // Writes under another name and renames, so each call puts a different file at the same path,
    // complete from the moment it appears there.
    const auto writeAuthorities = [&](const std::string& name, const std::string& pem) {
        std::ofstream(folder.path() / name) << pem;
        std::filesystem::rename(folder.path() / name, file);
    };
    writeAuthorities("one.pem", kept.pem());
    ::setenv(variable, file.c_str(), 1);
    // With no anchors passed, a good verdict can come only from the system's authorities, here the
    // file the variable names.
    EXPECT_EQ(verdict(kept, {}), orvo::TrustResult::unspecified);
    EXPECT_EQ(verdict(added, {}), orvo::TrustResult::recoverableTrustFailure);

    writeAuthorities("two.pem", added.pem());
    EXPECT_EQ(verdict(added, {}), orvo::TrustResult::unspecified);
    EXPECT_EQ(verdict(kept, {}), orvo::TrustResult::recoverableTrustFailure);
    // An anchor given by the caller counts even though the authority file no longer holds that
    // certificate.
    EXPECT_EQ(verdict(kept, {kept.certificate}), orvo::TrustResult::unspecified);
    // A variable that was not set is removed, not set to an empty text, which would still count as
    // naming a file. The checks above are EXPECTs, which carry on after a failure, so this line is
    // reached and later tests see the old environment.
    saved ? ::setenv(variable, saved->c_str(), 1) : ::unsetenv(variable);
    EXPECT_EQ(verdict(added, {}), orvo::TrustResult::recoverableTrustFailure);
}

}  // namespace
