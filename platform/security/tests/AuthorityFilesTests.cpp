/*
 * Writes PEM files into a temporary folder and checks which reads hand back the same store, a new
 * one or none. Stores are compared as pointers, so an equal result means that the file was not
 * loaded a second time. The steps build on one another: the store of the first read is held while
 * its file is replaced, and is then the source for the copy.
 */
#include "platform/security/AuthorityFiles.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/security/tests/RsaTestCertificate.h"
#include "testing/support/TemporaryFolder.h"

namespace {

// The get1 call returns a stack with its own references, so the stack and its certificates are
// both released here, while the store keeps its own. A null stack counts as -1 and so cannot pass
// for an empty store.
int certificatesIn(X509_STORE* store) {
    STACK_OF(X509)* all = X509_STORE_get1_all_certs(store);
    const int count = sk_X509_num(all);
    sk_X509_pop_free(all, X509_free);
    return count;
}

// One read per file, whatever path names it; another file in its place is read again; a file
// that holds no certificate, or none at all, gives nothing.
TEST(AuthorityFilesTest, AFileIsReadOnceUntilItIsReplaced) {
    const orvo::testing::TemporaryFolder folder;
    const auto file = folder.path() / "authorities.pem";
    const auto first = TestCertificate::make("First Authority");
    const auto second = TestCertificate::make("Second Authority");
    std::ofstream(file) << first.pem() << second.pem();
    std::filesystem::create_symlink(file, folder.path() / "link.pem");

    const auto read = orvo::AuthorityFiles::read(file.string());
    ASSERT_TRUE(read);
    EXPECT_EQ(certificatesIn(read.get()), 2);
    EXPECT_EQ(orvo::AuthorityFiles::read(file.string()), read);
    EXPECT_EQ(orvo::AuthorityFiles::read((folder.path() / "link.pem").string()), read);

    // The new text is written beside the old file and renamed over it, so the path leads to a
    // different file and not to the same one rewritten.
    const auto next = folder.path() / "next.pem";
    std::ofstream(next) << second.pem();
    std::filesystem::rename(next, file);
    const auto reread = orvo::AuthorityFiles::read(file.string());
    ASSERT_TRUE(reread);
    EXPECT_NE(reread, read);
    EXPECT_EQ(certificatesIn(reread.get()), 1);
    EXPECT_EQ(certificatesIn(read.get()), 2) << "a store given out stays as it was";

    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> own(X509_STORE_new(), X509_STORE_free);
    orvo::AuthorityFiles::copyInto(read.get(), own.get());
    EXPECT_EQ(certificatesIn(own.get()), 2);

    std::ofstream(folder.path() / "empty.pem") << "no certificate here\n";
    EXPECT_FALSE(orvo::AuthorityFiles::read((folder.path() / "empty.pem").string()));
    EXPECT_FALSE(orvo::AuthorityFiles::read((folder.path() / "missing.pem").string()));
}

}  // namespace
