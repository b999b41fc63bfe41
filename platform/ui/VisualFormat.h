// orvo::constraintsWithVisualFormat: the constraints that a line of the visual format language
// describes, e.g. "H:|-20-[label(==120)]-[field(==label)]" or "V:[a]-S-[b(==H)]-|".
//
// Supported: an orientation prefix "H:" or "V:" (none means H), "|" for the superview's edge at
// either end, views "[name]" with an optional size predicate "(==n)", "(==metric)" or
// "(==otherView)" (the "==" may be left out), and connections "-n-", "-metric-", either of them
// in parentheses ("-(n)-"; metrics may be negative), "-" (the standard
// spacing: 8 between views, 20 to an edge) or none (views touching). Names are looked up in
// `views` and `metrics`. A malformed format, an unknown name, a relation other than "==", or a
// line without a view is refused with an error (domain kVisualFormatErrorDomain) naming the
// position. Pure function; main thread (it only builds constraints).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"
#include "platform/ui/LayoutConstraint.h"

namespace orvo {

inline constexpr const char* kVisualFormatErrorDomain = "OrvoVisualFormatErrorDomain";
inline constexpr double kStandardSpacing = 8;
inline constexpr double kStandardEdgeSpacing = 20;

using LayoutMetrics = std::map<std::string, double, std::less<>>;
using LayoutViews = std::map<std::string, std::shared_ptr<View>, std::less<>>;

Result<std::vector<std::shared_ptr<LayoutConstraint>>> constraintsWithVisualFormat(
    std::string_view format, const LayoutMetrics& metrics, const LayoutViews& views);

}  // namespace orvo
