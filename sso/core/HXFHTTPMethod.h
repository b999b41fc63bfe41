// HXFHTTPMethod: what the single-sign-on library's request layer sends: a verb, the complete
// set of header fields and a body. Properties are read and written whole under a lock, so a
// method may be read on one thread while another sets it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/core/Error.h"
#include "platform/core/Value.h"
#include "sso/core/AtomicProperty.h"

inline constexpr const char* kHXFHTTPMethodNameGET = "GET";
inline constexpr const char* kHXFHTTPMethodNamePOST = "POST";
inline constexpr const char* kHXFCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr int kHXFPropertyListWriteError = 3851;

using HXFHeaderFields = std::map<std::string, std::string, std::less<>>;

class HXFHTTPMethod {
public:
    HXFHTTPMethod() : name_(std::string(kHXFHTTPMethodNamePOST)) {}
    HXFHTTPMethod(std::string name, std::optional<HXFHeaderFields> headerFields,
                  std::optional<orvo::Data> body)
        : name_(std::move(name)), headerFields_(std::move(headerFields)), body_(std::move(body)) {}

    static std::shared_ptr<HXFHTTPMethod> method() { return std::make_shared<HXFHTTPMethod>(); }
    static std::shared_ptr<HXFHTTPMethod> methodWithName(std::string name,
                                                         std::optional<HXFHeaderFields> fields,
                                                         std::optional<orvo::Data> body);
    // The body is the object as an XML property list; none when it cannot be written, with the
    // error (domain kHXFCocoaErrorDomain, code 3851) in *error when given.
    static std::shared_ptr<HXFHTTPMethod> methodWithName(std::string name,
                                                         std::optional<HXFHeaderFields> fields,
                                                         const orvo::Value& bodyPropertyList,
                                                         orvo::Error* error);

    std::string name() const { return name_.get(); }
    void setName(std::string name) { name_.set(std::move(name)); }
    std::optional<HXFHeaderFields> headerFields() const { return headerFields_.get(); }
    void setHeaderFields(std::optional<HXFHeaderFields> fields) {
        headerFields_.set(std::move(fields));
    }
    std::optional<orvo::Data> body() const { return body_.get(); }
    void setBody(std::optional<orvo::Data> body) { body_.set(std::move(body)); }

private:
    passvane::AtomicProperty<std::string> name_;
    passvane::AtomicProperty<std::optional<HXFHeaderFields>> headerFields_;
    passvane::AtomicProperty<std::optional<orvo::Data>> body_;
};
