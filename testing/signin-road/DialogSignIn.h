// DialogSignIn: a sign-in through the library's custom dialog, typed through the test drivers,
// for suites that cannot see the screen types (the data manager's headers and the screens'
// headers do not meet in one file). The screen (a key window) lives as long as the object.
#pragma once

#include <memory>
#include <optional>
#include <string>

class DialogSignIn {
public:
    struct Outcome {
        std::optional<std::string> ticket;
        std::optional<std::string> userName;
        std::string error;  // the error's description, empty on success
    };

    DialogSignIn();
    ~DialogSignIn();
    DialogSignIn(const DialogSignIn&) = delete;
    DialogSignIn& operator=(const DialogSignIn&) = delete;

    // Signs in to the realm with the name and password typed into the dialog; waits (running the
    // main run loop) for the result.
    Outcome signIn(const std::string& realm, const std::u16string& name,
                   const std::u16string& password);

private:
    struct Screen;
    std::unique_ptr<Screen> screen_;
};
