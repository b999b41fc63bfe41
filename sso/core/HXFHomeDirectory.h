// The user's home directory, tilde expansion and the process-wide home-directory access switch.
//
// Homes come from the device's account database (orvo::UserAccounts): the current user is the
// device's "mobile" user, whose home lies under the device root. While home-directory access is
// off (it starts on) the library reads neither the preference store nor "~" paths.
//
// Any thread; the switch is one atomic flag.
#pragma once

#include <optional>
#include <string>

#include "platform/core/Url.h"
#include "sso/core/HXFTypes.h"

bool HXFGetHomedirAccess();
void HXFSetHomedirAccess(bool access);

// The named user's home, or the current user's for none, as a directory URL ("file://.../");
// none when the user has no account or no home. A name that is not UTF-8 is logged at ERROR
// kind and gives none.
std::optional<orvo::Url> HXFCopyHomeDirectoryURLForUser(HXFText userName);

// A leading "~" becomes the current user's home path ("~name" is not a user's home); other paths
// come back unchanged; none gives none.
std::optional<std::string> HXFStringCreateCopyExpandingTildeInPath(HXFText path);
