/*
 * Runs a separate probe program with and without a Secret Service, then checks its exit status,
 * its output and the bytes left in keychain.key. A process of its own for each run matters because
 * the answer of available() is kept for the process, so a service can appear or vanish only
 * between runs. The runs of one test share a home folder, which is how a later keyring daemon
 * finds what an earlier one saved.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing/support/TemporaryFolder.h"

namespace orvo {
namespace {

constexpr const char* kMarker = "secret-service\n";

// An unset PATH is read as an empty list, so nothing is found and the tests are skipped.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (::access((std::filesystem::path(folder) / program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

struct ProbeRun {
    int status;
    std::string output;
};

// Runs the probe inside a session bus of its own with an unlocked keyring daemon, or with no bus
// at all; everything is bounded by timeout(1).
class SecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"dbus-run-session", "gnome-keyring-daemon", "timeout"}) {
            if (!onPath(program)) {
                // GTEST_SKIP returns from SetUp, and the test body is then not run.
                GTEST_SKIP() << program << " is not installed";
            }
        }
        std::filesystem::create_directories(home() / ".local/share");
        std::filesystem::create_directories(runtime());
        // A runtime folder has to belong to its owner alone, mode 0700.
        std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
    }

    std::filesystem::path home() const { return scratch_.path() / "home"; }
    std::filesystem::path runtime() const { return scratch_.path() / "run"; }
    std::filesystem::path keychain(const std::string& name) const { return scratch_.path() / name; }

    ProbeRun probe(bool withService, const std::string& arguments) const {
        // The inherited bus address is removed so that the desktop's own keyring is never reached;
        // dbus-run-session sets a new one. After 60 seconds timeout ends the run, and kills it 5
        // seconds later if it is still there.
        const std::string environment = "env -u DBUS_SESSION_BUS_ADDRESS HOME='" + home().string() +
                                        "' XDG_DATA_HOME='" + home().string() +
                                        "/.local/share' XDG_RUNTIME_DIR='" + runtime().string() +
                                        "' timeout -k 5 60 ";
        const std::string probe = std::string("'") + ORVO_KEYCHAIN_PROBE + "' " + arguments;
        // The inner shell gets the probe's path as $0 and its arguments as $@, and exec hands it
        // the shell's place, so the exit status is the probe's. The daemon reads the keyring
        // password from standard input; its own output is dropped to keep run.output to what the
        // probe prints.
        const std::string command =
            withService ? environment +
                              "dbus-run-session -- sh -c 'printf orvo-test | "
                              "gnome-keyring-daemon --unlock --components=secrets >/dev/null "
                              "&& exec \"$0\" \"$@\"' " +
                              probe
                        : environment + probe;
        ProbeRun run{-1, ""};
        FILE* pipe = ::popen(command.c_str(), "r");
        char buffer[256];
        // Reads to the end of the output before pclose() waits, so the command cannot block on a
        // full pipe.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            run.output.append(buffer, n);
        }
        const int status = ::pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    // A missing key file reads as an empty string, which equals neither the marker nor a key.
    static std::string keyFile(const std::filesystem::path& folder) {
        std::ifstream in(folder / "keychain.key", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    testing::TemporaryFolder scratch_;
};

TEST_F(SecretServiceTest, TheKeyIsKeptByTheSecretServiceWhenOneAnswers) {
    const auto folder = keychain("kept");
    ASSERT_EQ(probe(true, "write '" + folder.string() + "' sealed-items").status, 0);
    EXPECT_EQ(keyFile(folder), kMarker) << "no key bytes beside the items";
    struct stat info {};
    ASSERT_EQ(::stat((folder / "keychain.key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    const ProbeRun again = probe(true, "read '" + folder.string() + "'");
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.output, "sealed-items") << "a later session finds the key in the service";

    // The marker says that a key exists elsewhere, so a failed lookup ends the session instead of
    // making a new key that could not open the items.
    const ProbeRun away = probe(false, "read '" + folder.string() + "'");
    EXPECT_EQ(away.status, 1) << "without the service the items cannot be opened";
    EXPECT_EQ(keyFile(folder), kMarker) << "and nothing is replaced meanwhile";
    EXPECT_EQ(probe(true, "read '" + folder.string() + "'").output, "sealed-items");
}

TEST_F(SecretServiceTest, WithoutAServiceTheKeyStaysInItsFileAndMovesOnceOneAnswers) {
    const auto folder = keychain("file");
    ASSERT_EQ(probe(false, "write '" + folder.string() + "' file-items").status, 0);
    // 32 bytes are the raw key; the marker would be 15.
    EXPECT_EQ(keyFile(folder).size(), 32u);

    // Reading is enough to move the key: opening the session finds a key in the file, tries it on
    // the contents, stores it and then writes the marker.
    const ProbeRun moved = probe(true, "read '" + folder.string() + "'");
    EXPECT_EQ(moved.status, 0);
    EXPECT_EQ(moved.output, "file-items");
    EXPECT_EQ(keyFile(folder), kMarker);
    EXPECT_EQ(probe(true, "read '" + folder.string() + "'").output, "file-items");

    // A key that does not open the contents stays in its file, and the service's key is kept.
    const auto wrong = keychain("wrong");
    ASSERT_EQ(probe(false, "write '" + wrong.string() + "' wrong-items").status, 0);
    // 32 bytes have the length of a key, so they are taken as one. They fail to open the contents,
    // and the move stops before anything is stored.
    std::ofstream(wrong / "keychain.key", std::ios::binary | std::ios::trunc)
        << std::string(32, 'k');
    EXPECT_EQ(probe(true, "read '" + wrong.string() + "'").status, 1);
    EXPECT_EQ(keyFile(wrong), std::string(32, 'k')) << "left for repair";
}

}  // namespace
}  // namespace orvo
