// The device screen's server as a browser meets it: plain HTTP requests over a socket to
// 127.0.0.1, the token and the host checked on every request, frames that follow the screen,
// and events that reach the app's views through the person's paths.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>

#include "platform/core/Json.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/DisplayServer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"
#include "platform/ui/tests/UiTestFixture.h"

namespace orvo {
namespace {

// A status of 0 means that no valid answer came: the connection failed or the reply could not be
// parsed.
struct Reply {
    int status = 0;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
};

// Takes the address in network byte order, as sockaddr_in stores it, so callers convert a constant
// with htonl() first. Returns -1 if the connection is refused; otherwise the caller owns the
// descriptor and closes it.
int connectTo(in_addr_t address, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

Reply parse(const std::string& raw) {
    Reply reply;
    const auto end = raw.find("\r\n\r\n");
    // Both the blank line after the headers and a status line are required; a reply cut off before
    // the blank line comes back with status 0.
    if (end == std::string::npos || std::sscanf(raw.c_str(), "HTTP/1.1 %d", &reply.status) != 1) {
        return reply;
    }
    // For "HTTP/1.1 200 OK", "A: b", a blank line and "hi", `at` starts at 17 and `end` is 21. The
    // one header is read, `at` becomes 23, which is past `end`, and the loop stops; the body
    // starts at 25.
    std::size_t at = raw.find("\r\n") + 2;
    while (at < end) {
        const auto next = raw.find("\r\n", at);
        const std::string line = raw.substr(at, next - at);
        std::string name = line.substr(0, line.find(':'));
        for (auto& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // Skips the colon and the one space after it, so the value starts at its first character.
        reply.headers[name] = line.substr(line.find(':') + 2);
        at = next + 2;
    }
    reply.body = raw.substr(end + 4);
    return reply;
}

// One request on its own connection, as a browser sends it (Host names the loopback address).
Reply request(std::uint16_t port, const std::string& method, const std::string& target,
              std::map<std::string, std::string> headers = {}, const std::string& body = {}) {
    const int fd = connectTo(htonl(INADDR_LOOPBACK), port);
    if (fd < 0) {
        return {};
    }
    // Adds the Host only if the caller gave none, which lets a test send a wrong one.
    headers.try_emplace("Host", "127.0.0.1:" + std::to_string(port));
    std::string text = method + " " + target + " HTTP/1.1\r\nConnection: close\r\n";
    for (const auto& [name, value] : headers) {
        text += name + ": " + value + "\r\n";
    }
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL);  // a refused body may close early
    std::string raw;
    char buffer[4096];
    // Reads until the server closes the connection, as "Connection: close" asks it to; the reply's
    // own length is not looked at. A read error ends the loop too, and what has arrived so far is
    // parsed.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        raw.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return parse(raw);
}

// Starts a real server for each test, with a small page folder of its own, on top of the window
// and screen of UiTest.
class DisplayServerTest : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "index.html") << "<!doctype html><title>screen</title>";
        std::ofstream(folder_ / "display.js") << "// page";
        // Port 0 lets the system pick a free port, so tests do not collide; port() tells which one
        // it was.
        auto started = DisplayServer::start({0, folder_.string()});
        ASSERT_TRUE(started.ok());
        server_ = std::move(*started);
    }
    void TearDown() override {
        // The server goes first, while the folder it serves and the screen it shows still exist.
        server_.reset();
        std::filesystem::remove_all(folder_);
        UiTest::TearDown();
    }

    std::uint16_t port() const { return server_->port(); }
    std::map<std::string, std::string> withToken() const {
        return {{"X-Display-Token", server_->token()}};
    }

    // A request from another thread while the main run loop runs, as in the app.
    Reply whileRunning(const std::string& method, const std::string& target,
                       const std::string& body = {}) {
        // The request blocks its thread until the answer is there, so it gets a thread of its own
        // and leaves this one free to run the main loop. The arguments are captured by copy for
        // that thread.
        auto reply = std::async(std::launch::async, [=, this] {
            return request(port(), method, target, withToken(), body);
        });
        // Asks the future without waiting, so each check returns at once and the loop keeps
        // turning; after 20 seconds the test records a failure.
        EXPECT_TRUE(runMainUntil(
            [&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            std::chrono::seconds(20)));
        return reply.get();
    }
    Reply send(const Value& event) { return whileRunning("POST", "/input", Json::write(event)); }

    // Called on the main thread, this blocks it with no run loop turning, so the server has to
    // answer frames without the main thread's help. A body that is not JSON gives a default Value.
    // `after` is the version the caller already has.
    Value frame(std::uint64_t after = 0) {
        return Json::parse(
                   request(port(), "GET", "/frame?after=" + std::to_string(after), withToken())
                       .body)
            .valueOr(Value());
    }
    // The identifier the current frame gives the first view of the class.
    std::int64_t idOf(const std::string& cls) {
        // Takes up views added since the last frame; without it the new view might have no
        // identifier yet.
        server_->refresh();
        const Value current = frame();
        // A std::function and not a plain lambda, because the search calls itself by name. It goes
        // depth first, a node before its children, so with two views of one class the earlier one
        // in the tree wins.
        std::function<std::int64_t(const Value&)> find = [&](const Value& node) -> std::int64_t {
            if (node.find("cls") && *node.find("cls")->text() == cls) {
                return node.find("id")->asInteger().value_or(0);
            }
            if (const auto* children = node.find("children")) {
                for (const auto& child : *children->array()) {
                    // 0 stands for "not found" and is false here, so the search goes on with the
                    // next child.
                    if (auto id = find(child)) {
                        return id;
                    }
                }
            }
            return 0;
        };
        return find(*current.find("display")->find("tree"));
    }

    // The process id keeps the folders of test processes that run at the same time apart.
    std::filesystem::path folder_ =
        std::filesystem::temp_directory_path() / ("display-page-" + std::to_string(::getpid()));
    std::unique_ptr<DisplayServer> server_;
};

TEST_F(DisplayServerTest, EveryRequestNeedsTheTokenAndTheLoopbackHost) {
    const std::string token = server_->token();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(server_->address(),
              "http://127.0.0.1:" + std::to_string(port()) + "/?token=" + token);
    // As long as the real token but different in the first character: a token starting with 'a'
    // gives all 'b', any other gives all 'a'. So the refusal comes from the content and not from
    // the length.
    const std::string wrong(token.size(), token[0] == 'a' ? 'b' : 'a');
    struct Case {
        std::string target;
        std::map<std::string, std::string> headers;
        int status;
    };
    const std::string here = "127.0.0.1:" + std::to_string(port());
    // The token may come in the query, in a header or in a cookie, and each way is tried with a
    // wrong one as well. The 31 characters are a true prefix, one short of the whole. With the
    // right token, a foreign host name or another port in Host is still refused. The last row
    // shows that 404 is reserved for those who passed the check.
    Case cases[] = {
        {"/", {}, 403},
        {"/?token=" + wrong, {}, 403},
        {"/?token=" + token.substr(0, 31), {}, 403},
        {"/frame", {{"X-Display-Token", wrong}}, 403},
        {"/display.js", {{"Cookie", "orvo-display=" + wrong}}, 403},
        {"/?token=" + token, {{"Host", "screen.example:" + std::to_string(port())}}, 403},
        {"/?token=" + token, {{"Host", "127.0.0.1:1"}}, 403},
        {"/?token=" + token, {}, 200},
        {"/display.js", {{"Cookie", "theme=dark; orvo-display=" + token}}, 200},
        {"/frame", {{"X-Display-Token", token}}, 200},
        {"/fonts/bold.ttf", {{"X-Display-Token", token}}, 200},
        {"/image/999", {{"X-Display-Token", token}}, 404},
    };
    for (auto& c : cases) {
        const Reply reply = request(port(), "GET", c.target, c.headers);
        EXPECT_EQ(reply.status, c.status) << c.target;
        // A refusal must not carry the page along in its body.
        if (c.status == 403) {
            EXPECT_EQ(reply.body.find("<!doctype"), std::string::npos) << c.target;
        }
    }
    Reply page = request(port(), "GET", "/?token=" + token);
    EXPECT_EQ(page.body, "<!doctype html><title>screen</title>");
    EXPECT_EQ(page.headers["set-cookie"],
              "orvo-display=" + token + "; Path=/; HttpOnly; SameSite=Strict");
    // The same request with a token would be an input event; here the empty headers must stop it
    // before that.
    EXPECT_EQ(request(port(), "POST", "/input", {}, R"({"type":"return"})").status, 403);
    // The length is given because the signature begins with a zero byte; built from the literal
    // alone, the string would be empty and would match any four bytes wrongly or not at all.
    EXPECT_EQ(request(port(), "GET", "/fonts/regular.ttf", withToken()).body.substr(0, 4),
              std::string("\0\1\0\0", 4));  // a TrueType file
}

TEST_F(DisplayServerTest, ListensOnTheLoopbackAddressOnly) {
    // The kernel's table of listening sockets: ours is bound to 127.0.0.1 and nothing else.
    std::ifstream table("/proc/net/tcp");
    char wanted[16];
    // The table writes ports as four hexadecimal digits after a colon: port 8080 appears as
    // ":1F90".
    std::snprintf(wanted, sizeof wanted, ":%04X", port());
    std::string line;
    std::vector<std::string> bound;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // State 0A is a listening socket, which leaves out the connections of earlier requests on
        // the same port.
        if (state == "0A" && local.ends_with(wanted)) {
            bound.push_back(local.substr(0, 8));
        }
    }
    EXPECT_EQ(bound, std::vector<std::string>{"0100007F"});
    // And the machine's other addresses do not answer on the port.
    ifaddrs* addresses = nullptr;
    ASSERT_EQ(::getifaddrs(&addresses), 0);
    for (auto* a = addresses; a; a = a->ifa_next) {
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET) {
            const auto address = reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
            // The top byte in host order is the first number of the address; 127 is the loopback
            // network, where the server is meant to answer.
            if ((ntohl(address) >> 24) != 127) {
                EXPECT_EQ(connectTo(address, port()), -1) << a->ifa_name;
            }
        }
    }
    ::freeifaddrs(addresses);
    // The fixture's own server holds this port, so a second start on it must fail and not share
    // it.
    EXPECT_FALSE(DisplayServer::start({port(), folder_.string()}).ok()) << "the port is taken";
    EXPECT_FALSE(DisplayServer::start({0, (folder_ / "nowhere").string()}).ok());
}

TEST_F(DisplayServerTest, FramesFollowTheScreenAndAWaitingRequestIsAnsweredByTheChange) {
    auto label = std::make_shared<Label>(Rect::make(10, 30, 200, 21));
    label->setText(u"Orvo Beta");
    label->setTextColor(Color{1, 0, 0, 1});
    host().addSubview(label);
    server_->refresh();
    const Value first = frame();
    // The version is what the client sends back as `after`, so it has to stay the same while the
    // picture does.
    const std::uint64_t version = first.find("version")->unsignedValue().value_or(0);
    const std::string text = Json::write(first);
    EXPECT_NE(text.find(R"("text":"Orvo Beta")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("color":[1.0,0.0,0.0,1.0])"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("screen":[320.0,480.0])"), std::string::npos) << text;
    // A refresh without a change must not raise the version, or a waiting browser would be woken
    // for nothing.
    server_->refresh();
    EXPECT_EQ(frame().find("version")->unsignedValue(), version) << "nothing changed";

    // Asks for something newer than the frame in hand, so the server holds the request open. It
    // runs on its own thread, because the change that answers it is made on this one.
    auto waiting = std::async(std::launch::async, [&] { return frame(version); });
    // The timeout is the expected result: after 300 milliseconds there must still be no answer.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    label->setText(u"Announcements");
    server_->refresh();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const Value next = waiting.get();
    // Exactly one step, though there were refreshes in between that changed nothing.
    EXPECT_EQ(next.find("version")->unsignedValue(), version + 1);
    EXPECT_NE(Json::write(next).find(R"("text":"Announcements")"), std::string::npos);
}

// Counts how often the return key reaches the field's delegate.
class ReturnCounter : public TextFieldDelegate {
public:
    bool textFieldShouldReturn(TextField&) override {
        ++returns;
        return true;
    }
    int returns = 0;
};

TEST_F(DisplayServerTest, TapsTypingAndReturnReachTheApp) {
    int taps = 0;
    auto button = std::make_shared<Button>(Rect::make(10, 40, 100, 44));
    button->addTarget(this, "tapped", kTouchUpInside, [&taps](Control&) { ++taps; });
    auto field = std::make_shared<TextField>(Rect::make(10, 100, 200, 31));
    field->setSecureTextEntry(true);
    auto delegate = std::make_shared<ReturnCounter>();
    field->setDelegate(delegate);
    host().addSubview(button);
    host().addSubview(field);

    EXPECT_EQ(send(Dictionary{{"type", "tap"}, {"id", idOf("Button")}}).status, 200);
    EXPECT_EQ(taps, 1);
    // Typing has no target of its own and goes to the first responder, so it is refused until the
    // tap below gives the field the focus.
    EXPECT_EQ(send(Dictionary{{"type", "text"}, {"text", "x"}}).status, 422) << "no focus yet";
    EXPECT_EQ(send(Dictionary{{"type", "tap"}, {"id", idOf("TextField")}}).status, 200);
    EXPECT_TRUE(field->isFirstResponder());
    // Each key is an event of its own. The fifth is U+1F511: four bytes in UTF-8 and two units in
    // UTF-16.
    for (const char* key : {"s", "e", "c", "r", "\xF0\x9F\x94\x91", "t"}) {
        EXPECT_EQ(send(Dictionary{{"type", "text"}, {"text", key}}).status, 200);
    }
    EXPECT_EQ(field->text(), u"secr\U0001F511t");
    // The text has 7 UTF-16 units. The first delete takes the "t" and leaves 6; the second takes
    // both units of the key symbol and leaves 4. Deleting by unit would leave half a pair behind.
    EXPECT_EQ(send(Dictionary{{"type", "deleteBackward"}}).status, 200);
    EXPECT_EQ(send(Dictionary{{"type", "deleteBackward"}}).status, 200);
    EXPECT_EQ(field->text(), u"secr") << "the key is one character";
    // The secure field's text never leaves the process: the frame shows bullets.
    server_->refresh();
    const std::string shown = Json::write(frame());
    EXPECT_EQ(shown.find("secr"), std::string::npos);
    EXPECT_NE(shown.find(R"("text":"••••")"), std::string::npos) << shown;
    // The comma belongs to the search text, so that a caret of 40 would not match.
    EXPECT_NE(shown.find(R"("caret":4,)"), std::string::npos) << "after the fourth bullet";
    EXPECT_EQ(send(Dictionary{{"type", "return"}}).status, 200);
    EXPECT_EQ(delegate->returns, 1);

    // A disabled button answers 422 with the reason in the body, and the count of taps stays at 1.
    button->setEnabled(false);
    const Reply refused = send(Dictionary{{"type", "tap"}, {"id", idOf("Button")}});
    EXPECT_EQ(refused.status, 422);
    EXPECT_NE(refused.body.find("disabled"), std::string::npos) << refused.body;
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(send(Dictionary{{"type", "tap"}, {"id", 987654}}).status, 422);
    EXPECT_EQ(send(Dictionary{{"type", "launch"}}).status, 422);
    // 400 is for a body that is not JSON, while 422 above is for an event that was read but cannot
    // be carried out.
    EXPECT_EQ(whileRunning("POST", "/input", "{not json").status, 400);
    // 2 << 20 is 2,097,152 bytes, sent to be refused for its size before its content matters.
    EXPECT_EQ(whileRunning("POST", "/input", std::string(2 << 20, ' ')).status, 413);
}

TEST_F(DisplayServerTest, TheBackButtonAndRotationGoThroughTheScreens) {
    auto navigation = std::make_shared<NavigationController>();
    auto first = std::make_shared<ViewController>();
    first->navigationItem().setTitle(u"Projects");
    auto second = std::make_shared<ViewController>();
    // The title of the first screen becomes the label of the back button that the second one
    // shows.
    navigation->setViewControllers({first, second});
    window().setRootViewController(navigation);
    server_->refresh();
    const std::string shown = Json::write(frame());
    const auto at = shown.find(R"("navigationBar":{"back":"Projects","navigation":)");
    ASSERT_NE(at, std::string::npos) << shown;
    // The matched text holds three colons, at offsets 15, 23 and 47. Starting at offset 40 skips
    // the first two, so the number read is the one after "navigation".
    const std::int64_t stack = std::stoll(shown.substr(shown.find(':', at + 40) + 1));
    EXPECT_EQ(send(Dictionary{{"type", "back"}, {"navigation", stack}}).status, 200);
    EXPECT_EQ(navigation->topViewController(), first);
    // Only the first screen is left, so the same event now has nothing to go back to.
    EXPECT_EQ(send(Dictionary{{"type", "back"}, {"navigation", stack}}).status, 422);

    // One event has to move four things together: the device's orientation, the screen's bounds,
    // the window's bounds and the status bar.
    EXPECT_EQ(send(Dictionary{{"type", "rotate"}, {"orientation", "landscapeLeft"}}).status, 200);
    EXPECT_EQ(Device::current().orientation(), Orientation::landscapeLeft);
    EXPECT_EQ(Screen::main().bounds().size, (Size{480, 320}));
    EXPECT_EQ(window().bounds().size, (Size{480, 320}));
    EXPECT_EQ(Application::shared().statusBarOrientation(), Orientation::landscapeLeft);
    EXPECT_EQ(send(Dictionary{{"type", "rotate"}, {"orientation", "sideways"}}).status, 422);

    // A screen that allows portrait only keeps the interface upright while the device turns.
    class Upright : public ViewController {
    public:
        // A mask with one bit per orientation; only bit 1 is set, so the value is 2.
        unsigned supportedInterfaceOrientations() const override { return 1u << 1; }
    };
    // Back to portrait before the new screen is installed, so that the next rotation starts from
    // bounds of 320 by 480.
    EXPECT_EQ(send(Dictionary{{"type", "rotate"}, {"orientation", "portrait"}}).status, 200);
    window().setRootViewController(std::make_shared<Upright>());
    EXPECT_EQ(send(Dictionary{{"type", "rotate"}, {"orientation", "landscapeRight"}}).status, 200);
    // The device reports the turn, but the screen's bounds and the status bar stay as they were.
    EXPECT_EQ(Device::current().orientation(), Orientation::landscapeRight);
    EXPECT_EQ(Screen::main().bounds().size, (Size{320, 480}));
    EXPECT_EQ(Application::shared().statusBarOrientation(), Orientation::portrait);
}

TEST_F(DisplayServerTest, WebPagesReportTheirHeightAndRunTheAppsScriptsInTheBrowser) {
    auto web = WebView::make(Rect::make(0, 20, 320, 200));
    host().addSubview(web);
    web->loadHTMLString("<p>Terms</p>", std::nullopt);
    // Lets the queued finishLoad() run first. It sets a content size measured from the text, and
    // would overwrite the browser's 1234 if it came later.
    settle();
    const std::int64_t id = idOf("WebView");
    EXPECT_NE(Json::write(frame()).find(R"("html":"<p>Terms</p>")"), std::string::npos);
    EXPECT_EQ(
        send(Dictionary{{"type", "webContentSize"}, {"id", id}, {"width", 320}, {"height", 1234}})
            .status,
        200);
    // The size reported by the browser replaces the estimate made from the text.
    EXPECT_EQ(web->scrollView()->contentSize(), (Size{320, 1234}));

    // Empty means that no answer has come; an answer may itself be a value or an error, so the two
    // need separate levels.
    std::optional<Result<Value>> answered;
    web->evaluateJavaScript("document.title", [&](const Result<Value>& r) { answered = r; });
    server_->refresh();
    // The script travels to the browser inside the frame, with a ticket that the result must name
    // and the identifier of the web view it belongs to.
    const std::string shown = Json::write(frame());
    const auto at = shown.find(R"("scripts":[{"source":"document.title","ticket":)");
    ASSERT_NE(at, std::string::npos) << shown;
    // Eight characters lead from the start of "ticket" to its number: the six letters, the closing
    // quote and the colon.
    const std::int64_t ticket = std::stoll(shown.substr(shown.find("ticket", at) + 8));
    EXPECT_NE(shown.find("\"view\":" + std::to_string(id), at), std::string::npos);
    EXPECT_EQ(
        send(Dictionary{{"type", "scriptResult"}, {"ticket", ticket}, {"value", "Terms"}}).status,
        200);
    ASSERT_TRUE(answered.has_value());
    ASSERT_TRUE(answered->ok());
    EXPECT_EQ(answered->value(), Value("Terms"));

    // A script that no browser answers fails once its time is up.
    answered.reset();
    web->evaluateJavaScript("1 + 1", [&](const Result<Value>& r) { answered = r; });
    // Eleven seconds are longer than the server waits for a browser, so the completion gets an
    // error instead of staying open for ever.
    advance(std::chrono::seconds(11));
    server_->refresh();
    ASSERT_TRUE(answered.has_value());
    EXPECT_FALSE(answered->ok());
}

TEST_F(DisplayServerTest, APresentedScreenHidesTheOneBelowAndShowsTheButtonsOfItsItem) {
    auto below = std::make_shared<Label>(Rect::make(10, 30, 200, 21));
    below->setText(u"Tolvane ID");
    host().addSubview(below);
    auto terms = std::make_shared<ViewController>();
    // Covers the whole window, so nothing of the screen below remains visible once the transition
    // is over.
    terms->view()->setFrame(window().bounds());
    int accepted = 0;
    auto accept = std::make_shared<BarButtonItem>(u"Accept");
    accept->setTargetAction(this, "accept:", [&accepted](BarButtonItem&) { ++accepted; });
    terms->navigationItem().setRightBarButtonItem(accept);
    ASSERT_TRUE(root()->present(terms, true).ok());
    server_->refresh();
    // During the transition both screens are on view, so the frame must still contain the lower
    // one.
    EXPECT_NE(Json::write(frame()).find("Tolvane ID"), std::string::npos) << "still sliding in";
    advance(ViewController::kTransitionDuration);
    server_->refresh();
    const std::string shown = Json::write(frame());
    EXPECT_EQ(shown.find("Tolvane ID"), std::string::npos) << shown;
    const auto at = shown.find(R"("right":{"bold":false,"enabled":true,"id":)");
    ASSERT_NE(at, std::string::npos) << shown;
    // The matched text ends with this very key, so the first "id" found from `at` is the button's;
    // its five characters are skipped to reach the number.
    const std::int64_t item = std::stoll(shown.substr(shown.find("\"id\":", at) + 5));
    EXPECT_EQ(send(Dictionary{{"type", "item"}, {"id", item}}).status, 200);
    EXPECT_EQ(accepted, 1);
    accept->setEnabled(false);
    // The identifier is still known, so the refusal comes from the button being disabled, and the
    // action does not run again.
    EXPECT_EQ(send(Dictionary{{"type", "item"}, {"id", item}}).status, 422);
    EXPECT_EQ(accepted, 1);
}

TEST_F(DisplayServerTest, AnAlertsActionIsPickedAsAPersonPicksIt) {
    auto alert = std::make_shared<AlertController>("Sign-in failed", "Try again later.");
    std::string picked;
    ASSERT_TRUE(alert
                    ->addAction({"Retry", AlertAction::Style::standard,
                                 [&picked](AlertController&) { picked = "Retry"; }})
                    .ok());
    ASSERT_TRUE(alert
                    ->addAction({"OK", AlertAction::Style::cancel,
                                 [&picked](AlertController&) { picked = "OK"; }})
                    .ok());
    ASSERT_TRUE(root()->present(alert, true).ok());
    advance(ViewController::kTransitionDuration);
    server_->refresh();
    const std::string shown = Json::write(frame());
    const auto at =
        shown.find(R"("alertController":{"actions":[{"style":"default","title":"Retry"},)"
                   R"({"style":"cancel","title":"OK"}],"id":)");
    ASSERT_NE(at, std::string::npos) << shown;
    EXPECT_NE(shown.find(R"("message":"Try again later.","sheet":false,"title":"Sign-in failed")"),
              std::string::npos);
    const std::int64_t id = std::stoll(shown.substr(shown.find("\"id\":", at) + 5));
    // Index 5 is past the two actions; the alert must survive the refusal, since the next event
    // picks from it.
    EXPECT_EQ(send(Dictionary{{"type", "alertAction"}, {"id", id}, {"index", 5}}).status, 422);
    EXPECT_EQ(send(Dictionary{{"type", "alertAction"}, {"id", id}, {"index", 1}}).status, 200);
    // The handler runs after the alert has gone, so the time of the dismissal has to pass before
    // `picked` is read.
    advance(ViewController::kTransitionDuration);
    EXPECT_EQ(picked, "OK");
    EXPECT_EQ(root()->presentedViewController(), nullptr);
}

}  // namespace
}  // namespace orvo
