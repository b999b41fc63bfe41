// HXFHTTPMethodInvocationInternal: the mutable state of one HXFHTTPMethodInvocation: its two
// recursive locks, the run loops recorded per mode, the connection, whether the request ended,
// and the body received so far for the current response. Each field is read and written whole
// under its own lock (passvane::AtomicProperty).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Value.h"
#include "platform/dispatch/RecursiveMutex.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/UrlConnection.h"
#include "sso/core/AtomicProperty.h"

class HXFHTTPMethodInvocationInternal {
public:
    using RunLoops = std::map<std::string, orvo::RunLoop*, std::less<>>;

    orvo::RecursiveMutex& invocationGuard() ORVO_RETURN_CAPABILITY(invocationGuard_) {
        return invocationGuard_;
    }
    orvo::RecursiveMutex& schedulingGuard() ORVO_RETURN_CAPABILITY(schedulingGuard_) {
        return schedulingGuard_;
    }

    RunLoops runLoops() const { return runLoops_.get(); }
    void setRunLoops(RunLoops loops) { runLoops_.set(std::move(loops)); }
    std::shared_ptr<orvo::net::UrlConnection> connection() const { return connection_.get(); }
    void setConnection(std::shared_ptr<orvo::net::UrlConnection> c) {
        connection_.set(std::move(c));
    }
    bool isFinished() const { return isFinished_.get(); }
    void setIsFinished(bool finished) { isFinished_.set(finished); }
    std::optional<orvo::Data> receivedDataAccumulator() const {
        return receivedDataAccumulator_.get();
    }
    void setReceivedDataAccumulator(std::optional<orvo::Data> data) {
        receivedDataAccumulator_.set(std::move(data));
    }

private:
    // Each serialises its calls of the invocation; neither guards a field here.
    orvo::RecursiveMutex invocationGuard_;
    orvo::RecursiveMutex schedulingGuard_;
    passvane::AtomicProperty<RunLoops> runLoops_;
    passvane::AtomicProperty<std::shared_ptr<orvo::net::UrlConnection>> connection_;
    passvane::AtomicProperty<bool> isFinished_;
    passvane::AtomicProperty<std::optional<orvo::Data>> receivedDataAccumulator_;
};
