// TestCertificateAuthority: a certificate authority made at test time, which issues server
// certificates for the local HTTPS servers of the tests.
//
// make() creates a fresh P-256 key and a self-signed CA certificate valid from an hour ago for a
// day. issueServerCertificate() signs a server certificate for the given host names (DNS names,
// or IP addresses written as such) with the same validity. OpenSSL failures are programming
// faults of the test set-up and abort. Values are immutable and may be shared between threads.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvo::testing {

class TestCertificateAuthority {
public:
    struct ServerIdentity {
        std::string certificatePem;
        std::string privateKeyPem;
    };

    static TestCertificateAuthority make(const std::string& commonName = "Orvo Test CA");

    const std::string& certificatePem() const { return certificatePem_; }
    ServerIdentity issueServerCertificate(const std::vector<std::string>& hostNames) const;
    // Writes the CA certificate as PEM (for NetworkSettings' extra certificate authority).
    void writeCertificate(const std::filesystem::path& path) const;

private:
    TestCertificateAuthority(std::string certificatePem, std::string privateKeyPem)
        : certificatePem_(std::move(certificatePem)), privateKeyPem_(std::move(privateKeyPem)) {}

    std::string certificatePem_;
    std::string privateKeyPem_;
};

}  // namespace orvo::testing
