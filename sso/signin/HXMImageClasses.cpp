/*
 * Turns the list of image names into a lookup table from class name to a function that copies out
 * that image's bytes. Bytes are copied only when a lookup succeeds.
 */
#include "sso/signin/HXMImageClasses.h"

#include <map>
#include <string>

namespace {

using DataFunction = orvo::Data (*)();

// Built on first call and never freed, so references to it stay valid until the process ends.
const std::map<std::string, DataFunction, std::less<>>& imageClasses() {
#define HXM_IMAGE_CLASS_ENTRY(name) {"HXM_" #name "_PNG", [] { return HXM_##name##_PNG().data(); }},
    static const auto* classes = new std::map<std::string, DataFunction, std::less<>>{
        HXM_IMAGE_NAMES(HXM_IMAGE_CLASS_ENTRY)};
#undef HXM_IMAGE_CLASS_ENTRY
    return *classes;
}

}  // namespace

std::optional<orvo::Data> HXMImageDataForClassName(std::string_view className) {
    const auto& classes = imageClasses();
    const auto it = classes.find(className);
    if (it == classes.end()) {
        return std::nullopt;
    }
    return it->second();
}
