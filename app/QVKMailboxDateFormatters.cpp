/*
 * Function-local statics build each formatter once, on its first call, and the returned references
 * stay valid until program exit, so callers need no copies.
 */
#include "app/QVKMailboxDateFormatters.h"

const orvo::DateFormatter& QVKMailboxShortDateFormatter() {
    static const orvo::DateFormatter formatter(orvo::DateFormatter::Style::Short,
                                               orvo::DateFormatter::Style::None);
    return formatter;
}

const orvo::DateFormatter& QVKMailboxLongDateFormatter() {
    static const orvo::DateFormatter formatter(orvo::DateFormatter::Style::Long,
                                               orvo::DateFormatter::Style::None);
    return formatter;
}
