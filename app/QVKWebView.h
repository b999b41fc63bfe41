// QVKWebView: the app's page view around the platform's web view. It renders an HTML text loaded
// without a base address, and by its configuration either sizes itself to the height of its page
// (0, self-sizing: the viewport script injected at document end, no scrolling, padding 10 above
// and below and 20 at the sides), or fills its place and fits the page's viewport to its width
// (1, full page: the same script, no padding), or does neither (any other value: plain).
//
// Navigation: the load of loadHTMLString() is allowed; every other navigation (a followed link,
// a form, back or forward, a reload) is cancelled, and its address is opened outside the app
// only when it is an http or https address; any other address (the app's own scheme included)
// is refused. The delegate hears finishedLoading() when a page has loaded, then the viewport is
// refitted. A self-sizing view resizes only when its page's height changes, so the layout its
// resize causes cannot make it resize again.
//
// Threads: main queue only. The delegate is held weakly; the inner web view is held by the view
// tree (containedWebView() is weak).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/QVKWebViewDelegate.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

class QVKWebView : public orvo::View, public orvo::WebViewNavigationDelegate {
public:
    static constexpr std::uint64_t kSelfSizing = 0;
    static constexpr std::uint64_t kFullPage = 1;
    static const char* const kViewportScript;

    // A view of the class T (this one or a subclass), with its inner web view.
    template <class T = QVKWebView>
    static std::shared_ptr<T> initWithConfiguration(std::uint64_t configuration) {
        auto view = std::make_shared<T>(configuration);
        view->initializeWebView();
        return view;
    }
    explicit QVKWebView(std::uint64_t configuration);
    ~QVKWebView() override;

    std::shared_ptr<QVKWebViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QVKWebViewDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<orvo::LayoutConstraint>& heightConstraint() const {
        return heightConstraint_;
    }
    double verticalPadding() const { return verticalPadding_; }
    double horizontalPadding() const { return horizontalPadding_; }
    std::uint64_t configuration() const { return configuration_; }
    std::shared_ptr<orvo::WebView> containedWebView() const { return containedWebView_.lock(); }

    void loadHTMLString(const std::string& html);
    void updateViewport();
    void resizeToFitContent();
    virtual void addHeightConstraintWithHeight(double height);
    // The script updateViewport() runs for a page `width` points wide.
    static std::string viewportScriptForWidth(double width);
    // Whether a followed link to `address` may be opened outside the app.
    static bool opensOutside(const std::string& address);

    orvo::NavigationPolicy decidePolicyForNavigation(orvo::WebView& webView,
                                                     const orvo::NavigationAction& action) override;
    void didFinishNavigation(orvo::WebView& webView) override;

    std::string className() const override { return "QVKWebView"; }

private:
    void initializeWebView();
    void contentSizeDidChange(orvo::Size contentSize);

    std::weak_ptr<QVKWebViewDelegate> delegate_;
    std::shared_ptr<orvo::LayoutConstraint> heightConstraint_;
    double verticalPadding_ = 0;
    double horizontalPadding_ = 0;
    std::uint64_t configuration_;
    std::weak_ptr<orvo::WebView> containedWebView_;
    std::weak_ptr<orvo::ScrollView> observedScrollView_;
    std::uint64_t contentSizeToken_ = 0;
};
