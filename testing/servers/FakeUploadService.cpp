/*
 * Takes archives by POST, streams each to its own numbered file and only then decides whether to
 * keep it. submit() takes a number, writes the body, gets a verdict from refusal(), lets admit()
 * log the request and apply faults, then deletes the file or records an Upload. Handlers run on
 * pool threads, so the counter and the list are used under mutex_, which is not held during file
 * work.
 */
#include "testing/servers/FakeUploadService.h"

#include <fstream>

#include "platform/core/Json.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo::testing {

namespace {

constexpr const char* kRequiredFields[] = {"Auth_Token", "JX_Person_ID", "Form_Response_ID"};

void answer(httplib::Response& response, int status, const Dictionary& body) {
    response.status = status;
    response.set_content(Json::write(Value(body)), "application/json");
}

}  // namespace

FakeUploadService::FakeUploadService(const TestCertificateAuthority& authority,
                                     const std::vector<std::string>& hostNames,
                                     std::filesystem::path storageFolder)
    : HttpsServer(authority, hostNames), storage_(std::move(storageFolder)) {
    std::filesystem::create_directories(storage_);
    routeStreaming(
        "POST", kSubmitPath,
        [this](const httplib::Request& request, httplib::Response& response,
               const httplib::ContentReader& reader) { submit(request, response, reader); });
}

FakeUploadService::~FakeUploadService() {
    stop();  // no handler may run once the members are gone
}

std::optional<std::string> FakeUploadService::refusal(const httplib::Request& request) const {
    if (request.get_param_value("version") != "1") {
        return "unsupported version";
    }
    for (const char* field : kRequiredFields) {
        // A field sent empty counts as missing; the first one lacking, in list order, is the one
        // named.
        if (!request.has_header(field) || request.get_header_value(field).empty()) {
            return std::string("missing ") + field;
        }
    }
    if (request.get_header_value("Content-Type") != "application/gzip") {
        return "the archive must be application/gzip";
    }
    return std::nullopt;
}

void FakeUploadService::submit(const httplib::Request& request, httplib::Response& response,
                               const httplib::ContentReader& reader) {
    int number = 0;
    {
        MutexLock lock(mutex_);
        // Refused and faulted requests use up a number too: if the second of three is refused,
        // upload-1 and upload-3 remain.
        number = ++received_;
    }
    const auto file = storage_ / ("upload-" + std::to_string(number) + ".tar.gz");
    std::int64_t size = 0;
    {
        // The stream closes with this block, so the file is flushed before it is removed or
        // recorded.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        reader([&](const char* data, size_t length) {
            out.write(data, static_cast<std::streamsize>(length));
            size += static_cast<std::int64_t>(length);
            return static_cast<bool>(out);
        });
    }
    const auto reason = refusal(request);
    // The verdict is acted on only after admit(), so a refused request is logged as well and an
    // answering fault wins over the 400. On false the fault has already filled in the response.
    if (!admit(request, response, "")) {
        std::filesystem::remove(file);
        return;
    }
    if (reason) {
        std::filesystem::remove(file);
        answer(response, 400, Dictionary{{"error", *reason}});
        return;
    }
    Upload upload{request.get_header_value("Auth_Token"), request.get_header_value("JX_Person_ID"),
                  request.get_header_value("Form_Response_ID"), file, size};
    // This temporary stream closes at the end of the statement, before the upload shows in
    // uploads().
    std::ofstream(storage_ / ("upload-" + std::to_string(number) + ".json"))
        << Json::write(Value(Dictionary{{"Auth_Token", upload.authToken},
                                        {"JX_Person_ID", upload.personId},
                                        {"Form_Response_ID", upload.formResponseId}}));
    {
        // Recorded before the answer goes out, so a client that has its 200 finds the upload in
        // the list.
        MutexLock lock(mutex_);
        uploads_.push_back(std::move(upload));
    }
    stored_.notify_all();
    answer(response, 200, Dictionary{{"status", "stored"}});
}

std::vector<FakeUploadService::Upload> FakeUploadService::uploads() const {
    MutexLock lock(mutex_);
    return uploads_;
}

bool FakeUploadService::waitForUploads(std::size_t count, std::chrono::milliseconds limit) const {
    MutexLock lock(mutex_);
    // The wait releases the mutex so that submit() can add to the list; false means the time ran
    // out with fewer than `count`.
    return stored_.wait_for(lock.native(), limit, [&]() ORVO_REQUIRES(mutex_) { return uploads_.size() >= count; });
}

}  // namespace orvo::testing
