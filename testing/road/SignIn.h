// The road's sign-in: the library's custom sign-in dialog on a headless screen, the participant's
// name and password typed into it as a person would, and the single-sign-on flow run on the main
// run loop until it answers. Kept apart from the data manager's headers (the screen types and the
// model's types do not meet in one file).
#pragma once

#include <optional>
#include <string>

namespace road {

struct SignInOutcome {
    std::optional<std::string> ticket;  // the service ticket ("HXMTKN…")
    std::string userName;
    std::string error;  // empty on success
};

// Configures the realm's built-in server certificate, then signs in. Call on the main thread.
SignInOutcome signInThroughDialog(const std::string& realm, const std::string& certificateBase64,
                                  const std::string& name, const std::string& password);

}  // namespace road
