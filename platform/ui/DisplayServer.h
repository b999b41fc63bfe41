// orvo::DisplayServer: the device screen. An HTTP server inside the app's process, on 127.0.0.1
// only, that serves the page a browser draws the screen with and streams the key window's tree to
// it (DisplayTree), and takes back what the person does there (DisplayInput).
//
// Every request needs the run's token, made fresh from the system's random source at start and
// printed in address(): in the query ("?token=..."), in the header "X-Display-Token" or in the
// cookie that the page's address sets. A request without it, or whose Host header names another
// host than the loopback address and port (a page of another site reaching us by a name of its
// own), is refused with 403 and touches nothing.
//
//   GET  /                 the page (index.html of the page folder)
//   GET  /<file>           display.js, display.css of the page folder
//   GET  /fonts/regular.ttf, /fonts/bold.ttf   the faces the text measurer uses (Font.h)
//   GET  /frame?after=N    the screen as JSON once its version is above N (waits up to 15 s,
//                          then answers the current one): {"version": V, "display": {...}}
//   GET  /image/<id>       an image of the screen as PNG
//   POST /input            one event (DisplayInput.h) as JSON, at most 1 MiB; {"ok": true} or
//                          422 and {"ok": false, "error": "..."} (400: not a JSON object)
// Web views' scripts (WebView::evaluateJavaScript) go to the browser with the frame and their
// results come back as the event {"type": "scriptResult", "ticket": T, "value": V} or
// {..., "error": "..."}; a script that no browser answers within 10 s fails.
//
// Threads: make, refresh and destroy on the main thread. The server answers on its own threads;
// input and snapshots run on the main queue, which a main run loop must run (a 50 ms timer in the
// common modes takes a snapshot; refresh() takes one at once). Destruction stops the server and
// waits for its threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Result.h"

namespace orvo {

inline constexpr const char* kDisplayServerErrorDomain = "OrvoDisplayServerErrorDomain";

class DisplayServer {
public:
    struct Options {
        std::uint16_t port = 0;  // 0: any free port
        std::string pageFolder;  // holds index.html, display.js, display.css
    };

    // Listens on 127.0.0.1; an error when the port cannot be had or the page folder has no page.
    static Result<std::unique_ptr<DisplayServer>> start(Options options);
    ~DisplayServer();
    DisplayServer(const DisplayServer&) = delete;
    DisplayServer& operator=(const DisplayServer&) = delete;

    std::uint16_t port() const;
    const std::string& token() const;
    // "http://127.0.0.1:<port>/?token=<token>"
    std::string address() const;

    // A snapshot now; a new version when the screen changed.
    void refresh();

private:
    struct State;
    explicit DisplayServer(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};

}  // namespace orvo
