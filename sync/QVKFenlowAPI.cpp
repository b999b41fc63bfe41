/*
 * Talks to the portal and its upload service: builds the request URLs, sends the requests and
 * turns replies into store objects, tokens or a bare success. Reads of store objects go through
 * fetchAndImport, which fetches JSON on the foreground client, imports and saves it on the
 * context's queue and then calls back; operations that need no reply body go through
 * sendWithoutResult. A URL that cannot be built is an empty optional, which the request methods
 * hand to failBadURL and beginFileUpload answers with null. Archives travel on a separate
 * background client and need a token from getFilerTokenForResponseWithID first.
 */
#include "sync/QVKFenlowAPI.h"

#include "model/entities/QVKManagedFeedbackObject.h"
#include "model/import/QVKJSON.h"
#include "model/support/QVKSharedConstants.h"
#include "platform/core/Clock.h"
#include "platform/core/StringFormat.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Queue.h"
#include "platform/net/HttpCookie.h"
#include "platform/net/UrlError.h"
#include "platform/store/StoreError.h"
#include "sync/QVKPortalError.h"
#include "sync/QVKStringUtilities.h"

namespace {

// Hosts of the upload service; the portal hosts are those of the app's constants.
constexpr const char* kProductionUploadHost = "mordale.tolvane.com";
constexpr const char* kTestUploadHost = "mordale-test.tolvane.com";
// The parent domain of the portal hosts, for the single-sign-on cookie.
constexpr const char* kCookieDomain = ".tolvane.com";
constexpr double kCookieLifetime = 28800;  // 8 hours

// An environment value other than these two, even an unknown one, counts as production.
bool usesTestHosts(std::int64_t environment) {
    return environment == QVKEnvironmentStaging || environment == QVKEnvironmentDevelopment;
}

std::string idText(std::int64_t identifier) {
    return orvo::formatString("%@", identifier);
}

orvo::Error filerError(std::int64_t code) {
    return orvo::Error{QVKFilerErrorDomain, code, {}};
}

orvo::Error badReply(const std::string& what) {
    return orvo::net::urlError(orvo::net::kUrlErrorBadServerResponse, "",
                               "The portal's " + what + " reply is not a JSON object");
}

// Turns the imported objects back into faults, so that their values are read from the store again.
template <class Entity>
void turnIntoFaults(orvo::store::ObjectContext& context, const std::shared_ptr<Entity>& object) {
    context.refresh(object, false);
}

template <class Entity>
void turnIntoFaults(orvo::store::ObjectContext& context, const QVKObjectSet<Entity>& objects) {
    for (const auto& object : objects) {
        context.refresh(object, false);
    }
}

orvo::Result<QVKObjectSet<QVKProject>> importProjects(const orvo::Value& json,
                                                      orvo::store::ObjectContext& context) {
    // The list arrives as an object whose values are the projects, not as an array. A reply of
    // another kind, such as an array, is reported as a bad server response.
    const orvo::Dictionary* members = json.dictionary();
    if (members == nullptr) {
        return badReply("project list");
    }
    // The keys are dropped and the values kept: {"7": A, "9": B} becomes [A, B], the form that the
    // array import takes. An empty object gives an empty array and is no error at this point.
    orvo::Array projects;
    for (const auto& member : *members) {
        projects.push_back(member.second);
    }
    return QVKManagedFeedbackObject::importFromJSONArray<QVKProject>(projects, context);
}

template <class Entity>
orvo::Result<std::shared_ptr<Entity>> importOne(const orvo::Value& json,
                                                orvo::store::ObjectContext& context) {
    // Checked before the import, so that a reply of the wrong kind is reported as the portal's
    // error and not as the store's. The message names the entity that was asked for.
    if (!json.isDictionary()) {
        return badReply(std::string(Entity::entityName()));
    }
    // The import signals failure by a null object alone, so a store error is made up here for the
    // caller's error block.
    auto object = QVKManagedFeedbackObject::importFromJSONObject<Entity>(json, context);
    if (object == nullptr) {
        return orvo::Error{orvo::store::kStoreErrorDomain,
                           orvo::store::kStoreIOError,
                           {{orvo::kLocalizedDescriptionKey, "The import's fetch failed"}}};
    }
    return object;
}

}  // namespace

std::shared_ptr<QVKFenlowAPI> QVKFenlowAPI::initWithEnvironment(
    std::int64_t environment, std::shared_ptr<orvo::store::ObjectContext> managedObjectContext) {
    return std::make_shared<QVKFenlowAPI>(environment, std::move(managedObjectContext));
}

// The three URLs build on one another: the base, then base/zq, then base/zq/feedback. Members are
// initialised in the order the class declares them, so marlowenBase_ must stay declared before
// fenlowURL_, and that before feedbackURL_. Without a base all three are empty, and the methods
// that depend on them fail through failBadURL when called, not here.
QVKFenlowAPI::QVKFenlowAPI(std::int64_t environment,
                           std::shared_ptr<orvo::store::ObjectContext> managedObjectContext)
    : httpClient_(QVKHTTPClient::initWithClientType(QVKHTTPClientTypeForeground)),
      backgroundClient_(QVKHTTPClient::initWithClientType(QVKHTTPClientTypeBackground)),
      managedObjectContext_(std::move(managedObjectContext)),
      environment_(environment),
      marlowenBase_(baseForEnvironment(environment)),
      fenlowURL_(marlowenBase_ ? std::optional(marlowenBase_->appendingPathComponent("zq"))
                               : std::nullopt),
      feedbackURL_(fenlowURL_ ? std::optional(fenlowURL_->appendingPathComponent("feedback"))
                              : std::nullopt) {}

// The constructor calls this while its members are still being initialised, so it must not come to
// depend on them.
std::optional<orvo::Url> QVKFenlowAPI::baseForEnvironment(std::int64_t environment) {
    return QVKSharedConstants::marlowenURLForEnvironment(environment);
}

// URL builders.

std::optional<orvo::Url> QVKFenlowAPI::feedbackPath(const std::string& path) const {
    // Paths are relative to the feedback URL: forms/5.json ends up as
    // base/zq/feedback/forms/5.json. An empty result carries the missing base on to the caller,
    // which checks for it before sending.
    return feedbackURL_ ? std::optional(feedbackURL_->appendingPathComponent(path)) : std::nullopt;
}

std::optional<orvo::Url> QVKFenlowAPI::loginWithJXURL() const {
    return fenlowURL_ ? std::optional(fenlowURL_->appendingPathComponent("login/with_jx"))
                      : std::nullopt;
}

std::optional<orvo::Url> QVKFenlowAPI::loginWithTokenURL() const {
    return fenlowURL_ ? std::optional(fenlowURL_->appendingPathComponent("login/with_token"))
                      : std::nullopt;
}

std::optional<orvo::Url> QVKFenlowAPI::projectsURLIncludingClosed(bool includingClosed,
                                                                  bool includingPublic,
                                                                  bool includingOrvoOnly) const {
    if (!feedbackURL_) {
        return std::nullopt;
    }
    // With both flags true the text ends in
    // /projects.json?s1=1.is_public.eq~true&s2=1.is_closed.eq~true. The conditions are numbered
    // s1, s2 and s3, so another one needs the next free number.
    std::string text =
        feedbackURL_->absoluteString() +
        orvo::formatString("/projects.json?s1=1.is_public.eq~%@&s2=1.is_closed.eq~%@",
                           includingPublic ? "true" : "false", includingClosed ? "true" : "false");
    QVKSharedConstants::initialize();
    // The third condition narrows the list, and is left out when the user default is set even if
    // the caller asked for it.
    if (includingOrvoOnly && !orvo::UserDefaults::standard()->boolean(kQVKVarnekProjectsKey)) {
        text += "&s3=1.tech.eq~orvo";
    }
    return orvo::Url::parse(text);
}

std::optional<orvo::Url> QVKFenlowAPI::projectDetailsURLForID(std::int64_t projectID) const {
    return feedbackPath(orvo::formatString("projects/%@/qvk_details.json", projectID));
}

std::optional<orvo::Url> QVKFenlowAPI::bugFormURLForID(std::int64_t bugFormID) const {
    return feedbackPath(orvo::formatString("forms/%@.json", bugFormID));
}

std::optional<orvo::Url> QVKFenlowAPI::formResponseURLForID(std::int64_t formResponseID) const {
    return feedbackPath(orvo::formatString("form_responses/%@.json", formResponseID));
}

std::optional<orvo::Url> QVKFenlowAPI::createResponseURLForBugFormID(std::int64_t bugFormID) const {
    return feedbackPath(orvo::formatString("forms/%@/form_responses/start.json", bugFormID));
}

std::optional<orvo::Url> QVKFenlowAPI::formResponseDraftURLForID(
    std::int64_t formResponseID) const {
    return feedbackPath(orvo::formatString("form_responses/%@/edit.json", formResponseID));
}

std::optional<orvo::Url> QVKFenlowAPI::formResponsePutAnswersURLForID(
    std::int64_t formResponseID) const {
    return feedbackPath(orvo::formatString("form_responses/%@/answers.json", formResponseID));
}

std::optional<orvo::Url> QVKFenlowAPI::updateAnswerURLForQuestionID(std::int64_t questionID,
                                                                    std::int64_t answerID) const {
    return feedbackPath(orvo::formatString("questions/%@/answers/%@.json", questionID, answerID));
}

// The arguments come response first, but the path puts the form first: response 42 of form 7 gives
// forms/7/form_responses/42.json. Both are plain integers, so the compiler does not catch a swap.
std::optional<orvo::Url> QVKFenlowAPI::formResponseUpdateURLForID(std::int64_t formResponseID,
                                                                  std::int64_t bugFormID) const {
    return feedbackPath(
        orvo::formatString("forms/%@/form_responses/%@.json", bugFormID, formResponseID));
}

// This URL comes from the shared constants and not from fenlowURL_, so the environment given to
// the constructor plays no part in it.
std::optional<orvo::Url> QVKFenlowAPI::announcementAcknowledgementURL() const {
    const auto shared = QVKSharedConstants::fenlowURL();
    return shared ? std::optional(shared->appendingPathComponent("acknowledgements"))
                  : std::nullopt;
}

std::optional<orvo::Url> QVKFenlowAPI::formResponseTokenURLForID(
    std::int64_t formResponseID) const {
    // Staging and development both take their token from the staging portal, other environments
    // from production. filerURL splits the environments by the same test, so a token and the
    // upload made with it stay on the same side; change the two together.
    const auto portal = QVKSharedConstants::marlowenURLForEnvironment(
        usesTestHosts(environment_) ? QVKEnvironmentStaging : QVKEnvironmentProduction);
    return orvo::Url::parse(orvo::formatString("https://%@/filer/get_token?Form_Response_ID=%@",
                                               portal->host().value_or(""), formResponseID));
}

std::optional<orvo::Url> QVKFenlowAPI::filerURL() const {
    return orvo::Url::parse(
        orvo::formatString("https://%s/Mordale/submit?version=1",
                           usesTestHosts(environment_) ? kTestUploadHost : kProductionUploadHost));
}

// Logins.

void QVKFenlowAPI::fenlowLoginWithJXCookie(const std::string& ticket, LoginSuccessBlock success,
                                           QVKErrorBlock error) {
    const auto url = loginWithJXURL();
    if (!url) {
        failBadURL(std::move(error));
        return;
    }
    // The ticket is not part of a body: it travels as a cookie built by hand for this one request.
    orvo::net::UrlRequest request(*url);
    request.httpMethod = "POST";
    orvo::net::HttpCookie cookie;
    cookie.name = QVKSharedConstants::JXCookieName();
    // A cookie value cannot carry separators such as semicolons or blanks as they are, hence the
    // percent-encoding.
    cookie.value = stringByPercentEncodingForHTTP(ticket);
    cookie.domain = kCookieDomain;
    cookie.path = "/";
    // The lifetime counts from the wall clock at the time of the call, so each login gets a fresh
    // expiry.
    cookie.expiresDate = orvo::Clock::wall().addingSeconds(kCookieLifetime);
    cookie.secure = true;
    // The cookie is turned into header fields and copied into this request, with no cookie store
    // involved here.
    for (const auto& [name, value] : orvo::net::HttpCookie::requestHeaderFields({cookie})) {
        request.headers[name] = value;
    }
    httpClient_->jsonForURLRequest(
        std::move(request),
        [success, error](const orvo::Value& reply) {
            const orvo::Value* token = QVKJSONValueOrNil(reply.find("token"));
            // The participant is optional: a reply with a token but a missing or null
            // participant_id still succeeds and passes an empty id on.
            const orvo::Value* participant = QVKJSONValueOrNil(reply.find("participant_id"));
            // The request itself has succeeded by now, so a reply without a text token is read as
            // the portal not knowing the person as a participant, and is reported with an app
            // error instead of a network one.
            if (token == nullptr || !token->isText()) {
                if (error) {
                    error(orvo::Error{QVKAppErrorDomain, QVKPortalErrorNotAParticipant, {}});
                }
                return;
            }
            if (success) {
                success(*token->text(),
                        participant != nullptr ? std::optional(*participant) : std::nullopt);
            }
        },
        error);
}

void QVKFenlowAPI::fenlowLoginWithDeviceToken(const std::string& deviceToken, SuccessBlock success,
                                              QVKErrorBlock error) {
    const auto url = loginWithTokenURL();
    if (!url) {
        failBadURL(std::move(error));
        return;
    }
    // The reply body is dropped, so success tells the caller that the request went through and
    // nothing more.
    sendWithoutResult(
        [&](QVKDataSuccessBlock done, QVKErrorBlock failed) {
            httpClient_->postToURL(*url, orvo::Dictionary{{"device_token", deviceToken}},
                                   QVKParameterEncodingJSON, std::move(done), std::move(failed));
        },
        std::move(success), std::move(error));
}

// Fetches and imports.

template <class Imported>
void QVKFenlowAPI::fetchAndImport(const std::optional<orvo::Url>& url,
                                  orvo::Result<Imported> (*import)(const orvo::Value& json,
                                                                   orvo::store::ObjectContext&),
                                  std::function<void(const Imported&)> success,
                                  QVKErrorBlock error) {
    // The URL builders' empty results end up here, which is why the callers below pass them on
    // unchecked.
    if (!url) {
        failBadURL(std::move(error));
        return;
    }
    // The blocks below hold this copy and not the API object, so a reply that arrives after the
    // object is gone can still be imported and reported.
    auto context = managedObjectContext_;
    httpClient_->jsonForURL(
        *url,
        [context, import, success, error](const orvo::Value& json) {
            // The import must run on the context's own queue, while the reply arrives on another
            // path. The JSON is captured by value because the reference given to the outer block
            // need not outlive that block.
            context->perform([context, json, import, success, error] {
                orvo::Result<Imported> imported = import(json, *context);
                // A reply that changes nothing skips the save. When there are changes, the save
                // covers the whole context, including changes pending from elsewhere, and a failed
                // save replaces the imported value, so that success is not reported for data that
                // did not reach the store.
                if (imported && context->hasChanges()) {
                    if (const orvo::Status saved = context->save(); !saved) {
                        imported = saved.error();
                    }
                }
                // Import and save errors are reported on the context's queue, whereas a failed
                // request reaches the same error block straight from the HTTP client. The error
                // block must therefore not assume a queue.
                if (!imported) {
                    if (error) {
                        error(imported.error());
                    }
                    return;
                }
                // This has to follow the save: the faults read their values from the store again,
                // where unsaved values would not be found.
                turnIntoFaults(*context, *imported);
                if (success) {
                    // Success runs on the context's queue, so the block may use the imported
                    // objects directly but must hop elsewhere for work bound to another queue.
                    success(*imported);
                }
            });
        },
        error);
}

void QVKFenlowAPI::updateProjectsWithSuccess(ProjectsSuccessBlock success, QVKErrorBlock error) {
    // Closed and public projects are both asked for; the third flag adds the technology condition
    // unless the user default lifts it.
    fetchAndImport<QVKObjectSet<QVKProject>>(projectsURLIncludingClosed(true, true, true),
                                             importProjects, std::move(success), std::move(error));
}

void QVKFenlowAPI::updateProjectDetailsWithID(std::int64_t projectID, ProjectSuccessBlock success,
                                              QVKErrorBlock error) {
    fetchAndImport<std::shared_ptr<QVKProject>>(projectDetailsURLForID(projectID),
                                                importOne<QVKProject>, std::move(success),
                                                std::move(error));
}

void QVKFenlowAPI::updateBugFormWithID(std::int64_t bugFormID, BugFormSuccessBlock success,
                                       QVKErrorBlock error) {
    fetchAndImport<std::shared_ptr<QVKBugForm>>(bugFormURLForID(bugFormID), importOne<QVKBugForm>,
                                                std::move(success), std::move(error));
}

void QVKFenlowAPI::updateFormResponseWithID(std::int64_t formResponseID,
                                            FormResponseSuccessBlock success, QVKErrorBlock error) {
    fetchAndImport<std::shared_ptr<QVKFormResponse>>(formResponseURLForID(formResponseID),
                                                     importOne<QVKFormResponse>, std::move(success),
                                                     std::move(error));
}

void QVKFenlowAPI::createFormResponseForBugForm(const std::shared_ptr<QVKBugForm>& bugForm,
                                                FormResponseSuccessBlock success,
                                                QVKErrorBlock error) {
    // The bug form must not be null, and its ID is all that is used of it. The new response takes
    // the same road as a fetched one, so it is imported and saved before success receives it.
    fetchAndImport<std::shared_ptr<QVKFormResponse>>(createResponseURLForBugFormID(bugForm->ID()),
                                                     importOne<QVKFormResponse>, std::move(success),
                                                     std::move(error));
}

// Operations without a result.

void QVKFenlowAPI::sendWithoutResult(
    const std::function<void(QVKDataSuccessBlock, QVKErrorBlock)>& send, SuccessBlock success,
    QVKErrorBlock error) {
    // The send function is called exactly once and before this method returns. The callers rely on
    // both: their lambdas capture locals by reference and move the request body out of them.
    // Storing the function for later or calling it again to retry would break them.
    send(
        [success = std::move(success)](const orvo::Data&) {
            if (success) {
                success();
            }
        },
        std::move(error));
}

void QVKFenlowAPI::failBadURL(QVKErrorBlock error) {
    if (!error) {
        return;
    }
    // The error is queued instead of being called directly, so a caller that holds a lock or is
    // halfway through a change is not re-entered from its own call. It arrives on a global queue,
    // not on the context's.
    orvo::Queue::global(orvo::QualityOfService::standard)->async([error = std::move(error)] {
        error(orvo::net::urlError(orvo::net::kUrlErrorBadUrl, "",
                                  "The portal URL of this environment is not a URL"));
    });
}

void QVKFenlowAPI::deleteFormResponseWithID(std::int64_t formResponseID, SuccessBlock success,
                                            QVKErrorBlock error) {
    const auto url = formResponseURLForID(formResponseID);
    if (!url) {
        failBadURL(std::move(error));
        return;
    }
    // The URL is checked before this point because the lambda dereferences it without a look.
    sendWithoutResult(
        [&](QVKDataSuccessBlock done, QVKErrorBlock failed) {
            httpClient_->deleteResourceAtURL(*url, std::move(done), std::move(failed));
        },
        std::move(success), std::move(error));
}

void QVKFenlowAPI::saveAnswersForFormResponseWithID(std::int64_t formResponseID,
                                                    orvo::Value answers, SuccessBlock success,
                                                    QVKErrorBlock error) {
    const auto url = formResponsePutAnswersURLForID(formResponseID);
    if (!url) {
        failBadURL(std::move(error));
        return;
    }
    sendWithoutResult(
        [&](QVKDataSuccessBlock done, QVKErrorBlock failed) {
            // The answers are sent as given, without a check of their shape; building the body is
            // the caller's task. Moving them out is fine because the lambda runs once.
            httpClient_->putToURL(*url, std::move(answers), QVKParameterEncodingJSON,
                                  std::move(done), std::move(failed));
        },
        std::move(success), std::move(error));
}

void QVKFenlowAPI::updateAnswerForQuestionID(std::int64_t questionID, std::int64_t answerID,
                                             orvo::Value body, SuccessBlock success,
                                             QVKErrorBlock error) {
    const auto url = updateAnswerURLForQuestionID(questionID, answerID);
    if (!url) {
        failBadURL(std::move(error));
        return;
    }
    sendWithoutResult(
        [&](QVKDataSuccessBlock done, QVKErrorBlock failed) {
            httpClient_->putToURL(*url, std::move(body), QVKParameterEncodingJSON, std::move(done),
                                  std::move(failed));
        },
        std::move(success), std::move(error));
}

void QVKFenlowAPI::markCompleteForFormResponseWithID(std::int64_t formResponseID,
                                                     std::int64_t bugFormID, bool withFiles,
                                                     SuccessBlock success, QVKErrorBlock error) {
    const auto url = formResponseUpdateURLForID(formResponseID, bugFormID);
    if (!url) {
        failBadURL(std::move(error));
        return;
    }
    // Without files the body is {"form_response": {"is_complete": true}}; with files the inner
    // object also has "used_filer": true. The key is left out, not sent as false. Nothing here
    // checks that an upload has ended, so the caller must send the marker at the right time.
    orvo::Dictionary marker{{"is_complete", true}};
    if (withFiles) {
        marker.emplace("used_filer", true);
    }
    sendWithoutResult(
        [&](QVKDataSuccessBlock done, QVKErrorBlock failed) {
            httpClient_->putToURL(*url, orvo::Dictionary{{"form_response", std::move(marker)}},
                                  QVKParameterEncodingJSON, std::move(done), std::move(failed));
        },
        std::move(success), std::move(error));
}

void QVKFenlowAPI::acknowledgeAnnouncementWithID(std::int64_t announcementID, SuccessBlock success,
                                                 QVKErrorBlock error) {
    const auto url = announcementAcknowledgementURL();
    if (!url) {
        failBadURL(std::move(error));
        return;
    }
    sendWithoutResult(
        [&](QVKDataSuccessBlock done, QVKErrorBlock failed) {
            // The body names the kind of object along with its id, since the URL says nothing
            // about what is being acknowledged.
            httpClient_->postToURL(
                *url, orvo::Dictionary{{"id", announcementID}, {"type", "Announcement"}},
                QVKParameterEncodingJSON, std::move(done), std::move(failed));
        },
        std::move(success), std::move(error));
}

void QVKFenlowAPI::getFilerTokenForResponseWithID(std::int64_t formResponseID,
                                                  FilerTokenSuccessBlock success,
                                                  QVKErrorBlock error) {
    const auto url = formResponseTokenURLForID(formResponseID);
    if (!url) {
        failBadURL(std::move(error));
        return;
    }
    httpClient_->jsonForURL(
        *url,
        [formResponseID, success, error](const orvo::Value& reply) {
            // This helper captures the error block by reference, so it may be used inside this
            // reply block but not kept for later.
            auto fail = [&error](std::int64_t code) {
                if (error) {
                    error(filerError(code));
                }
            };
            // Code 0 stands for a reply that makes no sense, here and for a missing token below.
            // It cannot be mistaken for a code sent by the portal, as those are passed on only
            // when they are not 0.
            if (!reply.isDictionary()) {
                fail(0);
                return;
            }
            const orvo::Value* code = QVKJSONValueOrNil(reply.find("error_code"));
            // A missing, null or zero error_code means no error: {"error_code": 3} fails with 3,
            // while {"error_code": 0, "token": "abc"} goes on to the token. The code is looked at
            // first, so a token sent along with an error is ignored.
            if (code != nullptr && QVKJSONIntegerValue(code) != 0) {
                fail(QVKJSONIntegerValue(code));
                return;
            }
            const orvo::Value* token = QVKJSONValueOrNil(reply.find("token"));
            if (token == nullptr || !token->isText()) {
                fail(0);
                return;
            }
            if (success) {
                // The response ID comes from the request, not from the reply, so the token stays
                // tied to the response it was asked for.
                success(QVKFilerToken::initWithFormResponseID(
                    formResponseID, *token->text(), QVKJSONIntegerValue(reply.find("jxid"))));
            }
        },
        error);
}

// Uploads.

std::shared_ptr<orvo::net::UploadTask> QVKFenlowAPI::beginFileUpload(const orvo::Url& fileURL,
                                                                     const QVKFilerToken& token) {
    // There is no error block here: a null task is the sign that no upload was started, and the
    // caller has to check for it.
    const auto url = filerURL();
    if (!url) {
        return nullptr;
    }
    orvo::net::UrlRequest request(*url);
    request.httpMethod = "POST";
    // Token, person and response are all read from the one token object, so the three headers
    // cannot come from different responses. The two ids are sent as decimal text, 42 as "42".
    request.headers["Auth_Token"] = token.token();
    request.headers["JX_Person_ID"] = idText(token.jxid());
    request.headers["Form_Response_ID"] = idText(token.formResponseID());
    request.headers["Content-Type"] = "application/gzip";
    // The archive is handed over as a file location, not read into the request here, so the file
    // has to stay in place while the upload needs it.
    return backgroundClient_->beginUploadWithRequest(std::move(request), fileURL);
}

void QVKFenlowAPI::getOngoingUploadTasks(UploadTasksBlock completion) {
    if (!completion) {
        return;
    }
    // Only the background client is asked, the one that beginFileUpload uses, so requests on the
    // foreground client do not show up. Of the three task lists it reports, the first and last are
    // ignored.
    backgroundClient_->getOngoingTasks(
        [completion = std::move(completion)](const auto&, const auto& uploadTasks, const auto&) {
            completion(uploadTasks);
        });
}
