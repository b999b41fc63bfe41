/*
 * Builds shared request descriptions, either from ready body bytes or from a value that is first
 * written out as an XML property list. The second form converts before it creates anything and
 * then hands over to the first, so a failed conversion leaves no half-built object.
 */
#include "sso/core/HXFHTTPMethod.h"

#include "platform/core/PropertyList.h"

std::shared_ptr<HXFHTTPMethod> HXFHTTPMethod::methodWithName(std::string name,
                                                             std::optional<HXFHeaderFields> fields,
                                                             std::optional<orvo::Data> body) {
    return std::make_shared<HXFHTTPMethod>(std::move(name), std::move(fields), std::move(body));
}

std::shared_ptr<HXFHTTPMethod> HXFHTTPMethod::methodWithName(std::string name,
                                                             std::optional<HXFHeaderFields> fields,
                                                             const orvo::Value& bodyPropertyList,
                                                             orvo::Error* error) {
    auto body = orvo::PropertyList::write(bodyPropertyList, orvo::PropertyList::Format::Xml);
    if (!body) {
        if (error) {
            // The writer's own domain and code are not passed on. Its description is, or an empty
            // string when it gave none, so the description key is present either way.
            const orvo::Error& writerError = body.error();
            const auto text = writerError.userInfo.find(orvo::kLocalizedDescriptionKey);
            *error = orvo::Error{
                kHXFCocoaErrorDomain,
                kHXFPropertyListWriteError,
                {{orvo::kLocalizedDescriptionKey,
                  text != writerError.userInfo.end() ? text->second : orvo::Value("")}}};
        }
        return nullptr;
    }
    return methodWithName(std::move(name), std::move(fields), std::move(body).value());
}
