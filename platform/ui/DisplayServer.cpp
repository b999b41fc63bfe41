/*
 * Joins an HTTP listener on its own thread to the app's main run loop. Each request first passes
 * the token and host check in route(). Frames and images are then read straight from the
 * DisplayScreen on the server's thread, while a posted event is queued to the main thread and the
 * server's thread waits for its outcome. start() registers the routes, binds the port and only
 * then launches the listener, followed by the script runner and the snapshot timer. The destructor
 * takes these down in an order that lets waiting requests finish before the join.
 */
#include "platform/ui/DisplayServer.h"

#include <httplib.h>
#include <sys/random.h>

#include <atomic>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "platform/core/Json.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/DisplayScreen.h"
#include "platform/ui/Font.h"

namespace orvo {

namespace {

constexpr auto kSnapshotInterval = std::chrono::milliseconds(50);
// How long a /frame request is held open while the screen does not change; the browser then gets
// the current frame.
constexpr auto kFramePatience = std::chrono::milliseconds(15000);
constexpr auto kInputPatience = std::chrono::seconds(10);
constexpr const char* kCookieName = "orvo-display";
constexpr std::size_t kMostEventBytes = 1 << 20;

Error failure(std::string what) {
    return Error{kDisplayServerErrorDomain, 1, {{kLocalizedDescriptionKey, std::move(what)}}};
}

// 128 bits from the system's random source, as hexadecimal.
std::string makeToken() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // The call may return fewer bytes than asked for, or -1 when a signal interrupts it, so
        // the loop goes on until all 16 are filled.
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        }
    }
    static const char* digits = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        // High half first: the byte 0xA7 becomes "a7", and 16 bytes make 32 characters.
        token += digits[byte >> 4];
        token += digits[byte & 15];
    }
    return token;
}

// Compares in time that depends on the length only.
bool sameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // A differing bit stays set through the OR whatever follows, so the loop needs no early
        // exit.
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

// Accepts the name only at the start of a cookie. In "x-orvo-display=1; orvo-display=ab" the first
// hit follows a '-' and is skipped, and the second gives "ab". Without the cookie the result is
// empty, which never equals the 32-character token.
std::string cookieToken(const httplib::Request& request) {
    const std::string cookies = request.get_header_value("Cookie");
    const std::string key = std::string(kCookieName) + "=";
    for (std::size_t at = cookies.find(key); at != std::string::npos;
         at = cookies.find(key, at + 1)) {
        if (at == 0 || cookies[at - 1] == ' ' || cookies[at - 1] == ';') {
            const std::size_t start = at + key.size();
            // For the last cookie find() gives npos; npos minus start is still larger than the
            // rest of the text, so substr() stops at the end.
            return cookies.substr(start, cookies.find(';', start) - start);
        }
    }
    return {};
}

// What a person reads of an error: its description when it has one.
std::string reasonOf(const Error& error) {
    auto found = error.userInfo.find(kLocalizedDescriptionKey);
    if (found != error.userInfo.end() && found->second.text()) {
        return *found->second.text();
    }
    return error.description();
}

// Binary mode keeps fonts and other files byte for byte. A file that cannot be opened gives no
// value, whereas an empty one gives an empty string.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every other name counts as HTML, so a caller with another kind of file must pass its own type to
// serveFile().
const char* contentType(const std::string& name) {
    if (name.ends_with(".js")) {
        return "text/javascript; charset=utf-8";
    }
    if (name.ends_with(".css")) {
        return "text/css; charset=utf-8";
    }
    return "text/html; charset=utf-8";
}

}  // namespace

// What the handlers, the listener thread and the server object share. The routes capture `this`
// and the thread holds a raw pointer, so a State must stay at one address and outlive the
// listener.
struct DisplayServer::State {
    Options options;
    std::string token = makeToken();
    // Stays 0 until the port is bound. It is written before the listener thread starts and not
    // changed after, so handlers read it without a lock.
    std::uint16_t port = 0;
    std::shared_ptr<DisplayScreen> screen = std::make_shared<DisplayScreen>();
    httplib::Server server;
    std::thread listener;
    std::shared_ptr<Timer> timer;

    bool admits(const httplib::Request& request) const {
        const std::string host = request.get_header_value("Host");
        const std::string portText = ":" + std::to_string(port);
        // The port is part of the match: on port 8080 "localhost:8080" passes and a bare
        // "localhost" does not.
        if (host != "127.0.0.1" + portText && host != "localhost" + portText) {
            return false;
        }
        // The first source that is not empty decides. A wrong token in the query is refused even
        // when the cookie holds the right one.
        std::string given = request.get_param_value("token");
        if (given.empty()) {
            given = request.get_header_value("X-Display-Token");
        }
        if (given.empty()) {
            given = cookieToken(request);
        }
        return sameText(given, token);
    }

    void serveFile(const std::string& path, const std::string& name, httplib::Response& response,
                   const char* type) const {
        // Read anew for each request, so a changed page file shows at the next load.
        auto text = readFile(path);
        if (!text) {
            response.status = 404;
            return;
        }
        response.set_content(*text, type ? type : contentType(name));
    }

    void route();
    void input(const httplib::Request& request, httplib::Response& response) const;
};

void DisplayServer::State::route() {
    // Address reuse for a quick restart, but never a port shared with another listener (the
    // library's default would let a second server on the same port take half of the browsers).
    server.set_socket_options([](socket_t socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // An idle browser connection is let go soon, so that stopping waits little for it.
    server.set_keep_alive_timeout(2);
    // An event is a few hundred bytes; a body above a mebibyte is refused unread (413).
    server.set_payload_max_length(kMostEventBytes);
    server.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            // Set before the check so that refusals carry these headers as well.
            response.set_header("Cache-Control", "no-store");
            response.set_header("X-Content-Type-Options", "nosniff");
            if (admits(request)) {
                // Unhandled lets the request go on to the routes below, which therefore make no
                // check of their own; Handled ends it here.
                return httplib::Server::HandlerResponse::Unhandled;
            }
            response.status = 403;
            response.set_content(
                "This device screen opens only at the address the app printed, "
                "with its token.\n",
                "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        });
    server.Get("/", [this](const httplib::Request&, httplib::Response& response) {
        // With this cookie the page's later requests pass admits() without the token in their
        // URLs. HttpOnly hides it from scripts, and SameSite=Strict keeps it off requests that
        // other sites start.
        response.set_header("Set-Cookie", std::string(kCookieName) + "=" + token +
                                              "; Path=/; HttpOnly; SameSite=Strict");
        response.set_header("X-Frame-Options", "DENY");
        serveFile(options.pageFolder + "/index.html", "index.html", response, nullptr);
    });
    // The pattern must match the whole path, so the name joined to the folder is one of these two.
    server.Get(R"(/(display\.js|display\.css))",
               [this](const httplib::Request& request, httplib::Response& response) {
                   const std::string name = request.matches[1];
                   serveFile(options.pageFolder + "/" + name, name, response, nullptr);
               });
    server.Get(R"(/fonts/(regular|bold)\.ttf)",
               [this](const httplib::Request& request, httplib::Response& response) {
                   // Only the font's file path is used. The name passed below may be empty because
                   // the type is given.
                   const Font face = request.matches[1] == "bold" ? Font::boldSystemFont(17)
                                                                  : Font::systemFont(17);
                   serveFile(face.filePath(), "", response, "font/ttf");
               });
    server.Get("/frame", [this](const httplib::Request& request, httplib::Response& response) {
        std::uint64_t after = 0;
        try {
            // Text without leading digits and numbers out of range throw. Published versions begin
            // at 1, so 0 is answered as soon as any frame exists.
            after = std::stoull(request.get_param_value("after"));
        } catch (const std::exception&) {
            after = 0;  // absent or not a number: the current frame
        }
        response.set_content(screen->waitForFrame(after, kFramePatience).text, "application/json");
    });
    // Fifteen digits at most keep the number within 64 bits, so std::stoll cannot overflow.
    server.Get(R"(/image/(\d{1,15}))",
               [this](const httplib::Request& request, httplib::Response& response) {
                   auto png = screen->imagePng(std::stoll(request.matches[1]));
                   if (!png) {
                       response.status = 404;
                       return;
                   }
                   response.set_content(*png, "image/png");
               });
    server.Post("/input", [this](const httplib::Request& request, httplib::Response& response) {
        input(request, response);
    });
}

// Runs on a server thread. Its answers are 400 for a body that is not a JSON object, 503 when the
// main thread does not respond in time, 422 with the reason when the event is refused, and 200
// otherwise.
void DisplayServer::State::input(const httplib::Request& request,
                                 httplib::Response& response) const {
    auto answer = [&response](int status, const Value& body) {
        response.status = status;
        response.set_content(Json::write(body), "application/json");
    };
    auto event = Json::parse(request.body);
    if (!event || !event->isDictionary()) {
        answer(400, Dictionary{{"ok", false}, {"error", "the event is not a JSON object"}});
        return;
    }
    // Shared between this thread and the queued block: after a timeout this function returns, and
    // a block that runs later still has a promise to set.
    auto outcome = std::make_shared<std::promise<Status>>();
    // A weak pointer, so that an event still in the queue does not keep the screen alive.
    std::weak_ptr<DisplayScreen> weak = screen;
    Queue::main()->async([weak, outcome, event = *event] {
        auto shown = weak.lock();
        // The outcome is handed over before the snapshot, so the reply does not wait for
        // refresh().
        outcome->set_value(shown ? shown->apply(event) : Status(failure("the screen is gone")));
        if (shown) {
            shown->refresh();
        }
        RunLoop::main().perform([] {});
    });
    auto future = outcome->get_future();
    if (future.wait_for(kInputPatience) != std::future_status::ready) {
        answer(503, Dictionary{{"ok", false}, {"error", "the app did not take the event in time"}});
        return;
    }
    const Status status = future.get();
    if (!status) {
        answer(422, Dictionary{{"ok", false}, {"error", reasonOf(status.error())}});
        return;
    }
    answer(200, Dictionary{{"ok", true}});
}

Result<std::unique_ptr<DisplayServer>> DisplayServer::start(Options options) {
    // Checked before anything is created, so a wrong folder fails without a port taken or a thread
    // started.
    if (!readFile(options.pageFolder + "/index.html")) {
        return failure("The device screen's page is not in " + options.pageFolder + ".");
    }
    auto state = std::make_shared<State>();
    state->options = std::move(options);
    state->route();
    const std::string host = "127.0.0.1";
    if (state->options.port == 0) {
        const int bound = state->server.bind_to_any_port(host);
        // Both branches leave the port at 0 on failure, which the single test below relies on.
        state->port = bound > 0 ? static_cast<std::uint16_t>(bound) : 0;
    } else if (state->server.bind_to_port(host, state->options.port)) {
        state->port = state->options.port;
    }
    if (state->port == 0) {
        return failure("The device screen cannot listen on " + host + " port " +
                       std::to_string(state->options.port) + ".");
    }
    // The socket is bound already, so the port is known here and the thread only has to accept
    // connections. No failure path follows, and the destructor joins the thread.
    state->listener = std::thread([raw = state.get()] { raw->server.listen_after_bind(); });
    std::weak_ptr<DisplayScreen> weak = state->screen;
    WebView::setScriptRunner(
        [weak](WebView& webView, const std::string& script, WebView::ScriptCompletion done) {
            if (auto screen = weak.lock()) {
                screen->runScript(webView, script, std::move(done));
            }
        });
    state->timer = Timer::make(kSnapshotInterval, true, [weak](Timer&) {
        if (auto screen = weak.lock()) {
            screen->refresh();
        }
    });
    RunLoop::main().addTimer(state->timer, RunLoop::kCommonModes);
    // Publishes a first frame at once, so that the browser's first request need not wait for the
    // timer.
    state->screen->refresh();
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<DisplayServer>(new DisplayServer(std::move(state)));
}

DisplayServer::DisplayServer(std::shared_ptr<State> state) : state_(std::move(state)) {}

// The timer and the script runner go first, so neither calls the screen again. Stopping the screen
// wakes requests waiting for a frame, which could otherwise hold their threads for up to 15 s.
// Stopping the server ends the listening call, and the join must come before the state is released
// because the thread uses it through a raw pointer.
DisplayServer::~DisplayServer() {
    state_->timer->invalidate();
    WebView::setScriptRunner(nullptr);
    state_->screen->stop();
    state_->server.stop();
    state_->listener.join();
}

std::uint16_t DisplayServer::port() const {
    return state_->port;
}

// The reference points into the state and is valid only as long as the server lives.
const std::string& DisplayServer::token() const {
    return state_->token;
}

// Opening this address passes the check through the query and sets the cookie for what follows.
std::string DisplayServer::address() const {
    return "http://127.0.0.1:" + std::to_string(state_->port) + "/?token=" + state_->token;
}

void DisplayServer::refresh() {
    state_->screen->refresh();
}

}  // namespace orvo
