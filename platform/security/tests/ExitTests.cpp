// A process that ends while another thread is inside OpenSSL ends cleanly.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// In the child: a thread fetches and runs digests without end while the main thread exits.
[[noreturn]] void exitWhileHashing() {
    std::thread([] {
        const unsigned char text[] = "kept at exit";
        for (;;) {
            EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
            unsigned char out[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            if (md == nullptr || EVP_Digest(text, sizeof text, out, &length, md, nullptr) != 1) {
                std::_Exit(3);  // OpenSSL gave up under the thread's feet
            }
            EVP_MD_free(md);
        }
    }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::exit(0);
}

TEST(OpenSslAtExit, AProcessEndingWhileAThreadHashesExitsCleanly) {
    for (int run = 0; run < 40; ++run) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            exitWhileHashing();
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "run " << run << ": ended by signal "
                                       << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        ASSERT_EQ(WEXITSTATUS(status), 0) << "run " << run;
    }
}

}  // namespace
