// velmar-fake-portal: the fake portal as a program, for manual runs against the app.
//
//   velmar-fake-portal <CA certificate output path> [port] [host name ...]
//
// Makes a test CA (its certificate is written to the given path, for ORVO_NET_EXTRA_CA), starts
// the portal on 127.0.0.1 with a certificate for the host names (default "localhost"), seeds one
// participant ("tester", participant 1, person 42) enrolled in project 7 with bug form 3, prints
// the port and a single-sign-on ticket for "tester", and serves until interrupted.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/ProgramOptions.h"
#include "testing/programs/PortNumber.h"
#include "testing/programs/ServerProgram.h"
#include "testing/servers/FakePortal.h"

namespace {

orvo::Dictionary demoForm() {
    using orvo::Array;
    using orvo::Dictionary;
    return Dictionary{
        {"id", 3},
        {"name", "Bug report"},
        {"is_active", true},
        {"form_type", "Bug"},
        {"updated_at", "2024-01-01T00:00:00Z"},
        {"question_groups",
         Array{Dictionary{{"id", 30},
                          {"title", "About the problem"},
                          {"sort_order", 1},
                          {"questions", Array{Dictionary{{"id", 300},
                                                         {"text", "Title"},
                                                         {"answer_widget", "Text Field"},
                                                         {"tat", ":title"},
                                                         {"is_required", true},
                                                         {"sort_order", 1}},
                                              Dictionary{{"id", 301},
                                                         {"text", "What went wrong?"},
                                                         {"answer_widget", "Text Area"},
                                                         {"tat", ":description"},
                                                         {"sort_order", 2}}}}}}}};
}

}  // namespace

int main(int argc, char** argv) {
    orvo::ProgramOptions options(
        "velmar-fake-portal", "<CA certificate path> [port] [host ...]",
        "Starts the fake portal on 127.0.0.1 with a certificate of a new test CA for the host "
        "names\n(default localhost), writes the CA's certificate to the path, seeds one "
        "participant and\nserves until interrupted. Port 0 or none: any free port.");
    options.operands(1);
    if (const auto exitStatus = options.parse(argc, argv)) {
        return *exitStatus;
    }
    const auto& operands = options.operandValues();
    const auto port = orvo::testing::portNumber(operands.size() > 1 ? operands[1] : "0");
    if (!port) {
        std::fprintf(stderr, "velmar-fake-portal: not a port number: %s\n", operands[1].c_str());
        return 2;
    }
    const orvo::testing::StopSignals stopSignals;
    const auto hosts = orvo::testing::hostOperands(operands, 2);
    const auto authority = orvo::testing::TestCertificateAuthority::make();
    if (!orvo::testing::writeFileOrSay("velmar-fake-portal", operands[0],
                                       authority.certificatePem())) {
        return 1;
    }
    orvo::testing::FakePortal portal(authority, hosts);
    portal.addParticipant({1, "tester", 42, {7}});
    portal.addProject(orvo::Dictionary{
        {"id", 7}, {"project_name", "Orvo Beta"}, {"status", "Active"}, {"tech", "orvo"}});
    portal.addBugForm(7, demoForm());
    const auto bound = portal.start(*port);
    std::printf("port %u\nticket for tester: %s\n", bound, portal.issueTicket("tester").c_str());
    std::fflush(stdout);
    stopSignals.wait();
    portal.stop();
    return 0;
}
