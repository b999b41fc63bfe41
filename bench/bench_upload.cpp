// Archive upload benchmark: a 200 MiB archive of random bytes sent to the local upload service
// over HTTPS, through the HTTP client's background session (the transfer agent streaming the file
// from disk) and, in the same run and to the same server, by the curl command-line tool. Prints
// both throughputs and the ratio background session / curl (the goal is at least 0.8).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/core/Bundle.h"
#include "platform/core/DeviceRoot.h"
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
        orvo::DeviceRoot::setForTesting((root_.path() / "device").string());
        writeBundle();
        writeArchive();
        authority_.writeCertificate(caPath());
        port_ = service_.start();
        orvo::net::NetworkSettings::setForTesting({{kHost, port_}}, caPath());
        client_ = QVKHTTPClient::initWithClientType(QVKHTTPClientTypeBackground);
        auto center = orvo::NotificationCenter::defaultCenter();
        for (const char* name : {QVKUploadSucceededNotification, QVKUploadFailedNotification}) {
            observers_.push_back(center->addObserver(name, nullptr, nullptr,
                                                     [this, name](const orvo::Notification&) {
                                                         std::lock_guard lock(mutex_);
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

    // One upload through the background session; true when it succeeded.
    bool uploadThroughBackgroundSession() {
        {
            std::lock_guard lock(mutex_);
            outcome_.clear();
        }
        orvo::net::UrlRequest request(*orvo::Url::parse(std::string("https://") + kHost + kPath));
        request.httpMethod = "POST";
        request.headers = uploadHeaders();
        client_->beginUploadWithRequest(request, orvo::Url::fileUrl(archive().string()));
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return !outcome_.empty(); });
        return outcome_ == QVKUploadSucceededNotification;
    }

    // One upload by the curl tool, streaming the file as the body; true when it succeeded.
    bool uploadWithCurl() const {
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

private:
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
    std::shared_ptr<QVKHTTPClient> client_;
    std::vector<orvo::ObserverToken> observers_;
    std::mutex mutex_;  // guards outcome_
    std::condition_variable done_;
    std::string outcome_;
};

UploadBench* gBench = nullptr;

void runUploads(benchmark::State& state, const std::function<bool()>& upload) {
    for (auto _ : state) {
        if (!upload()) {
            state.SkipWithError("the upload failed");
            return;
        }
        state.PauseTiming();
        gBench->removeStoredArchives();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kArchiveSize);
}

void BM_BackgroundSessionUpload(benchmark::State& state) {
    runUploads(state, [] { return gBench->uploadThroughBackgroundSession(); });
}

void BM_CurlToolUpload(benchmark::State& state) {
    runUploads(state, [] { return gBench->uploadWithCurl(); });
}

BENCHMARK(BM_BackgroundSessionUpload)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_CurlToolUpload)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);

// Keeps each benchmark's mean wall-clock time, to print the throughputs and their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean") {
                means_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatio() const {
        const auto session = means_.find("BM_BackgroundSessionUpload");
        const auto curl = means_.find("BM_CurlToolUpload");
        if (session == means_.end() || curl == means_.end() || session->second <= 0) {
            return;
        }
        const double mebibytes = static_cast<double>(kArchiveSize) / (1024.0 * 1024.0);
        const double sessionRate = mebibytes / (session->second / 1000.0);
        const double curlRate = mebibytes / (curl->second / 1000.0);
        std::printf(
            "\nbackground session %.1f MiB/s, curl %.1f MiB/s (means of 200 MiB uploads): "
            "ratio %.3f (goal >= 0.8)\n",
            sessionRate, curlRate, sessionRate / curlRate);
    }

private:
    std::map<std::string, double> means_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    UploadBench bench;
    gBench = &bench;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio();
    benchmark::Shutdown();
    return 0;
}
