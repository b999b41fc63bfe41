/*
 * Each load runs in two halves: loadHTMLString() stores the page and marks it as loading, and
 * finishLoad(), queued on the main queue, measures it and tells the delegate. A counter ties the
 * halves together, so a queued finish whose load has been replaced does nothing. Loads and tapped
 * links are both put to the delegate through decide(), which allows them when there is none.
 * Scripts go to one runner that the whole process shares, or are recorded when none is set.
 */
#include "platform/ui/WebView.h"

#include <cstdio>

#include "platform/dispatch/Queue.h"
#include "platform/ui/HtmlText.h"
#include "platform/ui/Screen.h"

namespace orvo {

namespace {

WebView::ScriptRunner& scriptRunner() {
    static WebView::ScriptRunner runner;
    return runner;
}

}  // namespace

std::shared_ptr<WebView> WebView::make(Rect frame, WebViewConfiguration configuration) {
    auto webView = std::make_shared<WebView>(frame, std::move(configuration));
    // Done here and not in the constructor: while the constructor runs no shared_ptr owns the web
    // view yet, so weak_from_this() would give an empty pointer.
    webView->addSubview(webView->scrollView_);
    return webView;
}

WebView::WebView(Rect frame, WebViewConfiguration configuration)
    : View(frame),
      configuration_(std::move(configuration)),
      scrollView_(std::make_shared<ScrollView>(Rect{{0, 0}, frame.size})) {
    scrollView_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
}

void WebView::loadHTMLString(std::string html, std::optional<std::string> baseURL) {
    if (decide(NavigationType::other, baseURL.value_or("")) == NavigationPolicy::cancel) {
        return;
    }
    html_ = std::move(html);
    baseURL_ = std::move(baseURL);
    url_ = baseURL_.value_or("about:blank");
    loading_ = true;
    // Two loads in the first turn take generations 1 and 2 and queue two finishes; the first
    // compares 1 with the counter's 2 and returns, so the delegate hears once.
    const std::uint64_t generation = ++loadGeneration_;
    std::weak_ptr<View> weak = weak_from_this();
    Queue::main()->async([weak, generation] {
        if (auto self = std::static_pointer_cast<WebView>(weak.lock())) {
            self->finishLoad(generation);
        }
    });
}

void WebView::finishLoad(std::uint64_t generation) {
    if (generation != loadGeneration_) {
        return;
    }
    loading_ = false;
    double width = frame().size.width;
    if (width < 1) {
        width = Screen::main().bounds().size.width;
    }
    scrollView_->setContentSize({width, HtmlText::heightOf(html_, width, Font{})});
    // Told last, so the delegate finds loading off and the content size set, and may start another
    // load from inside the callback.
    if (auto delegate = navigationDelegate()) {
        delegate->didFinishNavigation(*this);
    }
}

NavigationPolicy WebView::activateLink(const std::string& url) {
    const NavigationPolicy policy = decide(NavigationType::linkActivated, url);
    if (policy == NavigationPolicy::allow) {
        url_ = url;
    }
    return policy;
}

NavigationPolicy WebView::decide(NavigationType type, const std::string& url) {
    auto delegate = navigationDelegate();
    return delegate ? delegate->decidePolicyForNavigation(*this, NavigationAction{type, url, true})
                    : NavigationPolicy::allow;
}

void WebView::evaluateJavaScript(const std::string& script, ScriptCompletion completion) {
    if (scriptRunner()) {
        scriptRunner()(*this, script, std::move(completion));
        return;
    }
    evaluatedScripts_.push_back(script);
    if (!completion) {
        return;
    }
    Queue::main()->async([completion = std::move(completion)] {
        completion(Error{kWebViewErrorDomain,
                         kNoScriptEngine,
                         {{kLocalizedDescriptionKey, "No script engine runs in this process"}}});
    });
}

void WebView::setScriptRunner(ScriptRunner runner) {
    scriptRunner() = std::move(runner);
}

void WebView::describeFacts(std::vector<std::string>& facts) const {
    View::describeFacts(facts);
    if (loading_) {
        facts.push_back("loading");
    }
    char content[48];
    std::snprintf(content, sizeof content, "page=%zu bytes", html_.size());
    facts.push_back(content);
}

}  // namespace orvo
