// Archive upload benchmark: a 200 MiB archive of random bytes sent to the local upload service
// over HTTPS, through the HTTP client's background session (the transfer agent streaming the file
// from disk) and, paired with it in the same run and to the same server, by the curl command-line
// tool. Both sides pay their start-up: each background upload runs in a fresh device root, so its
// time includes making the client and launching its transfer agent, as curl's includes starting
// its process. Prints the medians of both sides and of the pairs' rate ratio (goal at least 0.9).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdlib.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/PairedRuns.h"
#include "platform/core/Bundle.h"
#include "platform/core/DeviceRoot.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/net/NetworkSettings.h"
#include "platform/notify/NotificationCenter.h"
#include "sync/QVKHTTPClient.h"
#include "testing/servers/FakeUploadService.h"
#include "testing/servers/TestCertificateAuthority.h"
#include "testing/support/TemporaryFolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kArchiveSize = 200 * 1024 * 1024;
constexpr const char* kHost = "upload.bench";
constexpr const char* kPath = "/Mordale/submit?version=1";

// Everything the run shares: a device root and a main bundle of the app's identifier, the
// archive, a test CA, the upload service and the background client routed to it.
class UploadBench {
public:
    UploadBench() {
        // Agents of finished rounds end soon after, not after the usual idle time.
        ::setenv("ORVO_NET_AGENT_IDLE_SECONDS", "1", 1);
        writeBundle();
        writeArchive();
        authority_.writeCertificate(caPath());
        port_ = service_.start();
        orvo::net::NetworkSettings::setForTesting({{kHost, port_}}, caPath());
        auto center = orvo::NotificationCenter::defaultCenter();
        for (const char* name : {QVKUploadSucceededNotification, QVKUploadFailedNotification}) {
            observers_.push_back(center->addObserver(name, nullptr, nullptr,
                                                     [this, name](const orvo::Notification&) {
                                                         orvo::MutexLock lock(mutex_);
                                                         outcome_ = name;
                                                         done_.notify_all();
                                                     }));
        }
    }
    ~UploadBench() {
        observers_.clear();
        service_.stop();
        orvo::net::NetworkSettings::setForTesting({}, "");
        orvo::Bundle::setMain(nullptr);
        orvo::DeviceRoot::setForTesting("");
    }

    // One upload by a new background client in a fresh device root, so that no transfer agent
    // runs yet; the seconds from making the client to the upload's outcome, negative on failure.
    double uploadThroughBackgroundSession() {
        orvo::DeviceRoot::setForTesting(
            (root_.path() / ("device-" + std::to_string(++rounds_))).string());
        {
            orvo::MutexLock lock(mutex_);
            outcome_.clear();
        }
        orvo::net::UrlRequest request(*orvo::Url::parse(std::string("https://") + kHost + kPath));
        request.httpMethod = "POST";
        request.headers = uploadHeaders();
        std::shared_ptr<QVKHTTPClient> client;
        const double seconds = bench::PairedRuns::seconds([&] {
            client = QVKHTTPClient::initWithClientType(QVKHTTPClientTypeBackground);
            client->beginUploadWithRequest(request, orvo::Url::fileUrl(archive().string()));
            orvo::MutexLock lock(mutex_);
            done_.wait(lock.native(), [this]() ORVO_REQUIRES(mutex_) { return !outcome_.empty(); });
        });
        client.reset();
        removeStoredArchives();
        orvo::MutexLock lock(mutex_);
        return outcome_ == QVKUploadSucceededNotification ? seconds : -1;
    }

    // One upload by the curl tool, streaming the file as the body: the seconds from starting its
    // process to its exit, negative on failure.
    double uploadWithCurl() {
        const double seconds = bench::PairedRuns::seconds([&] { curlOk_ = runCurl(); });
        removeStoredArchives();
        return curlOk_ ? seconds : -1;
    }

private:
    bool runCurl() const {
        std::vector<std::string> arguments = {
            "curl",
            "-sS",
            "-f",
            "-o",
            "/dev/null",
            "--cacert",
            caPath(),
            "--resolve",
            std::string(kHost) + ":" + std::to_string(port_) + ":127.0.0.1",
            "-X",
            "POST",
            "-T",
            archive().string(),
            "-H",
            "Expect:"};
        for (const auto& [name, value] : uploadHeaders()) {
            arguments.push_back("-H");
            arguments.push_back(name + ": " + value);
        }
        arguments.push_back("https://" + std::string(kHost) + ":" + std::to_string(port_) + kPath);
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        pid_t child = 0;
        if (::posix_spawnp(&child, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
            return false;
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // The service keeps every archive it receives; each is removed once its upload is timed.
    void removeStoredArchives() {
        std::error_code ignored;
        fs::remove_all(storage(), ignored);
        fs::create_directories(storage(), ignored);
    }

    static orvo::net::HttpHeaders uploadHeaders() {
        return {{"Auth_Token", "ut-bench"},
                {"JX_Person_ID", "42"},
                {"Form_Response_ID", "7"},
                {"Content-Type", "application/gzip"}};
    }
    fs::path archive() const { return root_.path() / "submission.tar.gz"; }
    fs::path storage() const { return root_.path() / "stored"; }
    std::string caPath() const { return (root_.path() / "ca.pem").string(); }

    void writeBundle() {
        const fs::path bundle = root_.path() / "Velmar.bundle";
        fs::create_directories(bundle);
        std::ofstream(bundle / "Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
               "\t<key>CFBundleIdentifier</key>\n\t<string>com.tolvane.marlowen.Velmar</string>\n"
               "\t<key>CFBundleShortVersionString</key>\n\t<string>1.0</string>\n"
               "</dict>\n</plist>\n";
        orvo::Bundle::setMain(std::make_shared<orvo::Bundle>(bundle.string()));
    }

    void writeArchive() const {
        std::mt19937 generator(42);
        std::vector<std::uint32_t> block(1024 * 1024 / sizeof(std::uint32_t));
        std::ofstream out(archive(), std::ios::binary);
        for (std::int64_t written = 0; written < kArchiveSize;
             written += static_cast<std::int64_t>(block.size() * sizeof(std::uint32_t))) {
            for (auto& word : block) {
                word = generator();
            }
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(block.size() * sizeof(std::uint32_t)));
        }
    }

    orvo::testing::TemporaryFolder root_;
    orvo::testing::TestCertificateAuthority authority_ =
        orvo::testing::TestCertificateAuthority::make();
    orvo::testing::FakeUploadService service_{authority_, {kHost}, storage()};
    std::uint16_t port_ = 0;
    int rounds_ = 0;
    bool curlOk_ = false;
    std::vector<orvo::ObserverToken> observers_;
    orvo::Mutex mutex_;
    std::condition_variable done_;
    std::string outcome_ ORVO_GUARDED_BY(mutex_);
};

}  // namespace

int main(int argc, char** argv) {
    const int pairs = bench::PairedRuns::parseOptions(
        &argc, argv, 3, "A 200 MiB upload by the background session against the curl tool.");
    UploadBench bench;
    bench::PairedRuns::add({"upload/200MiB",
                            "curl",
                            bench::Compare::rate,
                            0.9,
                            [&bench] { return bench.uploadThroughBackgroundSession(); },
                            [&bench] { return bench.uploadWithCurl(); },
                            {}},
                           pairs);
    benchmark::RunSpecifiedBenchmarks();
    bench::PairedRuns::printSummary();
    benchmark::Shutdown();
    return 0;
}
