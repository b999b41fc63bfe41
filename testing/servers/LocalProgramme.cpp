/*
 * Runs a portal, an upload service and a sign-on server in one process, under one test CA, filled
 * with a single user, project and bug form. The constructor seeds the servers, starts them and
 * then points the process's network settings at their ports; environment() gives those settings as
 * variables. The destructor stops the servers before it clears the settings. The form, its
 * questions and the file predicate refer to one another by role and answer text, so these strings
 * must stay equal across the functions below.
 */
#include "testing/servers/LocalProgramme.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/net/NetworkSettings.h"
#include "testing/servers/LocalSignOnKey.h"

namespace orvo::testing {

namespace {

// `role` is what conditions and predicates name, as in ":area"; `order` counts within the
// question's group.
Dictionary question(std::int64_t id, const char* text, const char* widget, const char* role,
                    std::int64_t order, bool required = true) {
    return Dictionary{{"id", id},    {"text", text},        {"answer_widget", widget},
                      {"tat", role}, {"sort_order", order}, {"is_required", required}};
}

// The area question: a popup whose first choice is the prompt.
Dictionary areaQuestion() {
    Dictionary area =
        question(LocalProgramme::kAreaQuestion, "Where did it happen?", "Popup", ":area", 3, false);
    // The text "Hangs and slowness" is compared again in hangQuestion() and
    // hangReportsPredicate(); change all three together.
    area["choice_set"] = Dictionary{
        {"choice_options", Array{Array{"Choose an area", -1}, "Apps", "Hangs and slowness"}}};
    return area;
}

// Asked only when the area is a hang; a hang asks for the stackshot reports as well.
Dictionary hangQuestion() {
    Dictionary hang = question(LocalProgramme::kHangQuestion, "Which app stopped answering?",
                               "Text Field", ":hung_app", 4, false);
    // The condition is a string that holds a JSON array (role, operator, value), not a nested
    // Array.
    hang["conditions"] = "[\":area\", \":==\", \"Hangs and slowness\"]";
    return hang;
}

// The sign-on server's key of version "0": the key made at build time, with a certificate made now
// (so that its validity starts with the run).
FakeSsoServer::ServerKey signOnKey() {
    auto key = FakeSsoServer::serverKeyWith(localSignOnKeyPem(), "Velmar Local Sign-On Key 0");
    if (!key) {
        std::fprintf(stderr, "LocalProgramme: the built-in sign-on key cannot be read\n");
        std::abort();
    }
    // `*key` is an lvalue, so without the move the key would be copied out of the optional result.
    return std::move(*key);
}

}  // namespace

// Members are initialised in the order the class declares them, so folder_ and authority_ must be
// declared before the servers that use them here.
LocalProgramme::LocalProgramme(std::filesystem::path folder)
    : folder_(std::move(folder)),
      authority_(TestCertificateAuthority::make("Velmar Local CA")),
      portal_(authority_, {kPortalHost}),
      uploadService_(authority_, {kUploadHost}, folder_ / "uploads"),
      signOnKey_(signOnKey()),
      signOn_(authority_, {kSignOnHost}) {
    // The folder exists by now: the upload service's constructor has created "uploads" in it,
    // along with any missing parents.
    authority_.writeCertificate(folder_ / "ca.pem");
    // Seeding comes before the first start(), so no request can meet a half-filled server.
    seed();
    const std::uint16_t portalPort = portal_.start();
    const std::uint16_t uploadPort = uploadService_.start();
    const std::uint16_t signOnPort = signOn_.start();
    // The ports are chosen by the system and known only once start() returns, so the host map has
    // to come last.
    net::NetworkSettings::setForTesting(
        {{kPortalHost, portalPort}, {kUploadHost, uploadPort}, {kSignOnHost, signOnPort}},
        (folder_ / "ca.pem").string());
}

LocalProgramme::~LocalProgramme() {
    // The servers end side by side: each stop waits for its own threads to end.
    std::thread signOn([this] { signOn_.stop(); });
    // With stops of 3, 2 and 1 seconds the whole takes about 3 seconds, not 6. All three end
    // before any member is destroyed, so a portal handler that is still validating a ticket finds
    // signOn_ alive.
    std::thread upload([this] { uploadService_.stop(); });
    portal_.stop();
    signOn.join();
    upload.join();
    // The settings are reached through static calls and outlive this object; left in place, they
    // would keep sending the host names to stopped servers.
    net::NetworkSettings::setForTesting({}, "");
}

// The values are read from the current settings at each call, so ask while this object is alive
// and nothing else has replaced them.
std::vector<std::pair<std::string, std::string>> LocalProgramme::environment() const {
    return {{net::NetworkSettings::kHostMapVariable, net::NetworkSettings::hostMapText()},
            {net::NetworkSettings::kExtraCertificateAuthorityVariable,
             net::NetworkSettings::extraCertificateAuthority().value_or("")}};
}

// Gives the certificate's base64 as one line. The PEM text must begin with its BEGIN line, since
// the cut starts at a fixed offset.
std::string LocalProgramme::signOnCertificateBase64() const {
    std::string text;
    for (char c : signOnKey_.certificatePem) {
        if (c != '\n' && c != '\r') {
            text += c;
        }
    }
    const std::string begin = "-----BEGIN CERTIFICATE-----";
    // The marker has 27 characters. With 8 characters of base64 the END marker is found at 35, and
    // 35 - 27 = 8 are taken.
    return text.substr(begin.size(), text.find("-----END CERTIFICATE-----") - begin.size());
}

void LocalProgramme::seed() {
    signOn_.addKeyVersion("0", signOnKey_);
    signOn_.addUser(kUsername, kPassword, kParticipant);
    // The portal checks tickets by calling the sign-on object directly, not over HTTPS, so this
    // needs no port or host map.
    portal_.setTicketValidator(
        [this](const std::string& ticket) { return signOn_.validateServiceTicket(ticket); });
    // kUsername and kParticipant must match the user added to the sign-on server, and kProject the
    // id of the project below, under which the form is filed too.
    portal_.addParticipant({kParticipant, kUsername, kPersonId, {kProject}});
    portal_.addProject(
        Dictionary{{"id", kProject},
                   {"project_name", "Orvo Beta"},
                   {"status", "Active"},
                   {"tech", "orvo"},
                   {"seeded_builds", Array{Dictionary{{"id", 70}, {"build_number", "21A100"}}}},
                   {"technology", Dictionary{{"file_predicates", Array{hangReportsPredicate()}}}}});
    portal_.addBugForm(kProject, bugForm());
}

// A hang (the area answer) requires the recent stackshot reports, which Dunmere gathers.
Dictionary LocalProgramme::hangReportsPredicate() {
    // The condition names the area question by its role, not by kAreaQuestion, so a new id there
    // needs no change here.
    return Dictionary{
        {"id", 80},
        {"file_predicate_conditions",
         Array{Dictionary{
             {"id", 81}, {"question_tat", ":area"}, {"question_value", "Hangs and slowness"}}}},
        {"file_predicate_file_matchers",
         Array{Dictionary{{"file_matcher", Dictionary{{"id", 82},
                                                      {"description", "Stackshot reports"},
                                                      {"orvo_qvk_plugin", "Dunmere"},
                                                      {"regex", "stacks"}}}}}}};
}

Dictionary LocalProgramme::bugForm() {
    Dictionary form{{"id", kBugForm},       {"name", "Bug Report"},
                    {"is_active", true},    {"form_type", "Bug"},
                    {"form_role", "Issue"}, {"updated_at", "2026-01-05T09:30:00Z"}};
    // Sort orders start again in each group: 1 to 4 in the first, 1 in the second.
    form["question_groups"] = Array{
        Dictionary{{"id", 30},
                   {"title", "About the problem"},
                   {"sort_order", 1},
                   {"questions", Array{question(kTitleQuestion, "Title", "Text Field", ":title", 1),
                                       question(kDescriptionQuestion, "What went wrong?",
                                                "Text Area", ":description", 2),
                                       areaQuestion(), hangQuestion()}}},
        // The file zone's group shows the attachment rows in the editor.
        Dictionary{{"id", 31},
                   {"title", "Diagnostics"},
                   {"sort_order", 2},
                   {"questions", Array{question(kFilesQuestion, "Diagnostics", "Required File Zone",
                                                ":required_file_zone", 1)}}}};
    return form;
}

}  // namespace orvo::testing
