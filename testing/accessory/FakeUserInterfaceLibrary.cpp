// A stand-in for the user-interface library in tests: it exports only the application's
// did-enter-background notification name, under the symbol that the accessory browser looks up.
extern "C" __attribute__((visibility("default")))
const char* const OrvoApplicationDidEnterBackgroundNotification =
    "ApplicationDidEnterBackgroundNotification";
