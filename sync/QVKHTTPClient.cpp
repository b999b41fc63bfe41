/*
 * Sends portal requests and archive uploads over the client's one session, whose kind decides what
 * it can do: data requests need a foreground session, uploads a background one. POST and PUT calls
 * first encode their parameters, then meet the other data calls in dataForURLRequest();
 * completeDataRequest() turns the outcome into the success block or a single error. Uploads take
 * no blocks: the session calls back into the client, which posts notifications. The session is set
 * once the client exists and is read and written under the mutex.
 */
#include "sync/QVKHTTPClient.h"

#include <strings.h>
#include <algorithm>
#include <cmath>

#include "model/support/QVKSharedConstants.h"
#include "platform/core/Bundle.h"
#include "platform/core/Json.h"
#include "platform/core/StringFormat.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/dispatch/Queue.h"
#include "platform/net/UrlError.h"
#include "platform/notify/NotificationCenter.h"
#include "sync/MQVKNetworkLogger.h"
#include "sync/QVKNetworkActivityIndicator.h"
#include "sync/QVKPortalError.h"
#include "sync/QVKStringUtilities.h"

namespace {

constexpr const char* kFormContentType = "application/x-www-form-urlencoded; charset=utf-8";
constexpr const char* kJSONContentType = "application/json; charset=utf-8";

// Looks at the first decimal digit only: 200 and 204 pass, 304 and 500 do not.
bool isSuccessStatus(int status) {
    return std::to_string(status).front() == '2';
}

// Takes the bundle's version, then its build when the version is empty, so the User-Agent never
// has a blank in this place.
std::string appVersion() {
    const auto bundle = orvo::Bundle::main();
    for (std::string version : {bundle->version(), bundle->build()}) {
        if (!version.empty()) {
            return version;
        }
    }
    return "Unknown";
}

// Whether the writer of the platform would accept the value: no data, dates or non-finite
// numbers anywhere.
bool isJSONValue(const orvo::Value& value) {
    // Containers are checked recursively and an empty one passes. One bad value at any depth
    // rejects the whole tree.
    switch (value.kind()) {
        case orvo::Value::Kind::Data:
        case orvo::Value::Kind::Date:
            return false;
        case orvo::Value::Kind::Real:
            return std::isfinite(*value.asReal());
        case orvo::Value::Kind::Array:
            return std::all_of(value.array()->begin(), value.array()->end(), isJSONValue);
        case orvo::Value::Kind::Dictionary:
            return std::all_of(value.dictionary()->begin(), value.dictionary()->end(),
                               [](const auto& member) { return isJSONValue(member.second); });
        default:
            return true;
    }
}

// The check comes before the write, so an unsuitable value ends as an error the caller can report.
// A lone string or number is refused too, because the top level must be a dictionary or an array.
orvo::Result<orvo::Data> jsonBody(const orvo::Value& parameters) {
    if ((!parameters.isDictionary() && !parameters.isArray()) || !isJSONValue(parameters)) {
        return orvo::Error{orvo::kJsonErrorDomain,
                           1,
                           {{orvo::kLocalizedDescriptionKey, "Invalid type in JSON write"}}};
    }
    const std::string text = orvo::Json::write(parameters);
    return orvo::Data(text.begin(), text.end());
}

// Keys in ascending order of their text, compared without regard to case.
std::vector<std::string> sortedKeys(const orvo::Dictionary& dictionary) {
    std::vector<std::string> keys;
    for (const auto& member : dictionary) {
        keys.push_back(member.first);
    }
    // The stable sort keeps keys that differ only in case, such as "id" and "ID", in the order the
    // dictionary gave them, so the same dictionary yields the same body.
    std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    return keys;
}

// Booleans are caught before the general case, so true is sent as 1 and not as its description.
// Everything else is described as text and then percent-encoded.
std::string formText(const orvo::Value& value) {
    if (value.isBool()) {
        return *value.asBool() ? "1" : "0";
    }
    return stringByPercentEncodingForHTTP(value.description());
}

// Packs the reply into plain values so that it can travel in an error's user info.
orvo::Value responseValue(const orvo::net::HttpResponse& response) {
    orvo::Dictionary headers;
    for (const auto& [name, value] : response.headers) {
        headers.emplace(name, value);
    }
    return orvo::Dictionary{{"url", response.url.absoluteString()},
                            {"status", response.statusCode},
                            {"headers", std::move(headers)}};
}

// Narrows the parser's result: a reply such as 42 parses but still becomes an error, so callers
// holding a value know it is an object or an array. The parser's own errors pass through
// unchanged.
orvo::Result<orvo::Value> parsedJSON(const orvo::Data& body) {
    auto json = orvo::Json::parse(
        std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (json && !json->isDictionary() && !json->isArray()) {
        return orvo::Error{orvo::kJsonErrorDomain,
                           1,
                           {{orvo::kJsonErrorOffsetKey, 0},
                            {orvo::kLocalizedDescriptionKey,
                             "The top level of the reply is not an object or an array"}}};
    }
    return json;
}

}  // namespace

// The client is created without a session because a background session needs the client as the
// receiver of its events; the session is filled in afterwards.
std::shared_ptr<QVKHTTPClient> QVKHTTPClient::initWithClientType(QVKHTTPClientType clientType) {
    std::shared_ptr<QVKHTTPClient> client(new QVKHTTPClient());
    auto configuration = configurationForType(clientType);
    if (clientType == QVKHTTPClientTypeBackground) {
        client->setSession(orvo::net::BackgroundSession::make(std::move(configuration), client));
    } else {
        client->setSession(orvo::net::Session::make(std::move(configuration)));
    }
    return client;
}

// The app's headers go into the session configuration, so both kinds of client carry them and
// single requests need not set them. An entry of the same name already in the configuration is
// overwritten.
orvo::net::SessionConfiguration QVKHTTPClient::configurationForType(QVKHTTPClientType clientType) {
    auto configuration = clientType == QVKHTTPClientTypeBackground
                             ? orvo::net::SessionConfiguration::backgroundConfiguration(
                                   orvo::Bundle::main()->identifier())
                             : orvo::net::SessionConfiguration::defaultConfiguration();
    for (auto& [name, value] : appHeaders()) {
        configuration.additionalHeaders[name] = value;
    }
    return configuration;
}

// With version 5.1, product version 2.0 and build 7A1 the agent reads "Velmar/5.1 (Orvo 2.0 (Build
// 7A1))". An unknown product version or build leaves its place empty.
orvo::net::HttpHeaders QVKHTTPClient::appHeaders() {
    return {{"X-ZQ-API", orvo::formatString("%i", 1)},
            {"User-Agent", orvo::formatString("Velmar/%@ (%@ %@ (Build %@))", appVersion(), "Orvo",
                                              QVKSharedConstants::productVersion().value_or(""),
                                              QVKSharedConstants::swVers().value_or(""))}};
}

// Returns a copy made under the lock: the caller then shares ownership of the session and can use
// it without holding the mutex.
QVKHTTPClient::URLSession QVKHTTPClient::session() const {
    orvo::MutexLock lock(mutex_);
    return session_;
}

void QVKHTTPClient::setSession(URLSession session) {
    orvo::MutexLock lock(mutex_);
    session_ = std::move(session);
}

// Null means that this client holds the other kind of session; callers use that as the test of
// what the client may do.
std::shared_ptr<orvo::net::Session> QVKHTTPClient::foregroundSession() const {
    const URLSession current = session();
    const auto* foreground = std::get_if<std::shared_ptr<orvo::net::Session>>(&current);
    return foreground != nullptr ? *foreground : nullptr;
}

std::shared_ptr<orvo::net::BackgroundSession> QVKHTTPClient::backgroundSession() const {
    const URLSession current = session();
    const auto* background = std::get_if<std::shared_ptr<orvo::net::BackgroundSession>>(&current);
    return background != nullptr ? *background : nullptr;
}

// Requests.

void QVKHTTPClient::dataForURLRequest(orvo::net::UrlRequest request, QVKDataSuccessBlock success,
                                      QVKErrorBlock error) {
    const auto foreground = foregroundSession();
    if (foreground == nullptr) {
        // Refused before the activity indicator is started, since no completion would follow to
        // stop it again.
        failLater(
            std::move(error),
            orvo::net::urlError(orvo::net::kUrlErrorUnsupportedUrl, request.url.absoluteString(),
                                "A background session sends no data requests"));
        return;
    }
    QVKNetworkActivityIndicator::startActivity();
    // The completion holds its own copies of the request and the blocks and not the client, so a
    // reply is still delivered if the client has been released. The request is needed again for
    // the log, for error texts and for an expired session.
    auto task = foreground->dataTask(
        request, [request, success = std::move(success), error = std::move(error)](
                     const orvo::Data& body, const std::optional<orvo::net::HttpResponse>& response,
                     const std::optional<orvo::Error>& transportError) {
            completeDataRequest(request, body, response, transportError, success, error);
        });
    task->resume();
}

void QVKHTTPClient::completeDataRequest(const orvo::net::UrlRequest& request,
                                        const orvo::Data& body,
                                        const std::optional<orvo::net::HttpResponse>& response,
                                        const std::optional<orvo::Error>& transportError,
                                        const QVKDataSuccessBlock& success,
                                        const QVKErrorBlock& error) {
    // Logging and ending the activity come before the branches, so they happen for every outcome
    // and the start made in dataForURLRequest() is always balanced, even when a block is empty.
    MQVKNetworkLogger::logRequestWithURL(request.url, request.httpMethod, body, transportError);
    QVKNetworkActivityIndicator::endActivity();
    // A transport error wins even if a reply came with it. A missing reply without such an error
    // is reported as a bad server response, so the caller still hears of the end.
    if (transportError || !response) {
        if (error) {
            error(transportError.value_or(orvo::net::urlError(
                orvo::net::kUrlErrorBadServerResponse, request.url.absoluteString(),
                "The request ended without a reply")));
        }
        return;
    }
    if (isSuccessStatus(response->statusCode)) {
        if (success) {
            success(body);
        }
        return;
    }
    // Runs even when there is no error block, because reading the entries may also announce an
    // expired session. That announcement is therefore posted before the caller's error block is
    // called.
    auto portalErrors = portalErrorsOfBody(request, body, success, error);
    if (error) {
        error(httpError(*response, body, std::move(portalErrors)));
    }
}

// Returns nothing when the body has no list of errors, but an empty array when the list is there
// and no entry could be read. httpError() adds the portal entry to the user info only in the
// second case.
std::optional<orvo::Array> QVKHTTPClient::portalErrorsOfBody(const orvo::net::UrlRequest& request,
                                                             const orvo::Data& body,
                                                             const QVKDataSuccessBlock& success,
                                                             const QVKErrorBlock& error) {
    const auto json = parsedJSON(body);  // an empty body is no JSON either
    // This test guards the unchecked access to "errors" below; a body that failed to parse is
    // passed as null.
    if (!QVKResponseHasErrorsArray(json ? &*json : nullptr)) {
        return std::nullopt;
    }
    orvo::Array portalErrors;
    for (const auto& entry : *json->find("errors")->array()) {
        const auto portalError = QVKErrorFromPortalErrorJSON(entry);
        if (!portalError) {
            continue;
        }
        // The notification carries the request with both blocks, which is what an observer needs
        // to send it again and answer the original caller. The entry still joins the list, so the
        // error block learns of the expiry as well.
        if (portalError->code == QVKPortalErrorSessionExpired) {
            orvo::NotificationCenter::defaultCenter()->post(
                QVKSessionDidBecomeInvalidNotification,
                QVKBoxedRequest::initWithRequest(request, success, error),
                {{QVKErrorKey, QVKValueFromError(*portalError)}});
        }
        portalErrors.push_back(QVKValueFromError(*portalError));
    }
    return portalErrors;
}

// The status becomes the error's code, so a 404 reply gives code 404 in QVKHTTPErrorDomain. The
// body is kept as received, readable or not.
orvo::Error QVKHTTPClient::httpError(const orvo::net::HttpResponse& response,
                                     const orvo::Data& body,
                                     std::optional<orvo::Array> portalErrors) {
    orvo::Error failure{
        QVKHTTPErrorDomain,
        response.statusCode,
        {{QVKHTTPErrorResponseKey, responseValue(response)}, {QVKHTTPErrorDataKey, body}}};
    if (portalErrors) {
        failure.userInfo.emplace(QVKFenlowErrorsKey, std::move(*portalErrors));
    }
    return failure;
}

// Delivers the failure from a global queue, so the error block does not run inside the call that
// failed and the caller can finish its own work first.
void QVKHTTPClient::failLater(QVKErrorBlock error, orvo::Error failure) {
    if (!error) {
        return;
    }
    orvo::Queue::global(orvo::QualityOfService::standard)
        ->async([error = std::move(error), failure = std::move(failure)] { error(failure); });
}

// Wraps both blocks and reuses the data path. The wrappers are also what an expired session's
// notification carries, so a request sent again with them still has its reply parsed.
void QVKHTTPClient::jsonForURLRequest(orvo::net::UrlRequest request, QVKJSONSuccessBlock success,
                                      QVKErrorBlock error) {
    QVKDataSuccessBlock parse = [success, error](const orvo::Data& body) {
        // Without a success block the body is not parsed at all, and a malformed reply then goes
        // unreported.
        if (!success) {
            return;
        }
        if (const auto json = parsedJSON(body)) {
            success(*json);
        } else if (error) {
            // A reply with a success status can still end here: the error block gets the parse
            // error, not an HTTP error.
            error(json.error());
        }
    };
    QVKErrorBlock fail = [error](const orvo::Error& failure) {
        if (error) {
            error(failure);
        }
    };
    dataForURLRequest(std::move(request), std::move(parse), std::move(fail));
}

void QVKHTTPClient::dataForURL(const orvo::Url& url, QVKDataSuccessBlock success,
                               QVKErrorBlock error) {
    dataForURLRequest(orvo::net::UrlRequest(url), std::move(success), std::move(error));
}

void QVKHTTPClient::jsonForURL(const orvo::Url& url, QVKJSONSuccessBlock success,
                               QVKErrorBlock error) {
    jsonForURLRequest(orvo::net::UrlRequest(url), std::move(success), std::move(error));
}

void QVKHTTPClient::postToURL(const orvo::Url& url, std::optional<orvo::Value> parameters,
                              QVKParameterEncoding encoding, QVKDataSuccessBlock success,
                              QVKErrorBlock error) {
    performHTTPMethod("POST", url, std::move(parameters), encoding, std::move(success),
                      std::move(error));
}

void QVKHTTPClient::putToURL(const orvo::Url& url, std::optional<orvo::Value> parameters,
                             QVKParameterEncoding encoding, QVKDataSuccessBlock success,
                             QVKErrorBlock error) {
    performHTTPMethod("PUT", url, std::move(parameters), encoding, std::move(success),
                      std::move(error));
}

// Encodes first and sends second: parameters that cannot be encoded fail through failLater() and
// nothing reaches the network.
void QVKHTTPClient::performHTTPMethod(const std::string& method, const orvo::Url& url,
                                      std::optional<orvo::Value> parameters,
                                      QVKParameterEncoding encoding, QVKDataSuccessBlock success,
                                      QVKErrorBlock error) {
    orvo::net::UrlRequest request(url);
    request.httpMethod = method;
    auto body = bodyDataForParameters(parameters, encoding);
    if (!body) {
        failLater(std::move(error), body.error());
        return;
    }
    request.body = std::move(body).value();
    // Tests for the presence of a body, not its length. An empty form dictionary gives an empty
    // body and still gets its content type; absent parameters give neither.
    if (request.body) {
        request.headers["Content-Type"] = contentTypeForParameterEncoding(encoding);
    }
    dataForURLRequest(std::move(request), std::move(success), std::move(error));
}

void QVKHTTPClient::deleteResourceAtURL(const orvo::Url& url, QVKDataSuccessBlock success,
                                        QVKErrorBlock error) {
    orvo::net::UrlRequest request(url);
    request.httpMethod = "DELETE";
    dataForURLRequest(std::move(request), std::move(success), std::move(error));
}

// Bodies.

orvo::Result<std::optional<orvo::Data>> QVKHTTPClient::bodyDataForParameters(
    const std::optional<orvo::Value>& parameters, QVKParameterEncoding encoding) {
    if (!parameters) {
        return std::optional<orvo::Data>();
    }
    if (encoding == QVKParameterEncodingForm) {
        // Parameters of another kind than a dictionary have no names to send, so the form body is
        // then empty rather than an error.
        const orvo::Dictionary* dictionary = parameters->dictionary();
        return std::optional(_formEncodedBodyForDictionary(
            dictionary != nullptr ? *dictionary : orvo::Dictionary{}));
    }
    if (encoding == QVKParameterEncodingJSON) {
        auto body = jsonBody(*parameters);
        if (!body) {
            return body.error();
        }
        return std::optional(std::move(body).value());
    }
    return std::optional<orvo::Data>();
}

std::string QVKHTTPClient::contentTypeForParameterEncoding(QVKParameterEncoding encoding) {
    return encoding == QVKParameterEncodingJSON ? kJSONContentType : kFormContentType;
}

// For {"b": true, "A": [1, 2]} the keys sort as A, b and the body is "A[]=1&A[]=2&b=1".
orvo::Data QVKHTTPClient::_formEncodedBodyForDictionary(const orvo::Dictionary& dictionary) {
    std::string body;
    for (const auto& key : sortedKeys(dictionary)) {
        // The encoded key is for the output only; the lookup needs the raw key, which came from
        // this dictionary and is therefore found.
        for (const auto& pair : _keyValuePairsForKey(stringByPercentEncodingForHTTP(key),
                                                     dictionary.find(key)->second)) {
            body += (body.empty() ? "" : "&") + pair;
        }
    }
    return orvo::Data(body.begin(), body.end());
}

// Flattens nested values by extending the key: {"form": {"done": true}} gives "form[done]=1". The
// key must arrive already encoded, as it is not encoded again and the brackets stay literal. An
// empty dictionary or array yields no pair, so its name is missing from the body.
std::vector<std::string> QVKHTTPClient::_keyValuePairsForKey(const std::string& key,
                                                             const orvo::Value& value) {
    std::vector<std::string> pairs;
    auto append = [&pairs](std::vector<std::string> more) {
        pairs.insert(pairs.end(), std::make_move_iterator(more.begin()),
                     std::make_move_iterator(more.end()));
    };
    if (const orvo::Dictionary* dictionary = value.dictionary()) {
        for (const auto& subKey : sortedKeys(*dictionary)) {
            append(_keyValuePairsForKey(
                orvo::formatString("%@[%@]", key, stringByPercentEncodingForHTTP(subKey)),
                dictionary->find(subKey)->second));
        }
    } else if (const orvo::Array* array = value.array()) {
        for (const auto& element : *array) {
            append(_keyValuePairsForKey(key + "[]", element));
        }
    } else {
        pairs.push_back(orvo::formatString("%@=%@", key, formText(value)));
    }
    return pairs;
}

// Uploads.

std::shared_ptr<orvo::net::UploadTask> QVKHTTPClient::beginUploadWithRequest(
    orvo::net::UrlRequest request, const orvo::Url& fileURL) {
    // A foreground client returns null and starts nothing, so callers must check the task. The
    // archive is passed by path and is not read into memory here.
    const auto background = backgroundSession();
    if (background == nullptr) {
        return nullptr;
    }
    auto task = background->uploadTask(std::move(request), fileURL.path());
    task->resume();
    return task;
}

// Only the middle list is ever filled, with the background session's uploads. A foreground client
// answers with three empty lists, on its delegate queue, so the completion does not run inside
// this call.
void QVKHTTPClient::getOngoingTasks(OngoingTasksBlock completion) {
    if (!completion) {
        return;
    }
    if (const auto background = backgroundSession()) {
        background->getTasks([completion = std::move(completion)](auto uploadTasks) {
            completion({}, uploadTasks, {});
        });
    } else if (const auto foreground = foregroundSession()) {
        foreground->delegateQueue()->async(
            [completion = std::move(completion)] { completion({}, {}, {}); });
    }
}

// The byte counts are not passed on; observers get the task as the notification's object.
void QVKHTTPClient::didSendBodyData(orvo::net::BackgroundSession&,
                                    const std::shared_ptr<orvo::net::UploadTask>& task,
                                    std::int64_t, std::int64_t, std::int64_t) {
    orvo::NotificationCenter::defaultCenter()->post(QVKUploadProgressNotification, task);
}

void QVKHTTPClient::didComplete(orvo::net::BackgroundSession&,
                                const std::shared_ptr<orvo::net::UploadTask>& task,
                                const std::optional<orvo::Error>& error) {
    // A reply that refuses the archive is a failed upload, so that the archive is kept.
    const auto response = task->response();
    std::optional<orvo::Error> failure = error;
    // A transport error is kept as it is; the status is looked at only without one. A 403 reply
    // thus fails with code 403, with empty body data and no portal entries.
    if (!failure && response && !isSuccessStatus(response->statusCode)) {
        failure = httpError(*response, {}, std::nullopt);
    }
    // Exactly one of the two notifications is posted for each completed task, and only the failure
    // carries user info.
    if (failure) {
        orvo::NotificationCenter::defaultCenter()->post(
            QVKUploadFailedNotification, task, {{QVKErrorKey, QVKValueFromError(*failure)}});
    } else {
        orvo::NotificationCenter::defaultCenter()->post(QVKUploadSucceededNotification, task);
    }
}

// Concerns the session as a whole, so the notification names no task.
void QVKHTTPClient::didFinishEvents(orvo::net::BackgroundSession&) {
    orvo::NotificationCenter::defaultCenter()->post(QVKBackgroundTasksDispatchedNotification);
}
