/*
 * Wraps an inner web view, pins it inside this view by constraints, and turns its content-size
 * notices into either a new height or a refitted viewport. Setup takes two steps, because the
 * navigation delegate and the size observer need a shared owner that does not exist in the
 * constructor. A size notice then goes through contentSizeDidChange(), which resizes a self-sizing
 * view or reruns the viewport script in a full page. Navigation requests and load ends come back
 * through the delegate methods at the end.
 */
#include "app/QVKWebView.h"

#include <cctype>
#include <cstdio>

#include "model/support/QVKLog.h"
#include "platform/ui/Application.h"
#include "platform/ui/VisualFormat.h"

// Appends to the page's head, so it must run once the head exists, hence the injection at document
// end. viewportScriptForWidth() later finds this tag by its name and rewrites it.
const char* const QVKWebView::kViewportScript =
    "var meta = document.createElement('meta'); meta.setAttribute('name', 'viewport'); "
    "meta.setAttribute('content', 'initial-scale=1, user-scalable=no'); "
    "document.getElementsByTagName('head')[0].appendChild(meta);";

QVKWebView::QVKWebView(std::uint64_t configuration) : configuration_(configuration) {
    setBackgroundColor(orvo::Color{1, 1, 1, 1});
}

QVKWebView::~QVKWebView() {
    // The scroll view may already be gone, or may outlive this view if someone else holds it; only
    // in the second case is there an observer left to remove.
    if (auto scroll = observedScrollView_.lock()) {
        scroll->removeContentSizeObserver(contentSizeToken_);
    }
}

// Must run once, after a shared_ptr owns the view, since shared_from_this() is used below;
// initWithConfiguration() keeps that order.
void QVKWebView::initializeWebView() {
    orvo::WebViewConfiguration pageConfiguration;
    const bool scripted = configuration_ == kSelfSizing || configuration_ == kFullPage;
    if (scripted) {
        pageConfiguration.userScripts.push_back(
            {kViewportScript, orvo::UserScriptInjectionTime::atDocumentEnd, true});
    }
    auto web = orvo::WebView::make({}, std::move(pageConfiguration));
    // The padding has to be set before the metrics below copy it. With 10 and 20, the inner view
    // ends up 20 shorter and 40 narrower than this one.
    if (configuration_ == kSelfSizing) {
        web->scrollView()->setScrollEnabled(false);
        verticalPadding_ = 10;
        horizontalPadding_ = 20;
    }
    web->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(web);
    const orvo::LayoutMetrics metrics{{"vp", verticalPadding_}, {"hp", horizontalPadding_}};
    const orvo::LayoutViews views{{"web", web}};
    for (const char* format : {"H:|-(hp)-[web]-(hp)-|", "V:|-(vp)-[web]-(vp)-|"}) {
        auto constraints = orvo::constraintsWithVisualFormat(format, metrics, views);
        if (constraints.ok()) {
            addConstraints(*constraints);
        }
    }
    containedWebView_ = web;
    auto self = std::static_pointer_cast<QVKWebView>(shared_from_this());
    web->setNavigationDelegate(self);
    // The observer holds this view weakly: a strong capture would form a cycle from the view
    // through its subview and scroll view back to itself.
    std::weak_ptr<QVKWebView> weak = self;
    observedScrollView_ = web->scrollView();
    contentSizeToken_ = web->scrollView()->addContentSizeObserver([weak](orvo::Size size) {
        if (auto view = weak.lock()) {
            view->contentSizeDidChange(size);
        }
    });
}

void QVKWebView::loadHTMLString(const std::string& html) {
    if (auto web = containedWebView()) {
        web->loadHTMLString(html, std::nullopt);
    }
}

// Compares padded heights. A page 300 high wants 320: the first notice finds 0 and resizes, a
// repeated one finds 320 and stops there.
void QVKWebView::contentSizeDidChange(orvo::Size contentSize) {
    const double shown = heightConstraint_ ? heightConstraint_->constant : 0;
    const double wanted = contentSize.height + 2 * verticalPadding_;
    if (configuration_ == kSelfSizing) {
        if (wanted != shown) {
            resizeToFitContent();
        }
    } else if (configuration_ == kFullPage) {
        updateViewport();
    }
}

void QVKWebView::resizeToFitContent() {
    if (auto web = containedWebView()) {
        addHeightConstraintWithHeight(web->scrollView()->contentSize().height);
    }
}

// Takes the page's height without padding. One constraint is created and then reused, so heights
// never compete. Its constant is set before the parent's layout, so a size notice raised by that
// layout already compares against the new height.
void QVKWebView::addHeightConstraintWithHeight(double height) {
    const double wanted = height + 2 * verticalPadding_;
    if (heightConstraint_) {
        heightConstraint_->constant = wanted;
    } else {
        heightConstraint_ = orvo::LayoutConstraint::make(
            std::static_pointer_cast<orvo::View>(shared_from_this()), orvo::LayoutAttribute::height,
            nullptr, orvo::LayoutAttribute::none, 1, wanted);
        addConstraint(heightConstraint_);
    }
    if (orvo::View* parent = superview()) {
        parent->layoutIfNeeded();
    }
}

std::string QVKWebView::viewportScriptForWidth(double width) {
    char content[96];
    // A width of 320 gives "width=320.000000px initial-scale=1 user-scalable=no". The text holds
    // no quote, so it can stand between single quotes in the script.
    std::snprintf(content, sizeof content, "width=%fpx initial-scale=1 user-scalable=no", width);
    const std::string quoted = std::string("'") + content + "'";
    return "var meta = document.querySelector('meta[name=viewport]'); if (meta) { "
           "meta.setAttribute('content', " +
           quoted +
           "); } else { meta = document.createElement('meta'); "
           "meta.setAttribute('name', 'viewport'); meta.setAttribute('content', " +
           quoted + "); document.getElementsByTagName('head')[0].appendChild(meta); }";
}

void QVKWebView::updateViewport() {
    if (auto web = containedWebView()) {
        web->evaluateJavaScript(viewportScriptForWidth(web->frame().size.width),
                                [](const orvo::Result<orvo::Value>&) {});
    }
}

bool QVKWebView::opensOutside(const std::string& address) {
    const auto colon = address.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    std::string scheme = address.substr(0, colon);
    for (char& c : scheme) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const bool web = scheme == "http" || scheme == "https";
    return web && address.compare(colon, 3, "://") == 0 && address.size() > colon + 3;
}

orvo::NavigationPolicy QVKWebView::decidePolicyForNavigation(orvo::WebView&,
                                                             const orvo::NavigationAction& action) {
    // The page text handed to loadHTMLString() arrives as this type; cancelling it would leave the
    // view empty.
    if (action.type == orvo::NavigationType::other) {
        return orvo::NavigationPolicy::allow;
    }
    if (opensOutside(action.url)) {
        orvo::Application::shared().openURL(action.url);
    } else {
        QVK_LOG_ERROR("Refused to open a link that is not a web address");
    }
    // Cancelled even when the address was opened outside, so the loaded page stays in place.
    return orvo::NavigationPolicy::cancel;
}

void QVKWebView::didFinishNavigation(orvo::WebView&) {
    if (auto listener = delegate()) {
        listener->finishedLoading();
    }
    updateViewport();
}
