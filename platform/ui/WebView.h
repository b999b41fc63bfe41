// orvo::WebView: a view that shows a page of HTML, with the parts a screen speaks to: scripts
// injected into every page, a navigation delegate that decides each navigation and hears when
// a page has loaded, scripts evaluated in the page, and the scroll view whose content size is
// the page's size.
//
// Loading: loadHTMLString() first asks the delegate about the load (type `other`); a cancelled
// load changes nothing. An allowed one replaces the page at once (html(), baseURL()); on a later
// turn of the main run loop the page is measured (HtmlText: the text at the web view's width, or
// the main screen's width while the view has none), the scroll view's content size becomes that
// size, and the delegate hears didFinishNavigation(). A load started before the last one has
// finished replaces it: only the last one finishes. The user scripts of the configuration are
// kept for the device screen, whose browser runs them; headless nothing runs scripts.
//
// activateLink() is a person's tap on a link in the page: the delegate is asked (type
// `linkActivated`); an allowed navigation is recorded as the page's address (url()), a cancelled
// one changes nothing. evaluateJavaScript() hands the script to the process's script runner
// (setScriptRunner(); the device screen installs one that runs it in its browser); without one
// the script is recorded (evaluatedScripts()) and the completion gets, on a later turn, the
// error kNoScriptEngine. The content size may be set from outside through scrollView(), and
// observed there.
//
// Threads: main thread only. The delegate is held weakly; the completion of a load or an
// evaluation that arrives after the view is gone is dropped.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Result.h"
#include "platform/core/Value.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace orvo {

inline constexpr const char* kWebViewErrorDomain = "OrvoWebViewErrorDomain";

class WebView;

enum class NavigationType {
    linkActivated,
    formSubmitted,
    backForward,
    reload,
    formResubmitted,
    other
};
enum class NavigationPolicy { cancel, allow };

struct NavigationAction {
    NavigationType type = NavigationType::other;
    std::string url;  // the request's address; empty for a page loaded from a text
    bool mainFrame = true;
};

enum class UserScriptInjectionTime { atDocumentStart, atDocumentEnd };

struct UserScript {
    std::string source;
    UserScriptInjectionTime injectionTime = UserScriptInjectionTime::atDocumentEnd;
    bool forMainFrameOnly = true;
};

// What a web view is made with: the scripts its content controller injects into every page.
struct WebViewConfiguration {
    std::vector<UserScript> userScripts;
};

class WebViewNavigationDelegate {
public:
    virtual ~WebViewNavigationDelegate() = default;
    virtual NavigationPolicy decidePolicyForNavigation(WebView& /*webView*/,
                                                       const NavigationAction& /*action*/) {
        return NavigationPolicy::allow;
    }
    virtual void didFinishNavigation(WebView& /*webView*/) {}
};

class WebView : public View {
public:
    enum ErrorCode : std::int64_t { kNoScriptEngine = 1 };
    using ScriptCompletion = std::function<void(const Result<Value>& result)>;
    using ScriptRunner =
        std::function<void(WebView& webView, const std::string& script, ScriptCompletion done)>;

    // Builds the scroll view inside it; use make() or call it with a shared_ptr in hand.
    static std::shared_ptr<WebView> make(Rect frame, WebViewConfiguration configuration = {});
    WebView(Rect frame, WebViewConfiguration configuration);

    const WebViewConfiguration& configuration() const { return configuration_; }
    const std::shared_ptr<ScrollView>& scrollView() const { return scrollView_; }
    std::shared_ptr<WebViewNavigationDelegate> navigationDelegate() const {
        return navigationDelegate_.lock();
    }
    void setNavigationDelegate(const std::shared_ptr<WebViewNavigationDelegate>& delegate) {
        navigationDelegate_ = delegate;
    }

    void loadHTMLString(std::string html, std::optional<std::string> baseURL);
    const std::string& html() const { return html_; }
    const std::optional<std::string>& baseURL() const { return baseURL_; }
    const std::string& url() const { return url_; }
    bool isLoading() const { return loading_; }

    // A person's tap on a link to `url`; the policy the delegate chose.
    NavigationPolicy activateLink(const std::string& url);

    void evaluateJavaScript(const std::string& script, ScriptCompletion completion);
    const std::vector<std::string>& evaluatedScripts() const { return evaluatedScripts_; }
    static void setScriptRunner(ScriptRunner runner);

    std::string className() const override { return "WebView"; }
    void describeFacts(std::vector<std::string>& facts) const override;

private:
    NavigationPolicy decide(NavigationType type, const std::string& url);
    void finishLoad(std::uint64_t generation);

    WebViewConfiguration configuration_;
    std::shared_ptr<ScrollView> scrollView_;
    std::weak_ptr<WebViewNavigationDelegate> navigationDelegate_;
    std::string html_;
    std::optional<std::string> baseURL_;
    std::string url_;
    bool loading_ = false;
    std::uint64_t loadGeneration_ = 0;
    std::vector<std::string> evaluatedScripts_;
};

}  // namespace orvo
