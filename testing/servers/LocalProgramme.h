// LocalProgramme: the portal, the upload service and the single-sign-on service of the app's
// production environment, served on 127.0.0.1 by the fake servers (FakePortal,
// FakeUploadService, FakeSsoServer) with certificates of a test CA made for the purpose, and
// seeded with a small beta programme: the participant "tester" (participant 42, directory person
// 4200, single-sign-on password "secret") enrolled in the project 7 "Orvo Beta" (one seeded
// build), whose active bug form 3 "Bug Report" asks for a title, a description, an optional area
// (a popup) and, only for the area "Hangs and slowness", the app that hung, and in a group of its
// own for the required files; that area also requires the stackshot reports that the extension
// "Dunmere" gathers (the project's one file predicate). The portal accepts
// the service tickets that the single-sign-on server issued; that server's key of version "0" is
// signOnCertificateBase64(), to be configured as the realm's built-in certificate.
//
// While the object lives, the URL sessions of this process (and the transfer agents it starts)
// reach the two host names on the servers' ports and trust the CA (orvo::net::NetworkSettings);
// environment() gives the same settings to a child process. The CA's certificate and the
// received archives are kept in the folder given at construction. Destruction stops both servers
// and puts the network settings back to the environment's.
//
// Threads: the servers answer on their own threads; every member may be called from any thread.
// Failures of the set-up (no free port, a certificate that cannot be made) are programming faults
// of the caller's environment and abort.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testing/servers/FakePortal.h"
#include "testing/servers/FakeSsoServer.h"
#include "testing/servers/FakeUploadService.h"
#include "testing/servers/TestCertificateAuthority.h"

namespace orvo::testing {

class LocalProgramme {
public:
    static constexpr const char* kPortalHost = "marlowen.tolvane.com";
    static constexpr const char* kUploadHost = "mordale.tolvane.com";
    static constexpr const char* kSignOnHost = "sso.orq.tolvane.com";
    static constexpr const char* kUsername = "tester";
    static constexpr const char* kPassword = "secret";
    static constexpr std::int64_t kParticipant = 42;
    static constexpr std::int64_t kPersonId = 4200;
    static constexpr std::int64_t kProject = 7;
    static constexpr std::int64_t kBugForm = 3;
    static constexpr std::int64_t kTitleQuestion = 300;
    static constexpr std::int64_t kDescriptionQuestion = 301;
    static constexpr std::int64_t kFilesQuestion = 302;
    static constexpr std::int64_t kAreaQuestion = 303;
    static constexpr std::int64_t kHangQuestion = 304;

    explicit LocalProgramme(std::filesystem::path folder);
    ~LocalProgramme();
    LocalProgramme(const LocalProgramme&) = delete;
    LocalProgramme& operator=(const LocalProgramme&) = delete;

    FakePortal& portal() { return portal_; }
    FakeUploadService& uploadService() { return uploadService_; }
    FakeSsoServer& signOnServer() { return signOn_; }
    // The base64 DER text of the single-sign-on server's certificate.
    std::string signOnCertificateBase64() const;
    // The settings a child process needs to reach the servers, as environment variables.
    std::vector<std::pair<std::string, std::string>> environment() const;

private:
    static Dictionary bugForm();
    static Dictionary hangReportsPredicate();
    void seed();

    const std::filesystem::path folder_;
    const TestCertificateAuthority authority_;
    FakePortal portal_;
    FakeUploadService uploadService_;
    const FakeSsoServer::ServerKey signOnKey_;
    FakeSsoServer signOn_;
};

}  // namespace orvo::testing
