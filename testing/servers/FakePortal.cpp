/*
 * Answers the requests of a feedback web portal from in-memory maps, so that tests can seed data,
 * drive a client and inspect what it stored. A login route trades a ticket or a device token for a
 * session cookie; portal routes turn that cookie back into a participant and then run a handler
 * that reads or changes projects, forms and form responses. mutex_ guards this shared state: the
 * route wrappers and the public seeding and inspection methods take it, while the private handlers
 * and helpers count on it being held already.
 */
#include "testing/servers/FakePortal.h"

#include <cstdio>
#include <ctime>
#include <random>

#include "platform/core/Clock.h"
#include "platform/core/Json.h"
#include "platform/core/Url.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo::testing {

namespace {

// loginWithTicket reads these in order and lets a later match replace an earlier one, so the
// second name wins when a request carries both cookies.
constexpr const char* kTicketCookies[] = {"myhxinfo", "myhxinfo-uat"};
// Base for the numbers markComplete hands out: the response with id 7 gets feedback number 100007.
constexpr std::int64_t kFirstFeedbackNumber = 100000;

void sendJson(httplib::Response& response, int status, const Value& body) {
    response.status = status;
    response.set_content(Json::write(body), "application/json; charset=utf-8");
}

// The error goes out as a one-element "errors" array, for example
// {"errors":[{"code":...,"message":"Not found"}]}, so a client reads the code from the body as
// well as the status from the reply.
void sendError(httplib::Response& response, int status, std::int64_t code,
               const std::string& message) {
    sendJson(response, status,
             Dictionary{{"errors", Array{Dictionary{{"code", code}, {"message", message}}}}});
}

void sendNotFound(httplib::Response& response) {
    sendError(response, 404, FakePortal::kErrorNotFound, "Not found");
}

void sendInvalid(httplib::Response& response, const std::string& message) {
    sendError(response, 422, FakePortal::kErrorInvalidRequest, message);
}

// Yields nothing both for text that does not parse and for JSON that is not an object, such as an
// array. Some handlers replace that with an empty dictionary and let their own field checks refuse
// it.
std::optional<Dictionary> jsonObjectBody(const httplib::Request& request) {
    auto value = Json::parse(request.body);
    if (!value || !value->isDictionary()) {
        return std::nullopt;
    }
    return std::move(*value->dictionary());
}

// Index 0 is the whole matched path, so the ids captured by the route patterns start at 1. The
// result is empty when the pattern has no such group or its text does not convert to an integer.
std::optional<std::int64_t> matchedId(const httplib::Request& request, std::size_t index) {
    if (request.matches.size() <= index) {
        return std::nullopt;
    }
    return Value(request.matches[index].str()).textAsInteger();
}

// Formats in UTC, which the literal "Z" in the pattern promises. The cast drops fractions of a
// second, so 0.9 becomes "1970-01-01T00:00:00Z".
std::string portalDate(double secondsSince1970) {
    const std::time_t seconds = static_cast<std::time_t>(secondsSince1970);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

double now() {
    return Clock::wall().secondsSince1970();
}

// Searches each Cookie header in turn and returns the first match, undecoded. With "a=1; b=x=y" a
// search for "b" skips the space after the semicolon and returns "x=y".
std::optional<std::string> cookieValue(const httplib::Request& request, const std::string& name) {
    for (std::size_t i = 0; i < request.get_header_value_count("Cookie"); ++i) {
        const std::string field = request.get_header_value("Cookie", i);
        std::string_view rest = field;
        while (!rest.empty()) {
            const auto end = rest.find(';');
            std::string_view pair = rest.substr(0, end);
            while (!pair.empty() && pair.front() == ' ') {
                pair.remove_prefix(1);
            }
            // Only the first "=" separates name from value, so values that contain "=" themselves,
            // such as padded base64, come back whole. A pair without "=" is passed over.
            const auto equals = pair.find('=');
            if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
                return std::string(pair.substr(equals + 1));
            }
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
    }
    return std::nullopt;
}

// The dotted numbers of a version text, compared part by part ("1.10" is above "1.9").
bool versionBelow(const std::string& version, const std::string& minimum) {
    // Splits at the dots and reads each piece with strtol, so "1.10" gives {1, 10} and a piece
    // without leading digits counts as 0. The vectors then compare lexicographically: {1, 9} is
    // below {1, 10}, and a list that is a strict prefix of the other is the lower one.
    auto parts = [](const std::string& text) {
        std::vector<long> numbers;
        std::size_t start = 0;
        while (start <= text.size()) {
            const auto dot = text.find('.', start);
            numbers.push_back(std::strtol(text.substr(start, dot - start).c_str(), nullptr, 10));
            if (dot == std::string::npos) {
                break;
            }
            start = dot + 1;
        }
        return numbers;
    };
    return parts(version) < parts(minimum);
}

// A missing field and a value that asBool cannot read both count as false, so callers can pass the
// result of find directly.
bool truthy(const Value* value) {
    return value != nullptr && value->asBool().value_or(false);
}

// Packs three bytes into 24 bits and emits four characters of six bits each, with "=" where the
// last group has no byte. The single byte 0x4D gives 0x4D0000, whose indexes 19 and 16 are "T" and
// "Q", so the text is "TQ==".
std::string base64(const unsigned char* bytes, std::size_t length) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < length; i += 3) {
        const unsigned value = (bytes[i] << 16) | (i + 1 < length ? bytes[i + 1] << 8 : 0) |
                               (i + 2 < length ? bytes[i + 2] : 0);
        text += kAlphabet[(value >> 18) & 63];
        text += kAlphabet[(value >> 12) & 63];
        text += i + 1 < length ? kAlphabet[(value >> 6) & 63] : '=';
        text += i + 2 < length ? kAlphabet[value & 63] : '=';
    }
    return text;
}

}  // namespace

FakePortal::FakePortal(const TestCertificateAuthority& authority,
                       const std::vector<std::string>& hostNames, Options options)
    : HttpsServer(authority, hostNames), options_(std::move(options)) {
    addRoutes();
}

FakePortal::~FakePortal() {
    stop();  // no handler may run once the members are gone
}

// The patterns are regular expressions, and their groups are numbered from left to right for
// matchedId. Changing the order of the groups changes which id a handler reads: markComplete takes
// the form from group 1 and the response from group 2. The optional minus sign lets negative ids
// through to the handlers.
void FakePortal::addRoutes() {
    loginRoute("/zq/login/with_jx", &FakePortal::loginWithTicket);
    loginRoute("/zq/login/with_token", &FakePortal::loginWithToken);
    portalRoute("GET", "/zq/feedback/projects\\.json", &FakePortal::projects);
    portalRoute("GET", "/zq/feedback/projects/(-?\\d+)/qvk_details\\.json",
                &FakePortal::projectDetails);
    portalRoute("GET", "/zq/feedback/forms/(-?\\d+)\\.json", &FakePortal::bugForm);
    portalRoute("GET", "/zq/feedback/forms/(-?\\d+)/form_responses/start\\.json",
                &FakePortal::startResponse);
    portalRoute("GET", "/zq/feedback/form_responses/(-?\\d+)\\.json", &FakePortal::getResponse);
    portalRoute("DELETE", "/zq/feedback/form_responses/(-?\\d+)\\.json",
                &FakePortal::deleteResponse);
    portalRoute("PUT", "/zq/feedback/form_responses/(-?\\d+)/answers\\.json",
                &FakePortal::saveAnswers);
    portalRoute("PUT", "/zq/feedback/questions/(-?\\d+)/answers/(-?\\d+)\\.json",
                &FakePortal::updateAnswer);
    portalRoute("PUT", "/zq/feedback/forms/(-?\\d+)/form_responses/(-?\\d+)\\.json",
                &FakePortal::markComplete);
    portalRoute("POST", "/zq/acknowledgements", &FakePortal::acknowledge);
    portalRoute("GET", "/filer/get_token", &FakePortal::uploadToken);
}

// Wraps a handler so that it runs only for an accepted client with a live session. The client
// check comes first, so an outdated app gets 400 even when its session has expired as well.
void FakePortal::portalRoute(const std::string& method, const std::string& pattern,
                             PortalHandler handler) {
    route(method, pattern,
          [this, handler](const httplib::Request& request, httplib::Response& response) {
              // Held until the handler returns, because the server may run requests on several
              // threads. It also keeps the participant pointer below valid, since that points into
              // participants_.
              MutexLock lock(mutex_);
              if (auto refusal = clientRefusal(request)) {
                  sendError(response, 400, kErrorAppOutdated, *refusal);
                  return;
              }
              const Participant* participant = sessionParticipant(request);
              if (participant == nullptr) {
                  sendError(response, 401, kErrorSessionExpired, "Your session has expired");
                  return;
              }
              (this->*handler)(request, response, *participant);
          });
}

// Like portalRoute but without the session check, since these routes are what creates a session.
// The client check still applies, so an outdated app cannot log in.
void FakePortal::loginRoute(const std::string& pattern, LoginHandler handler) {
    route("POST", pattern,
          [this, handler](const httplib::Request& request, httplib::Response& response) {
              MutexLock lock(mutex_);
              if (auto refusal = clientRefusal(request)) {
                  sendError(response, 400, kErrorAppOutdated, *refusal);
                  return;
              }
              (this->*handler)(request, response);
          });
}

// Returns the message for a refused client, or nothing when the client is accepted. The API header
// is required even when no minimum version is set; the User-Agent matters only once
// setMinimumAppVersion has been given a non-empty text.
std::optional<std::string> FakePortal::clientRefusal(const httplib::Request& request) const {
    if (request.get_header_value("X-ZQ-API") != "1") {
        return "This version of the app is no longer supported";
    }
    if (minimumAppVersion_.empty()) {
        return std::nullopt;
    }
    const std::string agent = request.get_header_value("User-Agent");
    constexpr std::string_view kPrefix = "Velmar/";
    if (!agent.starts_with(kPrefix)) {
        return "Unknown client";
    }
    // The version runs from the prefix to the next space, so "Velmar/1.4 (Mac)" gives "1.4".
    // Without a space, end is npos and the length is still large enough for substr to take the
    // rest of the text.
    const auto end = agent.find(' ', kPrefix.size());
    const std::string version = agent.substr(kPrefix.size(), end - kPrefix.size());
    if (versionBelow(version, minimumAppVersion_)) {
        return "Please update the app to version " + minimumAppVersion_;
    }
    return std::nullopt;
}

// Goes from cookie to session to participant and returns null if any step fails, which portalRoute
// reports as an expired session. The pointer refers to the entry in participants_ and must not be
// kept after the lock is released.
const FakePortal::Participant* FakePortal::sessionParticipant(
    const httplib::Request& request) const {
    const auto cookie = cookieValue(request, kSessionCookie);
    const auto session = cookie ? sessions_.find(*cookie) : sessions_.end();
    if (session == sessions_.end()) {
        return nullptr;
    }
    const auto participant = participants_.find(session->second);
    return participant == participants_.end() ? nullptr : &participant->second;
}

// Each login adds a new session and leaves the participant's earlier ones in place, so several
// sessions can be open at once until expireSessions clears them.
std::string FakePortal::openSession(std::int64_t participantId) {
    std::string session = randomToken("fs-");
    sessions_[session] = participantId;
    return session;
}

// The "secure" attribute makes clients return the cookie over HTTPS only. Without a configured
// domain the cookie goes back just to the host that set it; with one, it also reaches the
// subdomains.
void FakePortal::setSessionCookie(httplib::Response& response, const std::string& session) const {
    std::string cookie = std::string(kSessionCookie) + "=" + session + "; path=/; secure; HttpOnly";
    if (!options_.cookieDomain.empty()) {
        cookie += "; domain=" + options_.cookieDomain;
    }
    response.set_header("Set-Cookie", cookie);
}

// Builds prefix, counter and 16 random bytes in base64, for example "fs-5-" followed by 24
// characters. The counter rises with every call, so two tokens of one portal differ even if their
// random bytes were equal. Callers must hold mutex_, which guards tokenCounter_.
std::string FakePortal::randomToken(const std::string& prefix) {
    static std::random_device device;
    unsigned char bytes[16];
    for (auto& byte : bytes) {
        byte = static_cast<unsigned char>(device());
    }
    // Room for the 20 digits of the largest 64-bit number, the dash and the terminating zero.
    char counter[24];
    std::snprintf(counter, sizeof counter, "%llu-",
                  static_cast<unsigned long long>(++tokenCounter_));
    std::string token = base64(bytes, sizeof bytes);
    // Device and upload tokens and session cookies stay URL-safe; tickets keep "+", "/", "=".
    if (prefix != "ST-") {
        for (char& c : token) {
            // Sixteen bytes always encode with two padding characters, so these tokens end in "xx"
            // where a ticket ends in "==".
            c = c == '+' ? '-' : c == '/' ? '_' : c == '=' ? 'x' : c;
        }
    }
    return prefix + counter + token;
}

// Seeding and inspection.

void FakePortal::addParticipant(Participant participant) {
    MutexLock lock(mutex_);
    participants_[participant.participantId] = std::move(participant);
}

// Files the project under its own "id" field, or under 0 when that is missing or not an integer. A
// second project with the same id replaces the first.
void FakePortal::addProject(Dictionary project) {
    const Value json(project);
    const Value* id = json.find("id");
    const std::int64_t key = id != nullptr ? id->asInteger().value_or(0) : 0;
    MutexLock lock(mutex_);
    projects_[key] = std::move(project);
}

// The form is tied to a project by projectId alone, and the project may be added later. Until it
// exists, bugForm and startResponse answer 404 for this form.
void FakePortal::addBugForm(std::int64_t projectId, Dictionary form) {
    const Value json(form);
    const Value* id = json.find("id");
    const std::int64_t key = id != nullptr ? id->asInteger().value_or(0) : 0;
    MutexLock lock(mutex_);
    forms_[key] = Form{projectId, std::move(form)};
}

// Zero in id, createdAt or updatedAt means "not set" and is filled in here; other values are kept,
// which lets a test fix ids and dates. A response stored under an id already in use replaces the
// earlier one.
std::int64_t FakePortal::addFormResponse(FormResponse response) {
    MutexLock lock(mutex_);
    if (response.id == 0) {
        response.id = nextResponseId_++;
    }
    if (response.createdAt == 0) {
        response.createdAt = now();
    }
    // Has to follow the createdAt default, because it copies that value.
    if (response.updatedAt == 0) {
        response.updatedAt = response.createdAt;
    }
    // Read before the move, since response is not to be used after it.
    const auto id = response.id;
    responses_[id] = std::move(response);
    return id;
}

// Registers a ticket that loginWithTicket accepts once. The "ST-" prefix keeps "+", "/" and "=" in
// the text, so a client has to carry them through its cookie encoding unharmed.
std::string FakePortal::issueTicket(const std::string& username) {
    MutexLock lock(mutex_);
    std::string ticket = randomToken("ST-");
    tickets_[ticket] = username;
    return ticket;
}

void FakePortal::setMinimumAppVersion(std::string version) {
    MutexLock lock(mutex_);
    minimumAppVersion_ = std::move(version);
}

// Device tokens stay valid, so a client that gets 401 after this can open a new session through
// loginWithToken.
void FakePortal::expireSessions() {
    MutexLock lock(mutex_);
    sessions_.clear();
}

// Sessions that are already open go on working; only later logins by device token fail. Call
// expireSessions too to force a fresh ticket login.
void FakePortal::revokeDeviceTokens() {
    MutexLock lock(mutex_);
    deviceTokens_.clear();
}

// Returns a copy, so the caller can examine it without the lock while requests change the stored
// response.
std::optional<FakePortal::FormResponse> FakePortal::formResponse(std::int64_t id) const {
    MutexLock lock(mutex_);
    const auto it = responses_.find(id);
    return it == responses_.end() ? std::nullopt : std::optional(it->second);
}

std::vector<FakePortal::FormResponse> FakePortal::formResponses() const {
    MutexLock lock(mutex_);
    std::vector<FormResponse> all;
    for (const auto& [id, response] : responses_) {
        all.push_back(response);
    }
    return all;
}

std::map<std::string, std::int64_t> FakePortal::deviceTokens() const {
    MutexLock lock(mutex_);
    return deviceTokens_;
}

std::vector<FakePortal::UploadToken> FakePortal::uploadTokens() const {
    MutexLock lock(mutex_);
    return uploadTokens_;
}

std::vector<FakePortal::Acknowledgement> FakePortal::acknowledgements() const {
    MutexLock lock(mutex_);
    return acknowledgements_;
}

// Logins.

void FakePortal::setTicketValidator(TicketValidator validator) {
    // The validator is asked only about tickets that issueTicket did not create, and it returns
    // the username or nothing. It runs inside loginWithTicket with mutex_ held, so it should not
    // call back into this object's locking methods.
    MutexLock lock(mutex_);
    ticketValidator_ = std::move(validator);
}

// Resolves the ticket to a username, then the username to a participant, and replies with a new
// device token and a session cookie. An unknown ticket gives 401; a valid ticket whose user is not
// a participant gives 403.
void FakePortal::loginWithTicket(const httplib::Request& request, httplib::Response& response) {
    std::optional<std::string> ticket;
    for (const char* name : kTicketCookies) {
        if (auto value = cookieValue(request, name)) {
            ticket = percentDecode(*value);
        }
    }
    const auto known = ticket ? tickets_.find(*ticket) : tickets_.end();
    const auto validated = ticket && known == tickets_.end() && ticketValidator_
                               ? ticketValidator_(*ticket)
                               : std::nullopt;
    if (known == tickets_.end() && !validated) {
        sendError(response, 401, kErrorInvalidCredentials, "Invalid single sign-on ticket");
        return;
    }
    // Copied rather than referenced, because the erase below destroys the entry that known points
    // to.
    const std::string username = validated ? *validated : known->second;
    if (!validated) {
        // An issued ticket works once. It is spent before the participant is looked up, so a 403
        // uses it up as well.
        tickets_.erase(known);
    }
    const auto participant =
        std::find_if(participants_.begin(), participants_.end(),
                     [&](const auto& entry) { return entry.second.username == username; });
    if (participant == participants_.end()) {
        sendError(response, 403, kErrorNotAParticipant, "You are not a participant");
        return;
    }
    const std::int64_t participantId = participant->first;
    const std::string token = randomToken("dt-");
    deviceTokens_[token] = participantId;
    setSessionCookie(response, openSession(participantId));
    sendJson(response, 200, Dictionary{{"token", token}, {"participant_id", participantId}});
}

// Opens a new session for a device token and leaves the token itself valid for later logins. A bad
// body, a missing or non-text field, an unknown token and a participant that no longer exists all
// get the same 401.
void FakePortal::loginWithToken(const httplib::Request& request, httplib::Response& response) {
    const auto body = jsonObjectBody(request);
    const auto field = body ? body->find("device_token") : Dictionary::const_iterator();
    // The order of these tests matters: without a body, field is an empty iterator that must not
    // be compared or dereferenced, and the short circuit prevents that.
    const auto known = body && field != body->end() && field->second.isText()
                           ? deviceTokens_.find(*field->second.text())
                           : deviceTokens_.end();
    if (known == deviceTokens_.end() || !participants_.contains(known->second)) {
        sendError(response, 401, kErrorInvalidCredentials, "Invalid device token");
        return;
    }
    setSessionCookie(response, openSession(known->second));
    sendJson(response, 200, Dictionary{{"participant_id", known->second}});
}

// Projects and forms.

bool FakePortal::visible(const Dictionary& project, const Participant& participant) const {
    // A project is visible when it is public or when its id is among the participant's projectIds.
    // Handlers answer 404 rather than 403 for the rest, so a hidden project looks the same as a
    // missing one.
    const Value value(project);
    const auto id = value.find("id");
    return truthy(value.find("is_public")) ||
           (id != nullptr && participant.projectIds.contains(id->asInteger().value_or(0)));
}

// Public and closed projects are left out unless s1 or s2 carries exactly the text compared here.
// s3 narrows the list by technology: "1.tech.eq~X" keeps the projects whose "tech" is X, and an
// empty s3 keeps all.
void FakePortal::projects(const httplib::Request& request, httplib::Response& response,
                          const Participant& participant) {
    const bool includePublic = request.get_param_value("s1") == "1.is_public.eq~true";
    const bool includeClosed = request.get_param_value("s2") == "1.is_closed.eq~true";
    const std::string tech = request.get_param_value("s3");
    Dictionary listed;
    for (const auto& [id, project] : projects_) {
        const Value value(project);
        const Value* projectTech = value.find("tech");
        const bool techMatches = tech.empty() || (projectTech != nullptr && projectTech->isText() &&
                                                  "1.tech.eq~" + *projectTech->text() == tech);
        if (visible(project, participant) && techMatches &&
            (includePublic || !truthy(value.find("is_public"))) &&
            (includeClosed || !truthy(value.find("is_closed")))) {
            listed.emplace(std::to_string(id), project);
        }
    }
    // As the portal lists them: each project with the summaries of its forms (without their
    // groups and responses, which the form's own reply and the project's details carry).
    for (const auto& [formId, form] : forms_) {
        // Forms of projects that the filters dropped find no entry here and are skipped. The
        // summaries go into the listed copy, so projects_ stays as it was seeded.
        const auto entry = listed.find(std::to_string(form.projectId));
        Dictionary* project = entry == listed.end() ? nullptr : entry->second.dictionary();
        if (project != nullptr) {
            Dictionary summary = form.json;
            summary.erase("question_groups");
            Value& forms = (*project)["forms"];
            // A project seeded with its own "forms" array keeps those entries and has the
            // summaries appended; projectDetails replaces the field instead.
            if (!forms.isArray()) {
                forms = Array{};
            }
            forms.array()->push_back(std::move(summary));
        }
    }
    sendJson(response, 200, listed);
}

void FakePortal::projectDetails(const httplib::Request& request, httplib::Response& response,
                                const Participant& participant) {
    const auto id = matchedId(request, 1);
    const auto project = id ? projects_.find(*id) : projects_.end();
    if (project == projects_.end() || !visible(project->second, participant)) {
        sendNotFound(response);
        return;
    }
    Dictionary details = project->second;
    Array forms;
    for (const auto& [formId, form] : forms_) {
        if (form.projectId == *id) {
            // The participant is passed on because each form also carries that person's own
            // responses; the groups are left out here and come only with bugForm.
            forms.push_back(formJson(formId, participant, false));
        }
    }
    details["forms"] = std::move(forms);
    sendJson(response, 200, details);
}

// A form is shown only through its project, so a form whose project is absent or hidden gets 404
// just like an unknown form id.
void FakePortal::bugForm(const httplib::Request& request, httplib::Response& response,
                         const Participant& participant) {
    const auto id = matchedId(request, 1);
    const auto form = id ? forms_.find(*id) : forms_.end();
    const auto project =
        form == forms_.end() ? projects_.end() : projects_.find(form->second.projectId);
    if (project == projects_.end() || !visible(project->second, participant)) {
        sendNotFound(response);
        return;
    }
    sendJson(response, 200, formJson(*id, participant, true));
}

// Lists each question's id with its "tat" text, in the order of the form's groups. Missing or
// mistyped lists count as empty, a question without an integer id is skipped, and one without a
// "tat" text gets an empty role.
std::vector<std::pair<std::int64_t, std::string>> FakePortal::questionsOf(
    std::int64_t formId) const {
    std::vector<std::pair<std::int64_t, std::string>> questions;
    const auto form = forms_.find(formId);
    if (form == forms_.end()) {
        return questions;
    }
    const Value json(form->second.json);
    const Value* groups = json.find("question_groups");
    for (const auto& group : groups != nullptr && groups->isArray() ? *groups->array() : Array{}) {
        const Value* list = group.find("questions");
        for (const auto& question : list != nullptr && list->isArray() ? *list->array() : Array{}) {
            const Value* id = question.find("id");
            const Value* role = question.find("tat");
            if (id != nullptr && id->asInteger()) {
                questions.emplace_back(*id->asInteger(),
                                       role != nullptr && role->isText() ? *role->text() : "");
            }
        }
    }
    return questions;
}

// Adds the participant's own responses, sorted by state, to a copy of the form. formId must exist,
// because at() throws otherwise; both callers have found the form first.
Dictionary FakePortal::formJson(std::int64_t formId, const Participant& participant,
                                bool withGroups) const {
    Dictionary json = forms_.at(formId).json;
    if (!withGroups) {
        json.erase("question_groups");
    }
    Array pendingInfo;
    Array complete;
    Array draft;
    for (const auto& [id, response] : responses_) {
        if (response.formId != formId || response.participantId != participant.participantId) {
            continue;
        }
        // Completion is tested first, so an unfinished response is a draft even if pendingInfo is
        // set.
        Array& category = !response.complete     ? draft
                          : response.pendingInfo ? pendingInfo
                                                 : complete;
        Dictionary entry = responseJson(response, false);
        category.emplace_back(std::move(entry));
    }
    json["form_responses"] = Dictionary{{"pending_info", std::move(pendingInfo)},
                                        {"complete", std::move(complete)},
                                        {"draft", std::move(draft)}};
    return json;
}

// Form responses.

Dictionary FakePortal::responseJson(const FormResponse& response, bool withAnswers) const {
    // Produces the summary fields, and the answers only on request. The form's questions decide
    // which answers also appear as title, description, area or type: an answer to the question
    // with role ":title" is copied to "title".
    Dictionary json{{"id", response.id},
                    {"form_id", response.formId},
                    {"created_at", portalDate(response.createdAt)},
                    {"updated_at", portalDate(response.updatedAt)},
                    {"followup_count", 0}};
    static const std::map<std::string, std::string> kDerived = {
        {":title", "title"},
        {":description", "short_description"},
        {":area", "area"},
        {":type", "area_type"}};
    for (const auto& [questionId, role] : questionsOf(response.formId)) {
        const auto key = kDerived.find(role);
        if (key == kDerived.end()) {
            continue;
        }
        for (const auto& [answerId, answer] : response.answers) {
            if (answer.questionId == questionId && !answer.values.empty()) {
                // Only the first value is used, as text. An unanswered question leaves its field
                // out altogether.
                json[key->second] = answer.values.front().description();
            }
        }
    }
    if (response.feedbackNumber) {
        json["feedback_ident"] = *response.feedbackNumber;
    }
    if (withAnswers) {
        Array answers;
        for (const auto& [answerId, answer] : response.answers) {
            answers.push_back(Dictionary{{"id", answer.id},
                                         {"question_id", answer.questionId},
                                         {"values", answer.values},
                                         {"ignore_required", answer.ignoreRequired}});
        }
        json["answers"] = std::move(answers);
    }
    return json;
}

// Gives null both for an unknown id and for another participant's response, so handlers answer 404
// in either case. They pass 0 for an id that could not be read, a number addFormResponse treats as
// unset.
FakePortal::FormResponse* FakePortal::ownedResponse(std::int64_t id,
                                                    const Participant& participant) {
    const auto it = responses_.find(id);
    return it == responses_.end() || it->second.participantId != participant.participantId
               ? nullptr
               : &it->second;
}

// Creates a new draft on every call, although the route is a GET, so repeating the request leaves
// several drafts behind.
void FakePortal::startResponse(const httplib::Request& request, httplib::Response& response,
                               const Participant& participant) {
    const auto formId = matchedId(request, 1);
    const auto form = formId ? forms_.find(*formId) : forms_.end();
    const auto project =
        form == forms_.end() ? projects_.end() : projects_.find(form->second.projectId);
    if (project == projects_.end() || !visible(project->second, participant)) {
        sendNotFound(response);
        return;
    }
    FormResponse created;
    created.id = nextResponseId_++;
    created.formId = *formId;
    created.participantId = participant.participantId;
    created.createdAt = created.updatedAt = now();
    for (const auto& [questionId, role] : questionsOf(*formId)) {
        const std::int64_t answerId = nextAnswerId_++;
        // Every question gets an empty answer with its own id at the start. saveAnswers and
        // updateAnswer only change existing answers, so a client has to use the ids from this
        // reply.
        created.answers[answerId] = Answer{answerId, questionId, {}, false};
    }
    // Built before the move below empties created.
    const Dictionary json = responseJson(created, true);
    responses_[created.id] = std::move(created);
    sendJson(response, 200, json);
}

void FakePortal::getResponse(const httplib::Request& request, httplib::Response& response,
                             const Participant& participant) {
    const FormResponse* owned = ownedResponse(matchedId(request, 1).value_or(0), participant);
    if (owned == nullptr) {
        sendNotFound(response);
        return;
    }
    sendJson(response, 200, responseJson(*owned, true));
}

void FakePortal::deleteResponse(const httplib::Request& request, httplib::Response& response,
                                const Participant& participant) {
    const auto id = matchedId(request, 1).value_or(0);
    if (ownedResponse(id, participant) == nullptr) {
        sendNotFound(response);
        return;
    }
    responses_.erase(id);
    sendJson(response, 200, Dictionary{});
}

// Expects {"answers": {"<answer id>": {"values": [...]}}}. Answers that are not named keep their
// values, and an empty object is accepted and changes only updatedAt.
void FakePortal::saveAnswers(const httplib::Request& request, httplib::Response& response,
                             const Participant& participant) {
    FormResponse* owned = ownedResponse(matchedId(request, 1).value_or(0), participant);
    if (owned == nullptr) {
        sendNotFound(response);
        return;
    }
    const Value body(jsonObjectBody(request).value_or(Dictionary{}));
    const Value* answers = body.find("answers");
    if (answers == nullptr || !answers->isDictionary()) {
        sendInvalid(response, "The body needs an \"answers\" object");
        return;
    }
    // Checked whole before anything changes, as one transaction would.
    std::vector<std::pair<Answer*, Array>> updates;
    for (const auto& [key, entry] : *answers->dictionary()) {
        const auto answerId = Value(key).textAsInteger();
        const auto found = answerId ? owned->answers.find(*answerId) : owned->answers.end();
        const Value* values = entry.find("values");
        const Value* questionId = entry.find("question_id");
        if (found == owned->answers.end() || values == nullptr || !values->isArray() ||
            (questionId != nullptr && questionId->asInteger() != found->second.questionId)) {
            sendInvalid(response, "Invalid answer " + key);
            return;
        }
        updates.emplace_back(&found->second, *values->array());
    }
    for (auto& [answer, values] : updates) {
        answer->values = std::move(values);
    }
    owned->updatedAt = now();
    sendJson(response, 200, Dictionary{});
}

// The path names a question and an answer but no response, so the participant's responses are
// searched for the one holding both. An unknown pair gets 404 before the body is considered.
void FakePortal::updateAnswer(const httplib::Request& request, httplib::Response& response,
                              const Participant& participant) {
    const auto questionId = matchedId(request, 1).value_or(0);
    const auto answerId = matchedId(request, 2).value_or(0);
    const auto body = jsonObjectBody(request);
    for (auto& [id, owned] : responses_) {
        const auto answer = owned.answers.find(answerId);
        if (owned.participantId != participant.participantId || answer == owned.answers.end() ||
            answer->second.questionId != questionId) {
            continue;
        }
        if (!body) {
            sendInvalid(response, "The body must be a JSON object");
            return;
        }
        const Value json(*body);
        // Both fields are optional and independent: one that is absent leaves the stored value
        // alone, and "values" is taken only when it is an array.
        if (const Value* flag = json.find("ignore_required")) {
            answer->second.ignoreRequired = flag->asBool().value_or(false);
        }
        if (const Value* values = json.find("values"); values != nullptr && values->isArray()) {
            answer->second.values = *values->array();
        }
        owned.updatedAt = now();
        sendJson(response, 200, Dictionary{});
        return;
    }
    sendNotFound(response);
}

void FakePortal::markComplete(const httplib::Request& request, httplib::Response& response,
                              const Participant& participant) {
    FormResponse* owned = ownedResponse(matchedId(request, 2).value_or(0), participant);
    // An id that cannot be read is an empty optional, which never equals formId, so it ends in 404
    // too.
    if (owned == nullptr || owned->formId != matchedId(request, 1)) {
        sendNotFound(response);
        return;
    }
    const Value body(jsonObjectBody(request).value_or(Dictionary{}));
    const Value* marker = body.find("form_response");
    if (marker == nullptr || !truthy(marker->find("is_complete"))) {
        sendInvalid(response, "Expected {\"form_response\": {\"is_complete\": true}}");
        return;
    }
    owned->complete = true;
    owned->usedFiler = truthy(marker->find("used_filer"));
    // Completing a response again keeps its first feedback number, while usedFiler and updatedAt
    // are set anew.
    if (!owned->feedbackNumber) {
        owned->feedbackNumber = kFirstFeedbackNumber + owned->id;
    }
    owned->updatedAt = now();
    sendJson(response, 200, Dictionary{});
}

void FakePortal::acknowledge(const httplib::Request& request, httplib::Response& response,
                             const Participant&) {
    const Value body(jsonObjectBody(request).value_or(Dictionary{}));
    const Value* id = body.find("id");
    const Value* type = body.find("type");
    if (id == nullptr || !id->isNumber() || type == nullptr || !type->isText() ||
        *type->text() != "Announcement") {
        sendInvalid(response, "Expected {\"id\": <number>, \"type\": \"Announcement\"}");
        return;
    }
    acknowledgements_.push_back(Acknowledgement{*id->asInteger(), *type->text()});
    sendJson(response, 200, Dictionary{});
}

// Reports a missing or foreign response with status 200 and a non-zero "error_code" in the body,
// unlike the other handlers, so a client has to check that field. Each token issued is recorded
// with its response and person for uploadTokens to return.
void FakePortal::uploadToken(const httplib::Request& request, httplib::Response& response,
                             const Participant& participant) {
    const auto id = Value(request.get_param_value("Form_Response_ID")).textAsInteger();
    if (!id || ownedResponse(*id, participant) == nullptr) {
        sendJson(response, 200, Dictionary{{"error_code", kFilerErrorUnknownResponse}});
        return;
    }
    const std::string token = randomToken("ut-");
    uploadTokens_.push_back(UploadToken{token, *id, participant.personId});
    sendJson(response, 200,
             Dictionary{{"error_code", 0}, {"jxid", participant.personId}, {"token", token}});
}

}  // namespace orvo::testing
