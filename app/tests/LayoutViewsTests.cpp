// The app's layout views: the stack's constraint set as views come and go, and the page view's
// configurations, viewport scripts, self-sizing and link policy.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/MQVKStackView.h"
#include "app/QVKPlaceholderTextView.h"
#include "app/QVKWebView.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Application.h"

namespace {

using orvo::LayoutAttribute;
using orvo::LayoutConstraint;
using orvo::View;

// A constraint reduced to plain values so that two can be compared with ==. Views are compared by
// address, so a pin means something only while its views are alive.
struct Pin {
    const View* first;
    LayoutAttribute firstAttribute;
    const View* second;
    LayoutAttribute secondAttribute;
    double constant;
    float priority;
    friend bool operator==(const Pin&, const Pin&) = default;
};

// Keeps the holder's own order, so comparing the whole list also checks the order in which the
// constraints were added. A second item that is absent or gone becomes null.
std::vector<Pin> pinsOf(const View& holder) {
    std::vector<Pin> pins;
    for (const auto& c : holder.constraints()) {
        pins.push_back({c->first.lock().get(), c->firstAttribute, c->second.lock().get(),
                        c->secondAttribute, c->constant, c->priority});
    }
    return pins;
}

// Looks for one pin anywhere in the list, for tests that care about a few constraints and not
// about the full set or its order.
bool holds(const View& holder, const Pin& pin) {
    const auto pins = pinsOf(holder);
    return std::find(pins.begin(), pins.end(), pin) != pins.end();
}

class StackTest : public ::testing::Test {
protected:
    std::shared_ptr<MQVKStackView> stack_ = std::make_shared<MQVKStackView>();
    std::shared_ptr<View> a_ = std::make_shared<View>();
    std::shared_ptr<View> b_ = std::make_shared<View>();
    std::shared_ptr<View> c_ = std::make_shared<View>();

    // The full set for views stacked in this order at this spacing.
    std::vector<Pin> expectedFor(const std::vector<const View*>& views, double spacing) {
        // The pins are listed in the order the stack holds them, as the tests compare whole lists:
        // three for each view after the first, then four that tie the first and last views to the
        // stack. For n views that makes 3n + 1, so one view gives 4 and three give 10.
        std::vector<Pin> pins;
        const View* s = stack_.get();
        // Starts at 1 because each round links a view to the one before it; the first view's top
        // and sides are pinned after the loop.
        for (std::size_t i = 1; i < views.size(); ++i) {
            pins.push_back({views[i], LayoutAttribute::top, views[i - 1], LayoutAttribute::bottom,
                            spacing, 1000});
            pins.push_back({views[i], LayoutAttribute::left, s, LayoutAttribute::left, 0, 1000});
            // The stack comes first in the right-hand pins, the mirror image of the left ones.
            // Swapping the items would describe the same layout but fail the comparison.
            pins.push_back({s, LayoutAttribute::right, views[i], LayoutAttribute::right, 0, 1000});
        }
        if (!views.empty()) {
            pins.push_back({views[0], LayoutAttribute::left, s, LayoutAttribute::left, 0, 1000});
            pins.push_back({s, LayoutAttribute::right, views[0], LayoutAttribute::right, 0, 1000});
            pins.push_back({views[0], LayoutAttribute::top, s, LayoutAttribute::top, 0, 1000});
            // Only the bottom pin has the low priority, so a stack forced taller than its views
            // doesn't conflict with the spacing between them.
            pins.push_back(
                {views.back(), LayoutAttribute::bottom, s, LayoutAttribute::bottom, 0, 250});
        }
        return pins;
    }
};

TEST_F(StackTest, AnEmptyStackHasNoConstraintsAndOneViewIsPinnedOnAllFourSides) {
    EXPECT_TRUE(stack_->constraints().empty());
    EXPECT_TRUE(stack_->requiresConstraintBasedLayout());
    EXPECT_FALSE(stack_->translatesAutoresizingMaskIntoConstraints());
    // A null view is ignored, not stored, so the pins checked next belong to one view alone.
    stack_->appendView(nullptr);
    EXPECT_TRUE(stack_->managedViews().empty());
    stack_->appendView(a_);
    EXPECT_EQ(pinsOf(*stack_), expectedFor({a_.get()}, 0));
    EXPECT_EQ(a_->contentCompressionResistancePriority(orvo::LayoutAxis::vertical), 1000);
}

TEST_F(StackTest, ViewsFollowEachOtherAtTheSpacingAndARemovedViewsNeighboursAreRelinked) {
    stack_->appendView(a_);
    stack_->appendView(c_);
    stack_->insertView(b_, 1);
    // Set after the views are in, so the links that already exist have to take the new spacing
    // too, not only those made later.
    stack_->setViewSpacing(10);
    EXPECT_EQ(pinsOf(*stack_), expectedFor({a_.get(), b_.get(), c_.get()}, 10));
    // Removed through the view itself and not through the stack, which still has to drop it from
    // its list and link c_ to a_.
    b_->removeFromSuperview();
    EXPECT_EQ(stack_->managedViews(), (std::vector<std::shared_ptr<View>>{a_, c_}));
    EXPECT_EQ(pinsOf(*stack_), expectedFor({a_.get(), c_.get()}, 10));
    // A subview added the platform's way is appended like any other.
    stack_->addSubview(b_);
    EXPECT_EQ(stack_->managedViews().back(), b_);
    EXPECT_EQ(pinsOf(*stack_), expectedFor({a_.get(), c_.get(), b_.get()}, 10));
}

TEST_F(StackTest, SetViewsReplacesTheListAndRemovesEveryViewItOmits) {
    auto stray = std::make_shared<View>();
    stack_->setViews({a_, b_});
    stack_->View::addSubview(stray);  // managed as well: the stack hears of every subview
    // a_ is in both lists but moves from first to last, so it has to be kept and linked anew. b_
    // and the stray view are omitted and must leave the stack.
    stack_->setViews({c_, a_});
    EXPECT_EQ(b_->superview(), nullptr);
    EXPECT_EQ(stray->superview(), nullptr);
    EXPECT_EQ(stack_->subviews().size(), 2u);
    EXPECT_EQ(pinsOf(*stack_), expectedFor({c_.get(), a_.get()}, 0));
    stack_->removeAllViews();
    EXPECT_TRUE(stack_->constraints().empty());
    EXPECT_TRUE(stack_->subviews().empty());
}

// A page view that counts its resizes.
class CountingWebView : public QVKWebView {
public:
    using QVKWebView::QVKWebView;
    // Goes through the same factory as the app's own views, with the subclass as its template
    // argument, so the override below is in place for the resizes the view asks for itself.
    static std::shared_ptr<CountingWebView> make(std::uint64_t configuration) {
        return QVKWebView::initWithConfiguration<CountingWebView>(configuration);
    }
    // Counts the call and passes it on, so the height constraint is still made and can be checked
    // along with the count.
    void addHeightConstraintWithHeight(double height) override {
        ++resizes;
        QVKWebView::addHeightConstraintWithHeight(height);
    }
    int resizes = 0;
};

// Writes into a vector owned by the test. It keeps only a reference, so the vector has to be
// declared before the listener and outlive it.
class Listener : public QVKWebViewDelegate {
public:
    explicit Listener(std::vector<std::string>& events) : events_(events) {}
    void finishedLoading() override { events_.push_back("finishedLoading"); }

private:
    std::vector<std::string>& events_;
};

class PageViewTest : public ::testing::Test {
protected:
    // Runs whatever a test left queued on the main loop, so that it doesn't run in the middle of
    // the next test.
    void TearDown() override { orvo::runMainUntilIdle(); }
};

TEST_F(PageViewTest, EachConfigurationBuildsItsInnerWebView) {
    const char* const viewportScript =
        "var meta = document.createElement('meta'); meta.setAttribute('name', 'viewport'); "
        "meta.setAttribute('content', 'initial-scale=1, user-scalable=no'); "
        "document.getElementsByTagName('head')[0].appendChild(meta);";
    struct Case {
        std::uint64_t configuration;
        bool scripted;
        bool scrolls;
        double vertical;
        double horizontal;
    };
    // Configuration 0 is the only one that doesn't scroll and the only one with padding.
    // Configuration 7 gets no script but scrolls, so the script and the scrolling are checked
    // apart.
    for (const Case& c :
         {Case{0, true, false, 10, 20}, Case{1, true, true, 0, 0}, Case{7, false, true, 0, 0}}) {
        auto view = QVKWebView::initWithConfiguration(c.configuration);
        auto web = view->containedWebView();
        ASSERT_NE(web, nullptr);
        EXPECT_EQ(web->superview(), view.get());
        EXPECT_EQ(view->backgroundColor(), (orvo::Color{1, 1, 1, 1}));
        const auto& scripts = web->configuration().userScripts;
        // An ASSERT, because scripts[0] is read next and a missing script would make that an
        // access past the end.
        ASSERT_EQ(scripts.size(), c.scripted ? 1u : 0u) << c.configuration;
        if (c.scripted) {
            EXPECT_EQ(scripts[0].source, viewportScript);
            EXPECT_EQ(scripts[0].injectionTime, orvo::UserScriptInjectionTime::atDocumentEnd);
            EXPECT_TRUE(scripts[0].forMainFrameOnly);
        }
        EXPECT_EQ(web->scrollView()->isScrollEnabled(), c.scrolls) << c.configuration;
        EXPECT_EQ(view->verticalPadding(), c.vertical);
        EXPECT_EQ(view->horizontalPadding(), c.horizontal);
        // The padding is the constant of the top and left pins, so it has to agree with what
        // verticalPadding() and horizontalPadding() report.
        EXPECT_TRUE(holds(*view, {web.get(), LayoutAttribute::top, view.get(), LayoutAttribute::top,
                                  c.vertical, 1000}));
        EXPECT_TRUE(holds(*view, {web.get(), LayoutAttribute::left, view.get(),
                                  LayoutAttribute::left, c.horizontal, 1000}));
        // The outer view judges its inner view's navigation itself; the link test below depends on
        // this.
        EXPECT_EQ(web->navigationDelegate().get(), view.get());
    }
}

// The script has two branches: it rewrites an existing viewport tag or adds one. Both have to
// carry the same content, so that running it again on a page replaces the width and doesn't add a
// second tag.
TEST_F(PageViewTest, TheViewportScriptNamesTheWidthInSixDecimals) {
    EXPECT_EQ(QVKWebView::viewportScriptForWidth(320),
              "var meta = document.querySelector('meta[name=viewport]'); if (meta) { "
              "meta.setAttribute('content', 'width=320.000000px initial-scale=1 "
              "user-scalable=no'); } else { meta = document.createElement('meta'); "
              "meta.setAttribute('name', 'viewport'); meta.setAttribute('content', "
              "'width=320.000000px initial-scale=1 user-scalable=no'); "
              "document.getElementsByTagName('head')[0].appendChild(meta); }");
}

TEST_F(PageViewTest, ASelfSizingViewIsItsPagePlusPaddingAndResizesOnlyWhenThePageDoes) {
    auto view = CountingWebView::make(QVKWebView::kSelfSizing);
    auto scroll = view->containedWebView()->scrollView();
    scroll->setContentSize({280, 100});
    ASSERT_NE(view->heightConstraint(), nullptr);
    // The page's height plus the vertical padding above and below: 100 + 2 × 10 = 120. Later 150
    // gives 170 in the same way.
    EXPECT_EQ(view->heightConstraint()->constant, 120);
    EXPECT_EQ(view->resizes, 1);
    // Resizing the view can make the page report its size again, so an unchanged height has to
    // stop here or the two would keep setting each other off.
    scroll->setContentSize({280, 100});  // the same height again: no resize, no loop
    EXPECT_EQ(view->resizes, 1);
    const auto first = view->heightConstraint();
    scroll->setContentSize({280, 150});
    EXPECT_EQ(view->resizes, 2);
    EXPECT_EQ(view->heightConstraint(), first);  // one constraint, its constant changed
    EXPECT_EQ(first->constant, 170);
    // A self-sizing view follows its page and never refits the viewport, so no script may have run
    // in any of the three size changes.
    EXPECT_EQ(view->containedWebView()->evaluatedScripts().size(), 0u);
}

TEST_F(PageViewTest, AFullPageViewRefitsItsViewportOnEverySizeChangeAndAfterEveryLoad) {
    std::vector<std::string> events;
    auto listener = std::make_shared<Listener>(events);
    auto view = QVKWebView::initWithConfiguration(QVKWebView::kFullPage);
    view->setDelegate(listener);
    auto web = view->containedWebView();
    // The frame is set before the first size change, because the refitting script takes its width
    // from it: 375 here, as the last script below confirms.
    web->setFrame(orvo::Rect::make(0, 0, 375, 600));
    web->scrollView()->setContentSize({375, 40});
    web->scrollView()->setContentSize({375, 40});
    // The same size set twice still runs two scripts. Here repeats are not filtered out, unlike in
    // the self-sizing view.
    EXPECT_EQ(web->evaluatedScripts().size(), 2u);
    view->loadHTMLString("<p>Hello</p>");
    EXPECT_FALSE(web->baseURL().has_value());
    // Loading finishes on the main loop, so neither the delegate's call nor the last script can be
    // expected before it has run.
    orvo::runMainUntilIdle();
    EXPECT_EQ(events, std::vector<std::string>{"finishedLoading"});
    // Two scripts from the size changes above plus at least two from the load. It is a lower
    // bound, as a load may report more than one size.
    ASSERT_GE(web->evaluatedScripts().size(), 4u);  // the load's size change, then its end
    EXPECT_EQ(web->evaluatedScripts().back(), QVKWebView::viewportScriptForWidth(375));
    // A full-page view scrolls its content, so it never gets a height constraint of its own.
    EXPECT_EQ(view->heightConstraint(), nullptr);
}

TEST_F(PageViewTest, LinksOpenOutsideTheAppOnlyForWebAddressesAndThePageStays) {
    struct Case {
        const char* address;
        bool opens;
    };
    // Three cases draw the line: the capitals show that the scheme is matched whatever its case
    // and that the address is passed on unaltered, "http:relative" has a web scheme but no host
    // and stays closed, and the empty address opens nothing.
    const Case cases[] = {
        {"https://feedback.example.org/notes", true},
        {"http://example.org/", true},
        {"HTTPS://EXAMPLE.ORG/", true},
        {"tolvanefeedback://new?project=7&form=3", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"mailto:someone@example.org", false},
        {"http:relative", false},
        {"", false},
    };
    for (std::uint64_t configuration : {0u, 1u, 2u}) {
        auto view = QVKWebView::initWithConfiguration(configuration);
        auto web = view->containedWebView();
        view->loadHTMLString("<a href='x'>x</a>");
        orvo::runMainUntilIdle();
        const std::string page = web->url();
        for (const auto& c : cases) {
            // Cleared for each case, so the list read below holds only what this one link opened.
            orvo::Application::shared().resetForTesting();
            // The page view refuses the navigation even for addresses that do open, because those
            // open outside the app; the page's own address therefore has to stay the same.
            EXPECT_EQ(web->activateLink(c.address), orvo::NavigationPolicy::cancel) << c.address;
            EXPECT_EQ(web->url(), page);
            const auto& opened = orvo::Application::shared().openedURLs();
            EXPECT_EQ(opened,
                      c.opens ? std::vector<std::string>{c.address} : std::vector<std::string>{})
                << c.address;
        }
    }
    // The application object is shared, so what the last round opened is cleared for later tests.
    orvo::Application::shared().resetForTesting();
}

TEST(PlaceholderTextView, ThePlaceholderShowsExactlyWhileTheTextIsEmptyAndIsLaidOutAgain) {
    auto view = QVKPlaceholderTextView::make(orvo::Rect::make(0, 0, 200, 100));
    view->setTextContainerInset({8, 4, 8, 4});
    const auto& label = view->placeholderLabel();
    label->setText(u"Describe what happened");
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->textColor(), QVKPlaceholderTextView::kPlaceholderColor);
    view->setText(u"It crashed");
    EXPECT_TRUE(label->isHidden());
    // The qualified call adds the view as the platform would, on top of the label, so the next
    // check shows that emptying the text brings the label to the front again.
    view->View::addSubview(std::make_shared<View>());  // the label is no longer in front
    view->setText(u"");
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(view->subviews().back(), label);
    // The left inset gives x = 4, and the top inset plus 0.5 gives y = 8.5. The width is 200 - 4 -
    // 4 = 192.
    EXPECT_EQ(label->frame().origin, (orvo::Point{4, 8.5}));
    EXPECT_EQ(label->frame().size.width, 192);
    EXPECT_GT(label->frame().size.height, 0);
    // What remains for the label is the view's height less 8.5 above it and the bottom inset of 8:
    // 100 - 16.5 = 83.5.
    EXPECT_LE(label->frame().size.height, 100 - 16.5);
    // A person's edit of any text view is a change the placeholder hears of.
    view->TextView::setText(u"typed");
    // The qualified setText above goes past the placeholder view's own override, so only this
    // notification can tell it of the new text. It is posted without naming a text view.
    orvo::NotificationCenter::defaultCenter()->post(orvo::TextView::kTextDidChangeNotification);
    EXPECT_TRUE(label->isHidden());
}

}  // namespace
