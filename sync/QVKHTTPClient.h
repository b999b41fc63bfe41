// QVKHTTPClient: the app's road to the portal and the upload service, over one URL session.
//
// Two kinds, fixed at creation:
// - foreground (type 0, and any unknown type): an in-process session of the default
//   configuration, so cookies go to the process's shared cookie store; data requests only;
// - background (type 1): a background session named by the main bundle's identifier, with this
//   client as its delegate; uploads only. Its uploads run in the platform's transfer agent and go
//   on after the process ends; a client made again with the same identifier receives the events
//   it missed. An upload's progress and end are posted as notifications (below).
// Both sessions add "X-ZQ-API: 1" and "User-Agent: Velmar/<app version> (Orvo <OS version>
// (Build <OS build>))" to every request (the app version is the main bundle's short version, else
// its build, else "Unknown"; all read once at creation).
//
// Data requests: each counts one network activity (QVKNetworkActivityIndicator) from its start to
// its completion and is written to the network log (MQVKNetworkLogger). The reply succeeds
// exactly when the decimal text of its status begins with "2". A transport failure reaches the
// error block as the platform's URL-loading error; a failed status as an error in
// QVKHTTPErrorDomain whose code is the status, with the user info "response" ({"url", "status",
// "headers"}), "data" (the reply body, possibly empty) and, when the body is a JSON object with an
// "errors" array, QVKFenlowErrorsKey: the valid portal error entries (QVKPortalError.h). For each
// entry with code 16, QVKSessionDidBecomeInvalidNotification is posted on the default centre
// before the error block runs (also when there is no error block), with a QVKBoxedRequest of the
// request and the blocks given to dataForURLRequest() as object and {"error": <the entry's
// error as a value>} as user info. JSON requests parse a successful body (its top level must be
// an object or an array); a parse failure reaches the error block as a kJsonErrorDomain error.
// A background client sends no data requests: their error block receives kUrlErrorUnsupportedUrl.
//
// Uploads (background client): beginUploadWithRequest() starts a task that sends a file. When the
// session reports that the task sent body data, QVKUploadProgressNotification is posted (object:
// the orvo::net::UploadTask, read its byte counts); when it completed with a reply whose status
// is a success, QVKUploadSucceededNotification (object: the task); when it failed in transport or
// the reply's status is not a success, QVKUploadFailedNotification (object: the task, user info
// {"error": <the URL-loading error, or the QVKHTTPErrorDomain error of the status, as a value>});
// when the session has delivered the events that waited for the app,
// QVKBackgroundTasksDispatchedNotification (no object). Uploads count no activity and are not
// logged.
//
// Blocks: every operation returns at once; an empty block is absent and never called. A
// foreground client runs its blocks on its session's serial delegate queue; the error of a body
// that cannot be encoded (and of a data request to a background client) runs on the
// default-priority global queue; a background client's notifications are posted on its session's
// delegate queue. Threads: every member may be called from any thread; the client keeps no state
// besides its session. Ownership: held by std::shared_ptr (the background session holds its
// delegate weakly).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/core/Url.h"
#include "platform/core/Value.h"
#include "platform/dispatch/Mutex.h"
#include "platform/net/BackgroundSession.h"
#include "platform/net/BackgroundSessionDelegate.h"
#include "platform/net/DataTask.h"
#include "platform/net/Session.h"
#include "platform/net/UploadTask.h"
#include "platform/net/UrlRequest.h"
#include "sync/QVKBoxedRequest.h"

using QVKHTTPClientType = std::uint64_t;
inline constexpr QVKHTTPClientType QVKHTTPClientTypeForeground = 0;
inline constexpr QVKHTTPClientType QVKHTTPClientTypeBackground = 1;

using QVKParameterEncoding = std::uint64_t;
inline constexpr QVKParameterEncoding QVKParameterEncodingForm = 1;
inline constexpr QVKParameterEncoding QVKParameterEncodingJSON = 2;

inline constexpr const char* QVKHTTPErrorDomain = "HTTPErrorDomain";
inline constexpr const char* QVKHTTPErrorResponseKey = "response";
inline constexpr const char* QVKHTTPErrorDataKey = "data";
inline constexpr const char* QVKErrorKey = "error";

inline constexpr const char* QVKUploadProgressNotification = "QVKUploadProgressNotification";
inline constexpr const char* QVKUploadSucceededNotification = "QVKUploadSucceededNotification";
inline constexpr const char* QVKUploadFailedNotification = "QVKUploadFailedNotification";
inline constexpr const char* QVKBackgroundTasksDispatchedNotification =
    "QVKBackgroundTasksDispatchedNotification";

class QVKHTTPClient : public orvo::net::BackgroundSessionDelegate,
                      public std::enable_shared_from_this<QVKHTTPClient> {
public:
    using URLSession = std::variant<std::shared_ptr<orvo::net::Session>,
                                    std::shared_ptr<orvo::net::BackgroundSession>>;
    using OngoingTasksBlock =
        std::function<void(const std::vector<std::shared_ptr<orvo::net::DataTask>>& dataTasks,
                           const std::vector<std::shared_ptr<orvo::net::UploadTask>>& uploadTasks,
                           const std::vector<std::shared_ptr<orvo::net::Task>>& downloadTasks)>;

    static std::shared_ptr<QVKHTTPClient> initWithClientType(QVKHTTPClientType clientType);

    // Sends the request as it is; the core of every other request operation.
    void dataForURLRequest(orvo::net::UrlRequest request, QVKDataSuccessBlock success,
                           QVKErrorBlock error);
    void jsonForURLRequest(orvo::net::UrlRequest request, QVKJSONSuccessBlock success,
                           QVKErrorBlock error);
    void dataForURL(const orvo::Url& url, QVKDataSuccessBlock success, QVKErrorBlock error);
    void jsonForURL(const orvo::Url& url, QVKJSONSuccessBlock success, QVKErrorBlock error);
    void postToURL(const orvo::Url& url, std::optional<orvo::Value> parameters,
                   QVKParameterEncoding encoding, QVKDataSuccessBlock success, QVKErrorBlock error);
    void putToURL(const orvo::Url& url, std::optional<orvo::Value> parameters,
                  QVKParameterEncoding encoding, QVKDataSuccessBlock success, QVKErrorBlock error);
    // Parameters: a dictionary for form encoding, a JSON object or array for JSON; absent
    // parameters (or another encoding) send no body and no "Content-Type".
    void performHTTPMethod(const std::string& method, const orvo::Url& url,
                           std::optional<orvo::Value> parameters, QVKParameterEncoding encoding,
                           QVKDataSuccessBlock success, QVKErrorBlock error);
    void deleteResourceAtURL(const orvo::Url& url, QVKDataSuccessBlock success,
                             QVKErrorBlock error);

    // Starts an upload of the local file as the request's body and returns its task (null on a
    // foreground client); its results arrive only as the upload notifications.
    std::shared_ptr<orvo::net::UploadTask> beginUploadWithRequest(orvo::net::UrlRequest request,
                                                                  const orvo::Url& fileURL);
    // The session's current tasks, handed to the block on the session's delegate queue (a
    // foreground session lists none).
    void getOngoingTasks(OngoingTasksBlock completion);

    // The body for the parameters: none for absent parameters or an encoding other than 1 and 2;
    // for JSON, an error (kJsonErrorDomain) when the parameters are not a JSON object or array of
    // JSON values (data, dates and non-finite numbers are not JSON).
    static orvo::Result<std::optional<orvo::Data>> bodyDataForParameters(
        const std::optional<orvo::Value>& parameters, QVKParameterEncoding encoding);
    static std::string contentTypeForParameterEncoding(QVKParameterEncoding encoding);
    // Keys sorted case-insensitively, "k[sub]" for dictionaries, "k[]" for arrays, pairs joined
    // with "&", keys and values percent-encoded with stringByPercentEncodingForHTTP().
    static orvo::Data _formEncodedBodyForDictionary(const orvo::Dictionary& dictionary);
    // The "key=value" texts of a value under an already encoded key.
    static std::vector<std::string> _keyValuePairsForKey(const std::string& key,
                                                         const orvo::Value& value);

    URLSession session() const;
    void setSession(URLSession session);

    // Background session events (on the session's delegate queue).
    void didSendBodyData(orvo::net::BackgroundSession& session,
                         const std::shared_ptr<orvo::net::UploadTask>& task, std::int64_t bytesSent,
                         std::int64_t totalBytesSent,
                         std::int64_t totalBytesExpectedToSend) override;
    void didComplete(orvo::net::BackgroundSession& session,
                     const std::shared_ptr<orvo::net::UploadTask>& task,
                     const std::optional<orvo::Error>& error) override;
    void didFinishEvents(orvo::net::BackgroundSession& session) override;

private:
    QVKHTTPClient() = default;

    static orvo::net::SessionConfiguration configurationForType(QVKHTTPClientType clientType);
    static orvo::net::HttpHeaders appHeaders();
    std::shared_ptr<orvo::net::Session> foregroundSession() const;
    std::shared_ptr<orvo::net::BackgroundSession> backgroundSession() const;

    static void completeDataRequest(const orvo::net::UrlRequest& request, const orvo::Data& body,
                                    const std::optional<orvo::net::HttpResponse>& response,
                                    const std::optional<orvo::Error>& transportError,
                                    const QVKDataSuccessBlock& success, const QVKErrorBlock& error);
    static std::optional<orvo::Array> portalErrorsOfBody(const orvo::net::UrlRequest& request,
                                                         const orvo::Data& body,
                                                         const QVKDataSuccessBlock& success,
                                                         const QVKErrorBlock& error);
    static orvo::Error httpError(const orvo::net::HttpResponse& response, const orvo::Data& body,
                                 std::optional<orvo::Array> portalErrors);
    static void failLater(QVKErrorBlock error, orvo::Error failure);

    mutable orvo::Mutex mutex_;
    URLSession session_ ORVO_GUARDED_BY(mutex_);
};
