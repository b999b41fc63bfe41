// FakeUploadService: a local stand-in for the upload service, over HTTPS.
//
// It accepts POST "/Mordale/submit?version=1" with the fields "Auth_Token", "JX_Person_ID" and
// "Form_Response_ID" and the content type "application/gzip", streams the body to a new file in
// its storage folder ("upload-<n>.tar.gz", with "upload-<n>.json" holding the three fields
// beside it) and answers 200 with {"status": "stored"}. A request without one of the fields, with
// another content type or another version gets 400 with {"error": <reason>} and nothing is kept.
// Faults (HttpsServer::failNext) apply after the body has been read.
//
// Threads: the readers may be called from any thread while the server runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dispatch/Mutex.h"
#include "testing/servers/HttpsServer.h"

namespace orvo::testing {

class FakeUploadService : public HttpsServer {
public:
    struct Upload {
        std::string authToken;
        std::string personId;
        std::string formResponseId;
        std::filesystem::path file;
        std::int64_t size = 0;
    };

    static constexpr const char* kSubmitPath = "/Mordale/submit";

    FakeUploadService(const TestCertificateAuthority& authority,
                      const std::vector<std::string>& hostNames,
                      std::filesystem::path storageFolder);
    ~FakeUploadService() override;

    std::vector<Upload> uploads() const;
    // Waits (up to `limit` of real time) until `count` archives are stored.
    bool waitForUploads(std::size_t count, std::chrono::milliseconds limit) const;

private:
    void submit(const httplib::Request& request, httplib::Response& response,
                const httplib::ContentReader& reader);
    std::optional<std::string> refusal(const httplib::Request& request) const;

    const std::filesystem::path storage_;
    mutable Mutex mutex_;
    mutable std::condition_variable stored_;
    std::vector<Upload> uploads_ ORVO_GUARDED_BY(mutex_);
    int received_ ORVO_GUARDED_BY(mutex_) = 0;
};

}  // namespace orvo::testing
