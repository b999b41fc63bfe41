// TestCertificate: self-signed RSA certificates made at test time with OpenSSL, with their
// private keys, for the tests of certificates, trust, keychain items and sealed tokens.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "platform/security/Certificate.h"

struct TestCertificate {
    orvo::Certificate certificate;
    std::shared_ptr<EVP_PKEY> privateKey;

    // A fresh 2048-bit RSA key and a self-signed certificate whose subject is O=Tolvane with the
    // given organisational unit and common name (each left out when empty).
    static TestCertificate make(const std::string& commonName,
                                const std::string& organisationalUnit = "") {
        std::shared_ptr<EVP_PKEY> key(EVP_RSA_gen(2048), EVP_PKEY_free);
        std::unique_ptr<X509, decltype(&X509_free)> x509(X509_new(), X509_free);
        X509_set_version(x509.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x509.get()), 7);
        X509_gmtime_adj(X509_getm_notBefore(x509.get()), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x509.get()), 86400);
        X509_set_pubkey(x509.get(), key.get());
        X509_NAME* name = X509_get_subject_name(x509.get());
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("Tolvane"), -1, -1, 0);
        if (!organisationalUnit.empty()) {
            X509_NAME_add_entry_by_txt(
                name, "OU", MBSTRING_UTF8,
                reinterpret_cast<const unsigned char*>(organisationalUnit.c_str()), -1, -1, 0);
        }
        if (!commonName.empty()) {
            X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(commonName.c_str()),
                                       -1, -1, 0);
        }
        X509_set_issuer_name(x509.get(), name);
        X509_sign(x509.get(), key.get(), EVP_sha256());
        unsigned char* der = nullptr;
        const int length = i2d_X509(x509.get(), &der);
        auto certificate = orvo::Certificate::fromDer({der, static_cast<std::size_t>(length)});
        OPENSSL_free(der);
        return TestCertificate{*certificate, key};
    }

    std::string pem() const {
        std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_X509(out.get(), certificate.handle());
        char* bytes = nullptr;
        const long length = BIO_get_mem_data(out.get(), &bytes);
        return std::string(bytes, static_cast<std::size_t>(length));
    }

    // RSA PKCS#1 v1.5 decryption with the private key; empty on failure.
    orvo::Data decrypt(const orvo::Data& cipherText) const {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new(privateKey.get(), nullptr), EVP_PKEY_CTX_free);
        EVP_PKEY_decrypt_init(context.get());
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING);
        orvo::Data out(512);
        std::size_t size = out.size();
        if (EVP_PKEY_decrypt(context.get(), out.data(), &size, cipherText.data(),
                             cipherText.size()) <= 0) {
            return {};
        }
        out.resize(size);
        return out;
    }
};
